// The conversation's components in the page: code blocks, media, tool steps, reasoning,
// message items, the permission card and the plan card.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PermissionCard } from "../../../src/chat/view/cards/PermissionCard";
import { PlanCard } from "../../../src/chat/view/cards/PlanCard";
import { MarkdownView, StreamingText } from "../../../src/chat/view/markdown/MarkdownView";
import { playerCaption } from "../../../src/chat/view/media/MediaBlock";
import { mediaFileName } from "../../../src/chat/view/media/downloadMedia";
import { ErrorBubble } from "../../../src/chat/view/messages/ErrorBubble";
import { MessageItem } from "../../../src/chat/view/messages/MessageItem";
import { pathChipLabel, splitMentions } from "../../../src/chat/view/messages/mentions";
import { ReasoningBlock } from "../../../src/chat/view/steps/ReasoningBlock";
import { elapsedSeconds, ThinkingIndicator } from "../../../src/chat/view/steps/ThinkingIndicator";
import { ToolStepRow, ToolStepsGroup } from "../../../src/chat/view/steps/ToolStepRow";
import { skillList } from "../../../src/chat/skills";

let clipboard: string[];

beforeEach(() => {
  clipboard = [];
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async (text: string) => void clipboard.push(text) },
  });
});

afterEach(() => {
  vi.useRealTimers();
});

const code = (lines: number) =>
  "```js\n" + Array.from({ length: lines }, (_, i) => `line ${i + 1}`).join("\n") + "\n```";

describe("MarkdownView", () => {
  it("an HTML image tag shows as its characters and loads nothing", () => {
    const { container } = render(<MarkdownView content={"<img src=x onerror=alert(1)>"} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe("<img src=x onerror=alert(1)>");
  });

  it("a javascript: link is plain text", () => {
    const { container } = render(<MarkdownView content="[a](javascript:x)" />);
    expect(container.querySelector("a")).toBeNull();
    expect(container.textContent).toBe("a");
  });

  it.each([
    [12, false],
    [13, true],
  ])("a code block of %d lines starts folded: %s", (lines, folded) => {
    const { container } = render(<MarkdownView content={code(lines)} />);
    expect(screen.getByText(`${lines} 行`)).toBeTruthy();
    expect(container.querySelector(".q-code")?.getAttribute("data-folded")).toBe(folded ? "true" : null);
    expect(screen.queryByText(`展开 ${lines} 行代码`) !== null).toBe(folded);
    expect(screen.queryByTitle("展开全部代码") !== null).toBe(folded);
  });

  it("the fold toggle and the overlay unfold a long block", () => {
    const { container } = render(<MarkdownView content={code(13)} />);
    fireEvent.click(screen.getByText("展开 13 行代码"));
    expect(container.querySelector(".q-code")?.getAttribute("data-folded")).toBeNull();
    expect(screen.getByTitle("收起代码").textContent).toBe("收起");
    fireEvent.click(screen.getByTitle("收起代码"));
    expect(screen.getByTitle("展开全部代码").textContent).toBe("展开");
  });

  it("an empty code block counts one line and a bare fence is labelled text", () => {
    render(<MarkdownView content={"```\n```"} />);
    expect(screen.getByText("1 行")).toBeTruthy();
    expect(screen.getByText("text")).toBeTruthy();
  });

  it("copy writes the whole code and reads 已复制 for 1500 ms", async () => {
    vi.useFakeTimers();
    render(<MarkdownView content={"```\na\nb\n```"} />);
    await act(async () => fireEvent.click(screen.getByText("复制")));
    expect(clipboard).toEqual(["a\nb"]);
    expect(screen.getByText("已复制")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1500));
    expect(screen.getByText("复制")).toBeTruthy();
  });

  it("media lines become a picture, a video and an audio player", () => {
    const { container } = render(
      <MarkdownView
        content={"![猫](https://x.test/c.png)\n[片段](https://x.test/v.mp4)\nhttps://x.test/s.mp3#x"}
      />,
    );
    expect(container.querySelector("img")?.getAttribute("alt")).toBe("猫");
    expect(container.querySelector("video")?.getAttribute("preload")).toBe("metadata");
    expect(screen.getByText("片段")).toBeTruthy();
    expect(screen.getByText("音乐（MP3）")).toBeTruthy();
  });

  it("the streaming cursor shows until done", () => {
    const { container, rerender } = render(<StreamingText text="a" done={false} />);
    expect(container.querySelector(".q-cursor")).not.toBeNull();
    rerender(<StreamingText text="ab" done />);
    expect(container.querySelector(".q-cursor")).toBeNull();
  });
});

