// Stored rows as the conversation shows them, and the texts of failed sends.
import { describe, expect, it } from "vitest";
import {
  lastDisplayMessages,
  mapSendError,
  toDisplayMessage,
  toDisplayMessages,
  type DisplayMessage,
} from "../../src/chat/messages";

const row = (parts: unknown, role = "assistant") => ({
  message_id: "m1",
  role,
  parts: typeof parts === "string" ? parts : JSON.stringify(parts),
  created_at: "2026-03-01 08:15:00",
});

const tool = (fields: Record<string, unknown> = {}) => ({
  type: "tool_use",
  tool_call_id: "t1",
  name: "Bash",
  arguments: '{"command":"ls"}',
  result: "a\nb",
  error: false,
  ...fields,
});

describe("toDisplayMessage", () => {
  it.each<[string, ReturnType<typeof row>, DisplayMessage | null]>([
    ["parts that are not JSON show nothing", row("{broken"), null],
    ["parts that are not a list show nothing", row({ type: "text", text: "x" }), null],
    ["only tool-use parts show nothing", row([tool()]), null],
    [
      "a text part with tool use keeps the segments",
      row([tool(), { type: "text", text: "done" }]),
      {
        id: "m1",
        role: "assistant",
        content: "done",
        timestamp: "2026-03-01 08:15:00",
        segments: [
          {
            kind: "tool",
            toolCall: {
              id: "t1",
              name: "Bash",
              arguments: '{"command":"ls"}',
              result: "a\nb",
              status: "done",
            },
          },
          { kind: "text", text: "done" },
        ],
      },
    ],
    [
      "two text parts join with no separator and keep no segments",
      row([
        { type: "text", text: "a" },
        { type: "text", text: "b" },
      ]),
      { id: "m1", role: "assistant", content: "ab", timestamp: "2026-03-01 08:15:00" },
    ],
    [
      "a tool row shows as an assistant message",
      row([{ type: "text", text: "x" }], "tool"),
      { id: "m1", role: "assistant", content: "x", timestamp: "2026-03-01 08:15:00" },
    ],
    [
      "a system row shows as an assistant message",
      row([{ type: "text", text: "x" }], "system"),
      { id: "m1", role: "assistant", content: "x", timestamp: "2026-03-01 08:15:00" },
    ],
    [
      "a user row keeps its role",
      row([{ type: "text", text: "hi" }], "user"),
      { id: "m1", role: "user", content: "hi", timestamp: "2026-03-01 08:15:00" },
    ],
    [
      "reasoning alone is shown",
      row([
        { type: "reasoning", reasoning: "r1" },
        { type: "reasoning", reasoning: "r2" },
      ]),
      { id: "m1", role: "assistant", content: "", reasoning: "r1r2", timestamp: "2026-03-01 08:15:00" },
    ],
    [
      "a part whose type is not text is ignored",
      row([
        { type: 7, text: "x" },
        { type: "text", text: "y" },
        { type: "video", url: "v" },
      ]),
      { id: "m1", role: "assistant", content: "y", timestamp: "2026-03-01 08:15:00" },
    ],
    [
      "images get their data URL's type, else image/png, and names by position",
      row(
        [
          { type: "image_url", image_url: { url: "data:image/webp;base64,AA" } },
          { type: "image_url", image_url: { url: "" } },
          { type: "image_url", image_url: { url: "https://x.test/a.jpg" } },
          { type: "image_url", image_url: { url: "DATA:IMAGE/SVG+XML;base64,AA" } },
        ],
        "user",
      ),
      {
        id: "m1",
        role: "user",
        content: "",
        timestamp: "2026-03-01 08:15:00",
        images: [
          { data: "data:image/webp;base64,AA", mediaType: "image/webp", name: "image_1" },
          { data: "https://x.test/a.jpg", mediaType: "image/png", name: "image_2" },
          { data: "DATA:IMAGE/SVG+XML;base64,AA", mediaType: "IMAGE/SVG+XML", name: "image_3" },
        ],
      },
    ],
  ])("%s", (_name, input, expected) => {
    expect(toDisplayMessage(input)).toEqual(expected);
  });

  it.each([
    ["error true with a text result gives errorText", { error: true, result: "boom" }, "boom"],
    ["error as the text 'true' gives none", { error: "true", result: "boom" }, undefined],
    ["error true without a text result gives none", { error: true, result: 5 }, undefined],
  ])("%s", (_name, fields, errorText) => {
    const message = toDisplayMessage(row([tool(fields), { type: "text", text: "t" }]))!;
    const segment = message.segments![0]!;
    expect(segment.kind === "tool" && segment.toolCall.errorText).toBe(errorText ?? undefined);
  });

  it("missing tool-use fields read as empty texts", () => {
    const message = toDisplayMessage(row([{ type: "tool_use" }, { type: "text", text: "t" }]))!;
    expect(message.segments![0]).toEqual({
      kind: "tool",
      toolCall: { id: "", name: "", arguments: "", status: "done" },
    });
  });
});

