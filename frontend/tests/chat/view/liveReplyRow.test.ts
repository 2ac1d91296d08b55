// The new row that takes the live reply's place.
import { describe, expect, it } from "vitest";
import type { DisplayMessage } from "../../../src/chat/messages";
import {
  replyInLivePlace,
  rowsAddedAbove,
  type ListShown,
} from "../../../src/chat/view/conversation/liveReplyRow";

const message = (id: string, role: DisplayMessage["role"], extra: Partial<DisplayMessage> = {}) =>
  ({ id, role, content: id, timestamp: "", ...extra }) as DisplayMessage;

const question = message("q", "user");
const answer = message("a", "assistant");
const reply = message("r", "assistant");
const failure = message("r", "assistant", { error: true });
const shown = [question, answer, message("q2", "user")];

// Chat A's list while the reply "r" is live, and after a change.
const live = (messages: DisplayMessage[], chatId: string | null = "A"): ListShown => ({
  chatId,
  messages,
  liveId: "r",
});
const idle = (messages: DisplayMessage[], chatId: string | null = "A"): ListShown => ({
  chatId,
  messages,
  liveId: "",
});

describe("replyInLivePlace", () => {
  it.each<[string, ListShown, ListShown, DisplayMessage | null]>([
    ["the live reply's message appended", live(shown), idle([...shown, reply]), reply],
    ["the live reply's error appended", live(shown), idle([...shown, failure]), failure],
    ["the first reply of a chat whose rows had not come yet", live([]), idle([reply]), reply],
    ["another assistant message appended", live(shown), idle([...shown, answer]), null],
    ["a message with that id while no reply was live", idle(shown), idle([...shown, reply]), null],
    ["the same rows in another chat", live(shown), idle([...shown, reply], "B"), null],
    ["no chat open", live(shown, null), idle([...shown, reply], null), null],
    [
      "the user's own message",
      live([question, answer]),
      live([question, answer, message("r", "user")]),
      null,
    ],
    ["a divider appended", live(shown), live([...shown, message("d", "divider")]), null],
    ["a chat opened", idle([]), idle([answer]), null],
    ["two messages appended", live([question]), idle([question, answer, reply]), null],
    [
      "another chat one message longer",
      live(shown),
      idle([question, answer, message("x", "user"), reply]),
      null,
    ],
    ["a message removed", live(shown), idle([question, answer]), null],
    ["nothing changed", live(shown), live(shown), null],
  ])("%s", (_name, before, after, expected) => {
    expect(replyInLivePlace(before, after)).toBe(expected);
  });
});

describe("rowsAddedAbove", () => {
  const earlier = [message("e1", "user"), message("e2", "assistant")];
  it.each<[string, ListShown, ListShown, boolean]>([
    ["the rest of the chat put above its last rows", idle(shown), idle([...earlier, ...shown]), true],
    ["while a reply is live", live(shown), live([...earlier, ...shown]), true],
    ["a message appended", idle(shown), idle([...shown, reply]), false],
    ["rows above and one appended", idle(shown), idle([...earlier, ...shown, reply]), false],
    ["the same rows of another chat", idle(shown), idle([...earlier, ...shown], "B"), false],
    ["a chat opened", idle([]), idle(shown), false],
    ["a message removed", idle(shown), idle([question, answer]), false],
    ["nothing changed", idle(shown), idle(shown), false],
  ])("%s", (_name, before, after, expected) => {
    expect(rowsAddedAbove(before, after)).toBe(expected);
  });
});
