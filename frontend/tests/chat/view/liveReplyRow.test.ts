// The new row that takes the live reply's place.
import { describe, expect, it } from "vitest";
import type { DisplayMessage } from "../../../src/chat/messages";
import { replyInLivePlace } from "../../../src/chat/view/conversation/liveReplyRow";

const message = (id: string, role: DisplayMessage["role"], extra: Partial<DisplayMessage> = {}) =>
  ({ id, role, content: id, timestamp: "", ...extra }) as DisplayMessage;

const question = message("q", "user");
const answer = message("a", "assistant");
const reply = message("r", "assistant");
const failure = message("e", "assistant", { error: true });
const shown = [question, answer, message("q2", "user")];

describe("replyInLivePlace", () => {
  it.each<[string, DisplayMessage[], DisplayMessage[], DisplayMessage | null]>([
    ["a finished reply appended", shown, [...shown, reply], reply],
    ["a failed turn's error appended", shown, [...shown, failure], failure],
    ["the user's own message", [question, answer], [question, answer, message("q3", "user")], null],
    ["a divider appended", shown, [...shown, message("d", "divider")], null],
    ["two messages appended", [question], [question, answer, reply], null],
    ["a chat opened", [], [answer], null],
    ["another chat one message longer", shown, [question, answer, message("x", "user"), reply], null],
    ["a message removed", shown, [question, answer], null],
    ["nothing changed", shown, shown, null],
  ])("%s", (_name, before, after, expected) => {
    expect(replyInLivePlace(before, after)).toBe(expected);
  });
});