describe("a chat's rows converted in two parts", () => {
  // Rows 0..n-1; those whose number is in `blank` show nothing.
  const rows = (n: number, blank: number[] = []) =>
    Array.from({ length: n }, (_, i) => ({
      message_id: String(i),
      role: i % 2 === 0 ? "user" : "assistant",
      parts: blank.includes(i) ? "[]" : JSON.stringify([{ type: "text", text: `t${i}` }]),
      created_at: "",
    }));
  const ids = (messages: DisplayMessage[]) => messages.map((m) => m.id).join(",");

  it.each<[string, ReturnType<typeof rows>, number, number, string]>([
    ["no rows", rows(0), 3, 0, ""],
    ["fewer rows than asked: all of them", rows(2), 3, 0, "0,1"],
    ["more rows: the last ones", rows(6), 3, 3, "3,4,5"],
    ["rows that show nothing are passed over", rows(6, [4, 5]), 3, 1, "1,2,3"],
    ["only blank rows left: all of them read", rows(4, [0, 1]), 3, 0, "2,3"],
  ])("%s", (_, given, count, from, shown) => {
    const last = lastDisplayMessages(given, count);
    expect(last.from).toBe(from);
    expect(ids(last.messages)).toBe(shown);
    // The part above and the last part together are the whole chat converted at once.
    expect(ids([...toDisplayMessages(given, 0, last.from), ...last.messages])).toBe(
      ids(toDisplayMessages(given)),
    );
  });
});

describe("mapSendError", () => {
  it.each([
    ["额度不足", "当前模型额度不足，请更换模型或联系管理员充值"],
    ["Quota exceeded (429)", "当前模型额度不足，请更换模型或联系管理员充值"],
    ["INSUFFICIENT balance", "当前模型额度不足，请更换模型或联系管理员充值"],
    ["upstream 429", "当前模型拥挤，请稍后重试"],
    ["too many requests", "当前模型拥挤，请稍后重试"],
    ["当前模型拥挤，请稍后重试", "当前模型拥挤，请稍后重试"],
    ["request timeout", "请求超时，请稍后重试"],
    ["status 504", "请求超时，请稍后重试"],
    ["请求超时", "请求超时，请稍后重试"],
    ["HTTP 502 Bad Gateway", "模型服务暂时不可用，请稍后重试"],
    ["服务不可用", "模型服务暂时不可用，请稍后重试"],
    ["status 400", "请求参数有误，请调整消息内容后重试"],
    ["参数错误", "请求参数有误，请调整消息内容后重试"],
    ["未登录，请先登录账号", "发送失败：未登录，请先登录账号"],
    ["", "发送失败："],
  ])("%j maps to %j", (error, message) => {
    expect(mapSendError(error)).toBe(message);
  });
});
