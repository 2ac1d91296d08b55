// The rules of a running turn that need no store: whether a stopped turn still reads as stopped
// once its run's stored rows are shown.
import { describe, expect, it } from "vitest";
import type { DisplayMessage } from "../../src/chat/messages";
import { stillStopped } from "../../src/chat/turn";

const message = (role: DisplayMessage["role"], content: string, error?: boolean): DisplayMessage => ({
  id: `${role}-${content}`,
  role,
  content,
  timestamp: "2026-01-01T00:00:00Z",
  ...(error ? { error } : {}),
});

describe("stillStopped", () => {
  it.each<[string, DisplayMessage[], boolean]>([
    ["no rows", [], true],
    ["the question alone: stopped before any answer", [message("user", "q")], true],
    [
      "the answer kept with its mark",
      [message("user", "q"), message("assistant", "Once\n\n[Interrupted]")],
      true,
    ],
    ["a kept answer of reasoning or tools only", [message("user", "q"), message("assistant", "")], true],
    ["an error after the question", [message("user", "q"), message("assistant", "网关错误", true)], true],
    [
      "the answer stored whole: the stop came after it",
      [message("user", "q"), message("assistant", "Done.")],
      false,
    ],
  ])("%s", (_name, messages, expected) => {
    expect(stillStopped(messages)).toBe(expected);
  });
});