describe("media helpers", () => {
  it.each([
    ["video", "https://x.test/a.webm?x#y", "", "视频（WEBM）"],
    ["video", "https://x.test/a", "", "视频（MP4）"],
    ["audio", "https://x.test/a", "", "音乐（MP3）"],
    ["audio", "https://x.test/a.wav", "歌", "歌"],
  ] as const)("playerCaption(%s, %s)", (kind, url, caption, text) => {
    expect(playerCaption(kind, url, caption)).toBe(text);
  });

  it("file names come from the address or the time", () => {
    vi.useFakeTimers();
    vi.setSystemTime(1234);
    expect(mediaFileName("https://x.test/p/image.jpeg?x=1", "image")).toBe("image.jpeg");
    expect(mediaFileName("https://x.test/p/image", "image")).toBe("media-1234.png");
    expect(mediaFileName("data:image/png;base64,AA", "image")).toBe("media-1234.png");
    expect(mediaFileName("https://x.test/a.mp4", "video", "given.mp4")).toBe("given.mp4");
  });
});

describe("tool steps", () => {
  it("a running call shows its present-tense label and cannot open", () => {
    const { container } = render(<ToolStepRow toolName="Bash" args='{"command":"ls"}' status="running" />);
    expect(screen.getByText("正在执行命令")).toBeTruthy();
    expect(screen.getByText("ls")).toBeTruthy();
    expect(container.querySelector(".q-step-row")?.getAttribute("tabindex")).toBeNull();
  });

  it("a failed call shows its own mark and label and opens on its error", () => {
    const { container } = render(
      <ToolStepRow toolName="Bash" args="{}" result="boom" errorText="boom" status="done" />,
    );
    expect(screen.getByText("执行失败")).toBeTruthy();
    expect(container.querySelector(".q-step-failed")).not.toBeNull();
    expect(container.querySelector(".q-step-check")).toBeNull();
    fireEvent.click(container.querySelector(".q-step-row")!);
    expect(screen.getByText("Response (error)")).toBeTruthy();
    expect(screen.getByText("boom", { selector: ".q-step-response-text" })).toBeTruthy();
  });

  it("a refused command shows its own mark and label, never the check", () => {
    const refusal = "用户拒绝执行该命令（默认模式）。被拒命令：rm -rf /tmp/x";
    const { container } = render(
      <ToolStepRow
        toolName="Bash"
        args='{"command":"rm -rf /tmp/x"}'
        result={refusal}
        errorText={refusal}
        status="done"
      />,
    );
    expect(screen.getByText("已拒绝执行命令")).toBeTruthy();
    expect(screen.queryByText("已执行命令")).toBeNull();
    expect(container.querySelector(".q-step-refused")).not.toBeNull();
    expect(container.querySelector(".q-step-check")).toBeNull();
    expect(container.querySelector(".q-step")?.getAttribute("data-outcome")).toBe("refused");
  });

  it("a call that ran keeps the check and its past-tense label", () => {
    const { container } = render(<ToolStepRow toolName="Bash" args="{}" result="out" status="done" />);
    expect(screen.getByText("已执行命令")).toBeTruthy();
    expect(container.querySelector(".q-step-check")).not.toBeNull();
  });

  it("a finished call with an empty result cannot open and has no chevron", () => {
    const { container } = render(<ToolStepRow toolName="Read" args="{}" result="" status="done" />);
    fireEvent.click(container.querySelector(".q-step-row")!);
    expect(container.querySelector(".q-step-response")).toBeNull();
    expect(container.querySelector(".q-step-chevron")).toBeNull();
  });

  it("the group folds its calls under 查看 n 个步骤", () => {
    render(
      <ToolStepsGroup
        toolCalls={[
          { id: "1", name: "Grep", arguments: "{}", result: "No matches found", status: "done" },
          { id: "2", name: "Glob", arguments: "{}", result: "", status: "done" },
        ]}
      />,
    );
    expect(screen.queryByText("无匹配结果")).toBeNull();
    fireEvent.click(screen.getByText("查看 2 个步骤"));
    expect(screen.getByText("无匹配结果")).toBeTruthy();
    expect(screen.getByText("未找到文件")).toBeTruthy();
  });

  it("reasoning is open while it streams and closes when it stops", () => {
    const { container, rerender } = render(<ReasoningBlock content="why" streaming />);
    expect(container.querySelector(".q-reasoning-body")).not.toBeNull();
    rerender(<ReasoningBlock content="why" streaming={false} />);
    expect(container.querySelector(".q-reasoning-body")).toBeNull();
    fireEvent.click(screen.getByText("深度思考"));
    expect(container.querySelector(".q-reasoning-body")).not.toBeNull();
  });

  it.each([
    ["no start time uses the counter", 0, 300, 10_000, "0.3s"],
    ["a start in the past", 7_000, 300, 10_200, "3.2s"],
    ["a start in the future uses the counter", 20_000, 1_500, 10_000, "1.5s"],
  ])("elapsedSeconds: %s", (_name, startedAt, counter, now, text) => {
    expect(elapsedSeconds(startedAt, counter, now)).toBe(text);
  });

  it("the indicator shows no time before it has a start, and the tool label without its own dots", () => {
    const { container, rerender } = render(<ThinkingIndicator mode="generating" />);
    expect(container.querySelector(".q-thinking-time")).toBeNull();
    rerender(<ThinkingIndicator mode="tool" toolName="compact" toolArgs="" startedAt={Date.now() - 3000} />);
    expect(container.querySelector(".q-thinking-label")?.textContent).toBe("正在压缩...");
    expect(container.querySelector(".q-thinking-label")?.firstChild?.textContent).toBe("正在压缩");
    expect(container.querySelector(".q-thinking-time")?.textContent).toMatch(/^3\.\ds$/);
  });
});

