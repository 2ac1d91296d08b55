// The composer in the page: sending, its menus, attachments, page events, the model pill and
// voice input; and the context-window indicator.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { modelCatalog, type CatalogModel } from "../../src/chat/modelCatalog";
import {
  ChatInput,
  kSendBlockedLog,
  kTextOnlyNotice,
  type ChatInputProps,
} from "../../src/composer/ChatInput";
import { ContextUsageIndicator } from "../../src/composer/ContextUsageIndicator";
import { modelPillText } from "../../src/composer/ModelListPill";
import { kQuestOptionsKey } from "../../src/composer/sendOptions";
import { kVoiceAutoSendKey, kVoiceEnabledKey } from "../../src/composer/useVoiceInput";
import { kVoiceNothingHeard } from "../../src/composer/voiceRecorder";
import { modeStore } from "../../src/layout/modeStore";
import { serverApi } from "../../src/session/serverApi";
import { kServerUrlKey } from "../../src/session/serverBase";
import { FakeAccountServer, ok, type Reply } from "../fakes/accountServer";
import { installBridge } from "../fakes/fakeBridge";
import { FakeRecorder, installMedia, removeMedia } from "../fakes/media";
import { toNodeBlob, useNodeFormData } from "../fakes/nodeForm";

const textModel: CatalogModel = {
  key: "text",
  sortOrder: 0,
  enabled: true,
  category: "chat",
  multimodal: false,
};
const visionModel: CatalogModel = {
  key: "vision",
  sortOrder: 1,
  enabled: true,
  category: "chat",
  multimodal: true,
};

function renderInput(fields: Partial<ChatInputProps> = {}) {
  const props: ChatInputProps = {
    onSend: vi.fn(),
    onStop: vi.fn(),
    onCompact: vi.fn(),
    onSelectModel: vi.fn(),
    models: [textModel, visionModel],
    currentModel: "vision",
    disabled: false,
    streaming: false,
    hasMessages: false,
    glow: false,
    ...fields,
  };
  const view = render(
    <MemoryRouter initialEntries={["/app"]}>
      <Routes>
        <Route path="/app" element={<ChatInput {...props} />} />
        <Route path="/company" element={<p>company page</p>} />
      </Routes>
    </MemoryRouter>,
  );
  const area = screen.getByRole("textbox", { name: "输入消息" }) as HTMLTextAreaElement;
  const type = (text: string, caret = text.length) => {
    fireEvent.change(area, { target: { value: text, selectionStart: caret, selectionEnd: caret } });
  };
  return { ...view, props, area, type };
}