describe("message items", () => {
  it("an assistant message with segments shows them in order, the reasoning closed", () => {
    const { container } = render(
      <MessageItem
        id="m"
        role="assistant"
        content="one two"
        streaming={false}
        segments={[
          { kind: "reasoning", text: "why" },
          {
            kind: "tool",
            toolCall: {
              id: "1",
              name: "Read",
              arguments: '{"file_path":"a.md"}',
              result: "x",
              status: "done",
            },
          },
          { kind: "text", text: "one" },
          { kind: "tool", toolCall: { id: "2", name: "Bash", arguments: "{}", result: "y", status: "done" } },
          { kind: "text", text: "two" },
        ]}
      />,
    );
    const pieces = [...container.querySelectorAll(".q-reasoning, .q-step, .q-md")].map((e) =>
      e.classList.contains("q-md") ? `text:${e.textContent}` : e.className.split(" ")[0],
    );
    expect(pieces).toEqual(["q-reasoning", "q-step", "text:one", "q-step", "text:two"]);
    expect(container.querySelector(".q-reasoning-body")).toBeNull();
  });

  it("an assistant message without segments folds its tool calls above the answer", () => {
    render(
      <MessageItem
        role="assistant"
        content="answer"
        streaming={false}
        toolCalls={[{ id: "1", name: "Bash", arguments: "{}", result: "x", status: "done" }]}
      />,
    );
    expect(screen.getByText("查看 1 个步骤")).toBeTruthy();
  });

  it("copy, regenerate and delete", async () => {
    const regenerate = vi.fn();
    const remove = vi.fn();
    render(
      <MessageItem
        id="m1"
        role="assistant"
        content="text"
        reasoning="r"
        streaming={false}
        onRegenerate={regenerate}
        onDelete={remove}
      />,
    );
    await act(async () => fireEvent.click(screen.getByTitle("复制内容")));
    expect(clipboard).toEqual(["text"]);
    fireEvent.click(screen.getByTitle("重新生成"));
    expect(regenerate).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTitle("更多"));
    fireEvent.click(screen.getByText("删除本条消息"));
    expect(remove).toHaveBeenCalledWith("m1");
    expect(screen.queryByText("删除本条消息")).toBeNull();
    fireEvent.click(screen.getByTitle("更多"));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByText("删除本条消息")).toBeNull();
  });

  it("a streaming item has no action bar", () => {
    render(<MessageItem role="assistant" content="x" streaming />);
    expect(screen.queryByTitle("复制内容")).toBeNull();
  });

  it("a user message with pictures and no text shows only the thumbnails", () => {
    const { container } = render(
      <MessageItem
        role="user"
        content="  "
        streaming={false}
        images={[{ data: "data:image/png;base64,AA", mediaType: "image/png", name: "a.png" }]}
      />,
    );
    expect(container.querySelector(".q-thumb img")?.getAttribute("title")).toBe("a.png");
    expect(container.querySelector(".q-user-bubble")).toBeNull();
  });

  it("mentions become chips: a skill's label, a file's name, a folder's own name", () => {
    skillList.set([]);
    render(
      <MessageItem
        role="user"
        content={"用 @[skill:nope] 和 @[skill:docx] 看 @[file:C:\\w\\a.txt] 与 @[folder:/w/src/]"}
        streaming={false}
      />,
    );
    expect(screen.getByText("nope")).toBeTruthy();
    expect(screen.getByText("Word 技能")).toBeTruthy();
    expect(screen.getByTitle("C:\\w\\a.txt").textContent).toBe("a.txt");
    expect(screen.getByTitle("/w/src/").textContent).toBe("src");
  });

  it.each([
    ["C:\\w\\a.txt", "a.txt"],
    ["/w/src/", "src"],
    ["plain", "plain"],
    ["///", "///"],
  ])("pathChipLabel(%j) is %j", (value, label) => {
    expect(pathChipLabel(value)).toBe(label);
  });

  it("splitMentions keeps the text between mentions", () => {
    expect(splitMentions("a @[file:x] b @[agent:y]")).toEqual([
      { kind: "text", text: "a " },
      { kind: "file", value: "x" },
      { kind: "text", text: " b @[agent:y]" },
    ]);
  });

  it("a tall user bubble fades until a click makes it scroll; a second click changes nothing", () => {
    const height = vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(600);
    const { container } = render(
      <MessageItem role="user" content={Array(40).fill("line").join("\n")} streaming={false} />,
    );
    height.mockRestore();
    const bubble = container.querySelector(".q-user-bubble")!;
    expect(bubble.getAttribute("data-overflowing")).toBe("true");
    expect(bubble.getAttribute("data-expanded")).toBeNull();
    fireEvent.click(bubble);
    fireEvent.click(bubble);
    expect(bubble.getAttribute("data-expanded")).toBe("true");
  });

  it("the error bubble retries", () => {
    const retry = vi.fn();
    render(<ErrorBubble content="当前模型拥挤，请稍后重试" onRetry={retry} />);
    fireEvent.click(screen.getByText("重试"));
    expect(retry).toHaveBeenCalledTimes(1);
  });
});

describe("permission card", () => {
  const request = (command: string, intent = "清理") => ({
    chat_id: "c",
    tool_name: "Bash",
    tool_use_id: "t",
    command,
    intent,
  });

  it.each([
    ["120 characters show whole", "a".repeat(120), false, "a".repeat(120)],
    ["121 characters start collapsed", "b".repeat(121), true, "b".repeat(121) + " …"],
    ["200 characters show the first 160", "c".repeat(200), true, "c".repeat(160) + " …"],
    ["two short lines start collapsed", "echo 1\necho 2 and 3", true, "echo 1\necho 2 and 3 …"],
  ])("%s", (_name, command, long, shown) => {
    const { container } = render(
      <PermissionCard request={request(command)} onApprove={() => {}} onDeny={() => {}} />,
    );
    expect(container.querySelector(".q-permission-code")?.textContent).toBe(shown);
    expect(screen.queryByText("展开完整命令") !== null).toBe(long);
  });

  it("a click expands a long command and a second collapses it; a short one ignores clicks", () => {
    const long = "x".repeat(300);
    const { container, rerender } = render(
      <PermissionCard request={request(long)} onApprove={() => {}} onDeny={() => {}} />,
    );
    fireEvent.click(container.querySelector(".q-permission-command")!);
    expect(container.querySelector(".q-permission-code")?.textContent).toBe(long);
    expect(screen.getByText("收起")).toBeTruthy();
    fireEvent.click(container.querySelector(".q-permission-command")!);
    expect(screen.getByText("展开完整命令")).toBeTruthy();
    rerender(<PermissionCard request={request("ls")} onApprove={() => {}} onDeny={() => {}} />);
    fireEvent.click(container.querySelector(".q-permission-command")!);
    expect(container.querySelector(".q-permission-code")?.textContent).toBe("ls");
  });

  it("the toggle is a button that turns the command once per press, as a keyboard uses it", () => {
    const long = "y".repeat(300);
    const { container } = render(
      <PermissionCard request={request(long)} onApprove={() => {}} onDeny={() => {}} />,
    );
    const toggle = screen.getByRole("button", { name: "展开完整命令" });
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(toggle);
    expect(container.querySelector(".q-permission-code")?.textContent).toBe(long);
    expect(screen.getByRole("button", { name: "收起" }).getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "收起" }));
    expect(screen.getByRole("button", { name: "展开完整命令" })).toBe(toggle);
  });

  it("an empty command shows no box and an empty intent the default sentence", () => {
    const { container } = render(
      <PermissionCard request={request("  ", "")} onApprove={() => {}} onDeny={() => {}} />,
    );
    expect(container.querySelector(".q-permission-command")).toBeNull();
    expect(screen.getByText("该命令属于敏感操作，请确认后决定是否允许。")).toBeTruthy();
  });

  it("allow and deny", () => {
    const approve = vi.fn();
    const deny = vi.fn();
    render(<PermissionCard request={request("ls")} onApprove={approve} onDeny={deny} />);
    expect(screen.getByText("智能体请求执行敏感命令")).toBeTruthy();
    fireEvent.click(screen.getByText("允许"));
    fireEvent.click(screen.getByText("拒绝"));
    expect([approve.mock.calls.length, deny.mock.calls.length]).toEqual([1, 1]);
  });
});

describe("plan card", () => {
  it("an empty plan shows （空计划） and all three buttons", () => {
    const calls: string[] = [];
    render(
      <PlanCard
        plan=""
        onConfirm={() => calls.push("confirm")}
        onRegenerate={() => calls.push("regenerate")}
        onReject={() => calls.push("reject")}
      />,
    );
    expect(screen.getByText("（空计划）")).toBeTruthy();
    expect(screen.getByText("待确认")).toBeTruthy();
    fireEvent.click(screen.getByText("开始执行"));
    fireEvent.click(screen.getByTitle("放弃当前计划，重新生成"));
    fireEvent.click(screen.getByTitle("放弃计划"));
    expect(calls).toEqual(["confirm", "regenerate", "reject"]);
  });

  it("the header folds the body", () => {
    const { container } = render(
      <PlanCard plan="1. **do**" onConfirm={() => {}} onRegenerate={() => {}} onReject={() => {}} />,
    );
    expect(container.querySelector("strong")?.textContent).toBe("do");
    fireEvent.click(screen.getByText("执行计划"));
    expect(container.querySelector(".q-plan-body")).toBeNull();
  });
});