beforeEach(() => {
  installBridge()
    .answer("list_skills", () => [])
    .answer("list_agents", () => []);
  modeStore.setMode("chat");
  modelCatalog.set({ models: [textModel, visionModel], loaded: true, loading: false, failed: false });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("sending", () => {
  it("Enter sends the trimmed text with the chat-mode options and clears the input", () => {
    const { area, type, props } = renderInput();
    type("  hello  ");
    fireEvent.keyDown(area, { key: "Enter" });
    expect(props.onSend).toHaveBeenCalledExactlyOnceWith("hello", undefined, {
      mode: "chat",
      specEnabled: false,
      goalEnabled: false,
      teamMode: "agent",
    });
    expect(area.value).toBe("");
  });

  it("Shift+Enter and Enter during an input-method composition do not send", () => {
    const { area, type, props } = renderInput();
    type("line");
    fireEvent.keyDown(area, { key: "Enter", shiftKey: true });
    fireEvent.keyDown(area, { key: "Enter", isComposing: true });
    expect(props.onSend).not.toHaveBeenCalled();
  });

  it("nothing is sent when the text is blank or the composer is disabled", () => {
    const { area, type, props } = renderInput();
    type("   ");
    fireEvent.keyDown(area, { key: "Enter" });
    expect(screen.getByRole("button", { name: "发送" })).toHaveProperty("disabled", true);
    expect(props.onSend).not.toHaveBeenCalled();
  });

  it("a disabled composer keeps its text", () => {
    const { area, type, props } = renderInput({ disabled: true });
    type("wait");
    fireEvent.keyDown(area, { key: "Enter" });
    expect(props.onSend).not.toHaveBeenCalled();
    expect(area.value).toBe("wait");
  });

  it("streaming without being disabled logs the block and sends nothing", () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const { area, type, props } = renderInput({ streaming: true });
    type("again");
    fireEvent.keyDown(area, { key: "Enter" });
    expect(log).toHaveBeenCalledWith(kSendBlockedLog);
    expect(props.onSend).not.toHaveBeenCalled();
  });

  it("while streaming the button stops the turn", () => {
    const { props } = renderInput({ streaming: true, disabled: true });
    const stop = screen.getByRole("button", { name: "停止" });
    expect(stop.getAttribute("data-state")).toBe("generating");
    fireEvent.click(stop);
    expect(props.onStop).toHaveBeenCalledTimes(1);
  });

  it("while streaming the greyed send button stands right of 停止, and a typed text waits", () => {
    const { area, type, props } = renderInput({ streaming: true, disabled: true });
    type("next question");
    fireEvent.keyDown(area, { key: "Enter" });
    const labels = screen.getAllByRole("button").map((b) => b.getAttribute("aria-label"));
    expect(labels.indexOf("等待回复完成")).toBe(labels.indexOf("停止") + 1);
    expect(screen.getByRole("button", { name: "等待回复完成" })).toHaveProperty("disabled", true);
    expect(screen.queryByRole("button", { name: "发送" })).toBeNull();
    expect(props.onSend).not.toHaveBeenCalled();
    expect(area.value).toBe("next question");
  });

  it("in code mode the stored flags go with the send", () => {
    localStorage.setItem(kQuestOptionsKey, '{"spec":false,"goal":true,"team":"experts"}');
    modeStore.setMode("code");
    const { area, type, props } = renderInput();
    expect(area.placeholder).toBe("描述你想达成的目标…");
    type("ship it");
    fireEvent.click(screen.getByRole("button", { name: "发送" }));
    expect(props.onSend).toHaveBeenCalledWith("ship it", undefined, {
      mode: "code",
      specEnabled: false,
      goalEnabled: true,
      teamMode: "experts",
    });
  });

  it("the glow class marks an empty chat", () => {
    const { container } = renderInput({ glow: true });
    expect(container.querySelector(".chat-input-glow")).not.toBeNull();
  });
});

describe("menus", () => {
  it("typing @ opens the kinds; choosing one inserts its mention at the caret", () => {
    const { area, type } = renderInput();
    type("see @fo rest", 7);
    const menu = screen.getByRole("listbox", { name: "添加上下文" });
    fireEvent.click(within(menu).getByText("@folder"));
    expect(area.value).toBe("see @[folder: rest");
    expect(area.selectionStart).toBe(13);
    expect(screen.queryByRole("listbox", { name: "添加上下文" })).toBeNull();
  });

  it("the slash menu shows only while the @ menu is closed", () => {
    const { type } = renderInput();
    type("/a @");
    expect(screen.queryByRole("listbox", { name: "快捷命令" })).toBeNull();
    type("/a");
    expect(screen.getByRole("listbox", { name: "快捷命令" })).toBeTruthy();
  });

  it.each([
    ["/clear", ""],
    ["/new", "/new "],
    ["/settings", "/settings "],
  ])("%s leaves %j in the input", (entry, text) => {
    const { area, type } = renderInput();
    type("draft /");
    fireEvent.click(screen.getByText(entry));
    expect(area.value).toBe(text);
  });

  it("/compact compacts and sends nothing", () => {
    const { type, props } = renderInput();
    type("/");
    fireEvent.click(screen.getByText("/compact"));
    expect(props.onCompact).toHaveBeenCalledTimes(1);
    expect(props.onSend).not.toHaveBeenCalled();
  });

  it("Enter with an open menu sends the text as it stands; Escape closes the menu", () => {
    const { area, type, props } = renderInput();
    type("ask @");
    fireEvent.keyDown(area, { key: "Escape" });
    expect(screen.queryByRole("listbox", { name: "添加上下文" })).toBeNull();
    type("ask @x");
    type("ask @");
    fireEvent.keyDown(area, { key: "Enter" });
    expect(props.onSend).toHaveBeenCalledWith("ask @", undefined, expect.anything());
  });

  it.each([
    ["", "@[folder:"],
    ["look", "look @[folder:"],
  ])("+ → 文件夹 on %j gives %j", (text, result) => {
    const { area, type } = renderInput();
    type(text);
    fireEvent.click(screen.getByTitle("添加上下文、技能"));
    fireEvent.click(screen.getByText("文件", { selector: ".q-composer-menu-entry > span" }));
    fireEvent.click(screen.getByText("文件夹"));
    expect(area.value).toBe(result);
    expect(document.activeElement).toBe(area);
    expect(screen.queryByRole("menu", { name: "添加上下文、技能" })).toBeNull();
  });

  it("+ → 技能 inserts a skill mention; the private skills show only in chat mode", () => {
    const { area } = renderInput();
    fireEvent.click(screen.getByTitle("添加上下文、技能"));
    fireEvent.mouseEnter(screen.getByText("技能").closest("button")!);
    expect(screen.getByRole("group", { name: "私有技能" })).toBeTruthy();
    fireEvent.click(screen.getByText("生成式 UI"));
    expect(area.value).toBe("@[skill:canvas] ");
    act(() => modeStore.setMode("video"));
    fireEvent.click(screen.getByTitle("添加上下文、技能"));
    fireEvent.click(screen.getByText("技能").closest("button")!);
    expect(screen.queryByRole("group", { name: "私有技能" })).toBeNull();
  });

  it("in code mode the + menu toggles Spec off Goal and closes", () => {
    localStorage.setItem(kQuestOptionsKey, '{"goal":true}');
    modeStore.setMode("code");
    renderInput();
    fireEvent.click(screen.getByTitle("添加上下文、技能"));
    fireEvent.click(screen.getByTitle("先制定方案，确认后再执行"));
    expect(JSON.parse(localStorage.getItem(kQuestOptionsKey)!)).toEqual({
      spec: true,
      goal: false,
      team: "agent",
    });
    expect(screen.queryByRole("menu", { name: "添加上下文、技能" })).toBeNull();
  });

  it("Escape closes the + menu", () => {
    renderInput();
    fireEvent.click(screen.getByTitle("添加上下文、技能"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu", { name: "添加上下文、技能" })).toBeNull();
  });
});

describe("attachments", () => {
  const file = (name: string, type: string) => new File(["x"], name, { type });

  it("the chooser attaches images only; a thumbnail's button removes it; the send carries them", async () => {
    const { container, props, area } = renderInput();
    const chooser = container.querySelector('input[type="file"]') as HTMLInputElement;
    expect(chooser.accept).toBe("image/*");
    Object.defineProperty(chooser, "files", {
      configurable: true,
      value: [file("a.png", "image/png"), file("b.txt", "text/plain"), file("c.jpg", "image/jpeg")],
    });
    fireEvent.change(chooser);
    await waitFor(() => expect(container.querySelectorAll(".q-composer-thumb")).toHaveLength(2));
    fireEvent.click(screen.getAllByTitle("移除图片")[1]!);
    expect(container.querySelectorAll(".q-composer-thumb")).toHaveLength(1);
    fireEvent.keyDown(area, { key: "Enter" });
    expect(props.onSend).toHaveBeenCalledWith(
      "",
      [{ data: expect.stringMatching(/^data:image\/png;base64,/), mediaType: "image/png", name: "a.png" }],
      expect.anything(),
    );
    expect(container.querySelectorAll(".q-composer-thumb")).toHaveLength(0);
  });

  it("with a text-only model 图片 shows the notice for 2200 ms and opens no chooser", () => {
    vi.useFakeTimers();
    const { container } = renderInput({ currentModel: "text" });
    const chooser = container.querySelector('input[type="file"]') as HTMLInputElement;
    const click = vi.spyOn(chooser, "click");
    fireEvent.click(screen.getByTitle("添加上下文、技能"));
    fireEvent.click(screen.getByText("文件", { selector: ".q-composer-menu-entry > span" }));
    const entry = screen.getByText("图片").closest("button")!;
    expect(entry.getAttribute("title")).toBe(kTextOnlyNotice);
    fireEvent.click(entry);
    expect(click).not.toHaveBeenCalled();
    expect(screen.getByRole("status").textContent).toBe(kTextOnlyNotice);
    act(() => void vi.advanceTimersByTime(2199));
    expect(screen.queryByRole("status")).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("pasting an image into a text-only composer is refused with the notice", () => {
    const { area } = renderInput({ currentModel: "text" });
    const item = { kind: "file", type: "image/png", getAsFile: () => file("p.png", "image/png") };
    const pasted = fireEvent.paste(area, { clipboardData: { items: [item] } });
    expect(pasted).toBe(false);
    expect(screen.getByRole("status").textContent).toBe(kTextOnlyNotice);
  });
});

describe("page events", () => {
  it("quenlow:append-text appends on a new line and focuses; an empty text changes nothing", () => {
    const { area, type } = renderInput();
    type("first");
    act(() => void window.dispatchEvent(new CustomEvent("quenlow:append-text", { detail: "quoted" })));
    expect(area.value).toBe("first\nquoted");
    expect(document.activeElement).toBe(area);
    act(() => void window.dispatchEvent(new CustomEvent("quenlow:append-text", { detail: "" })));
    expect(area.value).toBe("first\nquoted");
  });

  it("quenlow:focus-input focuses on the next frame", async () => {
    const { area } = renderInput();
    area.blur();
    act(() => void window.dispatchEvent(new Event("quenlow:focus-input")));
    await waitFor(() => expect(document.activeElement).toBe(area));
  });

  it("the listeners end with the composer; a text raised meanwhile goes to the next one, once", () => {
    const { unmount } = renderInput();
    unmount();
    expect(() => window.dispatchEvent(new CustomEvent("quenlow:append-text", { detail: "x" }))).not.toThrow();
    const next = renderInput();
    expect(next.area.value).toBe("x");
    next.unmount();
    expect(renderInput().area.value).toBe("");
  });
});

describe("model pill", () => {
  const state = (fields: Partial<ReturnType<typeof modelCatalog.get>>) => ({
    models: [],
    loaded: false,
    loading: false,
    failed: false,
    ...fields,
  });
  it.each([
    [state({ loading: true }), 0, "m", "模型加载中…"],
    [state({ failed: true }), 0, "m", "模型加载失败，点此重试"],
    [state({ loaded: true }), 0, "m", "暂无可用模型，点此重试"],
    [state({ loaded: true }), 2, "", "选择模型"],
    [state({ loaded: true }), 2, "tier:fast", "tier:fast"],
  ])("%j with %d models and %j reads %s", (catalog, count, current, text) => {
    expect(modelPillText(catalog, count, current)).toBe(text);
  });
});

describe("voice input", () => {
  let server: FakeAccountServer;

  beforeEach(async () => {
    server = new FakeAccountServer();
    localStorage.setItem(kServerUrlKey, await server.start());
    await useNodeFormData();
    installMedia();
    // The test DOM's recording goes out as a Node Blob, which Node's fetch can send.
    const upload = serverApi.sttTranscribe;
    vi.spyOn(serverApi, "sttTranscribe").mockImplementation(async (audio, fileName) =>
      upload(await toNodeBlob(audio), fileName),
    );
  });

  afterEach(async () => {
    removeMedia();
    await server.stop();
  });

  const mic = (title: string) => screen.findByRole("button", { name: title });

  // Records from the microphone button and stops; the server answers `reply`.
  async function speak(reply: Reply) {
    server.on("POST", "/api/stt/transcribe", () => reply);
    fireEvent.click(await mic("语音输入"));
    fireEvent.click(await mic("正在录音，点击结束并识别（Esc 取消）"));
    await mic("正在识别语音…");
    await mic("语音输入");
  }

  it("shows the microphone left of the send button unless it is switched off", () => {
    const { unmount } = renderInput();
    const buttons = screen.getAllByRole("button").map((b) => b.getAttribute("aria-label"));
    expect(buttons.indexOf("语音输入")).toBe(buttons.indexOf("发送") - 1);
    unmount();
    localStorage.setItem(kVoiceEnabledKey, "0");
    renderInput();
    expect(screen.queryByRole("button", { name: "语音输入" })).toBeNull();
  });

  it("adds the recognised text on a new line and focuses the input", async () => {
    const { area, type, props } = renderInput();
    type("draft");
    await speak(ok({ text: " 你好 " }));
    await waitFor(() => expect(document.activeElement).toBe(area));
    expect(area.value).toBe("draft\n你好");
    expect(props.onSend).not.toHaveBeenCalled();
  });

  it("with auto-send on, sends the text as Enter does", async () => {
    localStorage.setItem(kVoiceAutoSendKey, "1");
    const { area, props } = renderInput();
    await speak(ok({ text: "发出去" }));
    await waitFor(() => expect(props.onSend).toHaveBeenCalledOnce());
    expect(props.onSend).toHaveBeenCalledWith("发出去", undefined, expect.objectContaining({ mode: "chat" }));
    expect(area.value).toBe("");
  });

  it("with auto-send on while the chat streams, leaves the text in the input", async () => {
    localStorage.setItem(kVoiceAutoSendKey, "1");
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const { area, props } = renderInput({ streaming: true });
    await speak(ok({ text: "稍后再发" }));
    await waitFor(() => expect(log).toHaveBeenCalledWith(kSendBlockedLog));
    expect(area.value).toBe("稍后再发");
    expect(props.onSend).not.toHaveBeenCalled();
  });

  it.each<[string, Reply, string]>([
    ["nothing recognised", ok({ text: "   " }), kVoiceNothingHeard],
    ["a failed upload", { status: 503, body: { success: false, message: "转写服务繁忙" } }, "转写服务繁忙"],
  ])("%s shows the voice notice and leaves the input alone", async (_, reply, notice) => {
    const { area, type } = renderInput();
    type("keep");
    await speak(reply);
    expect(screen.getByRole("status").textContent).toBe(notice);
    expect(area.value).toBe("keep");
  });

  it("Escape in the input while recording cancels without an upload", async () => {
    const { area } = renderInput();
    fireEvent.click(await mic("语音输入"));
    await mic("正在录音，点击结束并识别（Esc 取消）");
    fireEvent.keyDown(area, { key: "Escape" });
    await mic("语音输入");
    expect(FakeRecorder.made[0]!.stream.tracks[0]!.stopped).toBe(true);
    expect(server.requests).toHaveLength(0);
  });

  it("removing the composer ends a running recording", async () => {
    const { unmount } = renderInput();
    fireEvent.click(await mic("语音输入"));
    await mic("正在录音，点击结束并识别（Esc 取消）");
    unmount();
    expect(FakeRecorder.made[0]!.stream.tracks[0]!.stopped).toBe(true);
  });
});

describe("context-window indicator", () => {
  const usage = (percent: number) => ({
    chat_id: "a",
    percent,
    total_tokens: 0,
    window_tokens: 256000,
    message_count: 0,
    image_count: 0,
    summary_exists: false,
    categories: [],
  });
  const renderIndicator = (percent: number, fields = {}) => {
    const props = {
      usage: usage(percent),
      streaming: false,
      compacting: false,
      onCompact: vi.fn(),
      onRefresh: vi.fn(),
      ...fields,
    };
    return { ...render(<ContextUsageIndicator {...props} />), props };
  };

  it("hides at 0 %", () => {
    const { container } = renderIndicator(0.4);
    expect(container.innerHTML).toBe("");
  });

  it("the bar names its share; the popover refreshes every 2 s until it closes", () => {
    vi.useFakeTimers();
    const { props } = renderIndicator(50);
    const button = screen.getByRole("button", { name: "上下文窗口已占用 50%" });
    expect(button.getAttribute("title")).toBe("上下文窗口已占用 50%，点击查看详情");
    expect(button.getAttribute("data-quenlow-chat-input-progress")).toBe("true");
    fireEvent.click(button);
    expect(screen.getByRole("dialog", { name: "上下文窗口" }).textContent).toContain("128.0k / 256.0k (50%)");
    expect(props.onRefresh).toHaveBeenCalledTimes(1);
    act(() => void vi.advanceTimersByTime(4000));
    expect(props.onRefresh).toHaveBeenCalledTimes(3);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => void vi.advanceTimersByTime(4000));
    expect(props.onRefresh).toHaveBeenCalledTimes(3);
  });

  it("compaction closes the popover; a short context offers none", () => {
    const { props } = renderIndicator(30);
    fireEvent.click(screen.getByRole("button", { name: "上下文窗口已占用 30%" }));
    fireEvent.click(screen.getByText("压缩上下文"));
    expect(props.onCompact).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    renderIndicator(1);
    fireEvent.click(screen.getByRole("button", { name: "上下文窗口已占用 1%" }));
    expect(screen.getByText("当前上下文较短，无需压缩").closest("button")).toHaveProperty("disabled", true);
  });
});
