// The message composer: the text with skill chips behind it, the slash, @ and "+" menus, image
// attachments, the mode menu with the options of the current mode, the agent picker (the model
// pill while the model list is empty), the microphone and the send/stop button. One send hands
// the trimmed text, the images and the send options to `onSend`; in company mode it starts a
// company instead.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { SendOptions } from "../chat/chatStore";
import type { MessageImage } from "../chat/messages";
import { modelCatalog, resolveModelPrefs, type CatalogModel } from "../chat/modelCatalog";
import { loadSkillList, skillList } from "../chat/skills";
import { CloseIcon } from "../controls/icons";
import { PlusIcon } from "../controls/workbenchIcons";
import { modeStore, useModeState } from "../layout/modeStore";
import { AgentPicker } from "../pickers/AgentPicker";
import { categoryOf } from "../pickers/routing";
import { useSignal } from "../lib/signal";
import { useEscape } from "../lib/useEscape";
import { clipboardImages, imagesFromClipboard, imagesFromFiles } from "./attachments";
import { MentionMenu, PlusMenu, SlashMenu } from "./ComposerMenus";
import {
  companyTemplate,
  kTeamSwitchRefused,
  withDefaultMediaModel,
  type MediaModels,
} from "./composerModes";
import { ModeMenu } from "./ModeMenu";
import { ModeOptions, type ToolMenu } from "./ModeOptions";
import { InputMirror } from "./InputMirror";
import { MicButton } from "./MicButton";
import { ModelListPill } from "./ModelListPill";
import { SendButton } from "./SendButton";
import {
  buildSendOptions,
  loadQuestFlags,
  modelTakesImages,
  storeQuestFlags,
  toggleQuestFlag,
  type QuestFlags,
  type TeamMode,
} from "./sendOptions";
import {
  appendLine,
  appendToken,
  insertMention,
  menusAt,
  slashCommandText,
  type MentionKind,
  type OpenMenus,
  type SlashCommand,
} from "./triggers";
import { onAppendText } from "./appendText";
import { useCompanyStart } from "./useCompanyStart";
import { useNotice } from "./useNotice";
import { useVoiceInput, voiceAutoSend } from "./useVoiceInput";
import "./composer.css";

export { kAppendTextEvent } from "./appendText";
export const kFocusInputEvent = "quenlow:focus-input";
export const kTextOnlyNotice = "当前模型仅支持文本输入";
export const kSendBlockedLog = "[ChatInput] send blocked: already streaming, wait for current response";
export const kPlaceholder = "描述任务，/ 快捷调用，@ 添加上下文";
export const kGoalPlaceholder = "描述你想达成的目标…";
export const kCompanyPlaceholder =
  "想让 AI 公司做什么产品？预算多少、几天完成、要达成什么目标？例如：做一款记账小程序，预算 5000 元，30 天上线，首月获得 1000 名用户";

const kMinHeight = 44;
const kMaxHeight = 240;

export interface ChatInputProps {
  onSend: (text: string, images: MessageImage[] | undefined, options: SendOptions) => void;
  onStop: () => void;
  onCompact: () => void;
  onSelectModel: (key: string) => void;
  models: CatalogModel[];
  currentModel: string;
  disabled: boolean;
  streaming: boolean;
  hasMessages: boolean;
  glow: boolean;
}

const kNoMenus: OpenMenus = { mention: false, slash: false };

// Sets the text area's height to what its text or placeholder needs, within the bounds, and keeps
// the mirror behind it at the same scroll position.
function fitHeight(area: HTMLTextAreaElement, mirror: HTMLElement | null): void {
  area.style.height = "auto";
  area.style.height = `${Math.max(kMinHeight, Math.min(area.scrollHeight, kMaxHeight))}px`;
  if (mirror) mirror.scrollTop = area.scrollTop;
}

export function ChatInput(props: ChatInputProps) {
  const { models, currentModel, disabled, streaming } = props;
  const mode = useModeState();
  const catalog = useSignal(modelCatalog);
  const skills = useSignal(skillList);
  const [text, setText] = useState("");
  const [attachments, setAttachments] = useState<MessageImage[]>([]);
  const [menus, setMenus] = useState<OpenMenus>(kNoMenus);
  const [plusOpen, setPlusOpen] = useState(false);
  const [toolMenu, setToolMenu] = useState<ToolMenu | null>(null);
  const [mediaModels, setMediaModels] = useState<MediaModels>({});
  const [focused, setFocused] = useState(false);
  const [flags, setFlags] = useState<QuestFlags>(loadQuestFlags);
  const [textOnlyNotice, showTextOnly] = useNotice(2200);
  const [modeNotice, showModeNotice, clearModeNotice] = useNotice(2200);
  const company = useCompanyStart();
  const area = useRef<HTMLTextAreaElement>(null);
  const mirror = useRef<HTMLDivElement>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const pendingCaret = useRef<number | null>(null);

  const takesImages = modelTakesImages(models, currentModel, (m) => resolveModelPrefs(m).multimodal);

  const placeholder =
    mode.workspaceMode === "company"
      ? kCompanyPlaceholder
      : mode.workspaceMode === "code" && flags.goal
        ? kGoalPlaceholder
        : kPlaceholder;

  // The text area fits its content (its placeholder while empty) between one row and 240 px; a
  // caret set by a menu goes in once the new text is there.
  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    fitHeight(element, mirror.current);
    if (pendingCaret.current !== null) {
      element.setSelectionRange(pendingCaret.current, pendingCaret.current);
      pendingCaret.current = null;
    }
  }, [text, placeholder]);

  // It fits again whenever its width changes (the window or the panels beside it).
  useEffect(() => {
    const element = area.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    let width = element.clientWidth;
    const observer = new ResizeObserver(() => {
      if (element.clientWidth === width) return;
      width = element.clientWidth;
      fitHeight(element, mirror.current);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    void loadSkillList();
    const stopAppending = onAppendText((appended) => {
      setText((current) => appendLine(current, appended));
      area.current?.focus();
    });
    let frame = 0;
    const onFocusInput = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => area.current?.focus());
    };
    window.addEventListener(kFocusInputEvent, onFocusInput);
    return () => {
      stopAppending();
      window.removeEventListener(kFocusInputEvent, onFocusInput);
      cancelAnimationFrame(frame);
    };
  }, []);

  useEscape(plusOpen, () => setPlusOpen(false));
  useEscape(toolMenu !== null, () => setToolMenu(null));

  // Entering a media mode gives it the first model of its category unless it has one.
  useEffect(() => {
    setMediaModels((current) => withDefaultMediaModel(current, mode.workspaceMode, models));
  }, [mode.workspaceMode, models]);

  const edit = useCallback((next: string, caret?: number) => {
    setText(next);
    pendingCaret.current = caret ?? next.length;
    setMenus(kNoMenus);
    area.current?.focus();
  }, []);

  const send = (value = text) => {
    const trimmed = value.trim();
    if ((trimmed === "" && attachments.length === 0) || disabled) return;
    if (streaming) {
      console.log(kSendBlockedLog);
      return;
    }
    setMenus(kNoMenus);
    if (mode.workspaceMode === "company") {
      // The attachments stay; an empty text starts nothing.
      if (trimmed === "") return;
      company.start(trimmed);
      setText("");
      return;
    }
    props.onSend(
      trimmed,
      attachments.length > 0 ? attachments : undefined,
      buildSendOptions(mode, flags, mediaModels),
    );
    setText("");
    setAttachments([]);
  };

  // A recognised text joins the input; on the next frame, once the text area has grown, it is
  // sent as Enter would send it (auto-send on) or the input takes focus.
  const latestSend = useRef(send);
  latestSend.current = send;
  const voice = useVoiceInput((recognised) => {
    const next = appendLine(text, recognised);
    setText(next);
    requestAnimationFrame(() => {
      if (voiceAutoSend()) latestSend.current(next);
      else area.current?.focus();
    });
  });

  const chooseMention = (kind: MentionKind) => {
    const element = area.current;
    const caret = element ? element.selectionStart : text.length;
    const next = insertMention(text, caret, kind);
    edit(next.text, next.caret);
  };

  const chooseSlash = (command: SlashCommand["command"]) => {
    setMenus(kNoMenus);
    if (command === "clear") {
      edit("");
    } else if (command === "compact") {
      props.onCompact();
    } else {
      const next = slashCommandText(command);
      edit(next.text, next.caret);
    }
  };

  const addToken = (token: string) => {
    setPlusOpen(false);
    edit(appendToken(text, token));
  };

  const chooseImages = () => {
    setPlusOpen(false);
    if (!takesImages) {
      showTextOnly(kTextOnlyNotice);
      return;
    }
    chooser.current?.click();
  };

  const onChosen = async (input: HTMLInputElement) => {
    const files = Array.from(input.files ?? []);
    input.value = "";
    if (!takesImages) {
      showTextOnly(kTextOnlyNotice);
      return;
    }
    const images = await imagesFromFiles(files);
    if (images.length > 0) setAttachments((current) => [...current, ...images]);
  };

  const onPaste = (event: React.ClipboardEvent<HTMLTextAreaElement>) => {
    const items = clipboardImages(event.clipboardData?.items);
    if (items.length === 0) return;
    event.preventDefault();
    if (!takesImages) {
      showTextOnly(kTextOnlyNotice);
      return;
    }
    void imagesFromClipboard(items, Date.now).then((images) =>
      setAttachments((current) => [...current, ...images]),
    );
  };

  const changeFlags = (next: QuestFlags) => {
    setFlags(next);
    storeQuestFlags(next);
  };

  const toggleFlag = (which: "spec" | "goal") => {
    changeFlags(toggleQuestFlag(flags, which));
    setPlusOpen(false);
  };

  const toggleToolMenu = (menu: ToolMenu) => {
    setToolMenu((open) => (open === menu ? null : menu));
    setPlusOpen(false);
  };

  const onModePill = () => {
    clearModeNotice();
    toggleToolMenu("mode");
  };

  const onTeamPill = () => {
    if (props.hasMessages) {
      showModeNotice(kTeamSwitchRefused);
      return;
    }
    toggleToolMenu("team");
  };

  const chooseTeam = (team: TeamMode) => {
    changeFlags({ ...flags, team });
    setToolMenu(null);
  };

  const useTemplate = () => {
    setText(companyTemplate);
    pendingCaret.current = companyTemplate.length;
    requestAnimationFrame(() => area.current?.focus());
  };

  // A media model chosen in the agent's model flyout becomes the composer's for its category.
  const chooseMediaModel = (key: string) => {
    const model = models.find((m) => m.key === key);
    if (!model) return;
    const category = categoryOf(model);
    if (category === "image") modeStore.setImageModel(key);
    else if (category === "video") modeStore.setVideoModel(key);
    else if (category === "music") modeStore.setMusicModel(key);
    else return;
    setMediaModels((current) => ({ ...current, [category]: key }));
  };

  // A click that lands on no control gives the text area focus.
  const onFrameClick = (event: React.MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    if (target?.closest("button, [role='menu'], [role='listbox'], input, textarea")) return;
    area.current?.focus();
  };

  const canSend = !disabled && (text.trim() !== "" || attachments.length > 0);
  const enabledCount = catalog.models.filter((m) => m.enabled).length;

  return (
    <div className="q-composer" onClick={onFrameClick}>
      {voice.notice && (
        <div className="q-composer-notice q-voice-notice" role="status">
          {voice.notice}
        </div>
      )}
      {[textOnlyNotice, modeNotice, company.notice].map(
        (notice, index) =>
          notice && (
            <div key={index} className="q-composer-notice" role="status">
              {notice}
            </div>
          ),
      )}
      <div
        className={`q-composer-frame${props.glow ? " chat-input-glow" : ""}`}
        data-focused={focused ? "true" : undefined}
      >
        {attachments.length > 0 && (
          <div className="q-composer-attachments">
            {attachments.map((image, index) => (
              <div key={index} className="q-composer-thumb">
                <img src={image.data} alt={image.name} />
                <button
                  type="button"
                  className="q-composer-thumb-remove"
                  title="移除图片"
                  aria-label="移除图片"
                  onClick={() => setAttachments((current) => current.filter((_, i) => i !== index))}
                >
                  <CloseIcon size={10} />
                </button>
              </div>
            ))}
          </div>
        )}
        {menus.mention && <MentionMenu onChoose={chooseMention} />}
        {menus.slash && <SlashMenu onChoose={chooseSlash} />}
        <div className="q-composer-input">
          <InputMirror ref={mirror} text={text} />
          <textarea
            ref={area}
            className="q-composer-textarea"
            rows={1}
            value={text}
            placeholder={placeholder}
            aria-label="输入消息"
            spellCheck={false}
            onChange={(event) => {
              const element = event.target;
              setText(element.value);
              setMenus(menusAt(element.value, element.selectionStart));
            }}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
                event.preventDefault();
                send();
              } else if (event.key === "Escape" && voice.state === "recording") {
                event.preventDefault();
                voice.cancel();
              } else if (event.key === "Escape" && (menus.mention || menus.slash)) {
                event.preventDefault();
                setMenus(kNoMenus);
              }
            }}
            onScroll={(event) => {
              if (mirror.current) mirror.current.scrollTop = event.currentTarget.scrollTop;
            }}
            onPaste={onPaste}
            onFocus={() => setFocused(true)}
            onBlur={() => setFocused(false)}
          />
        </div>
        <div className="q-composer-tools">
          <div className="q-composer-tools-left">
            <button
              type="button"
              className="q-composer-icon-button"
              title="添加上下文、技能"
              aria-label="添加上下文、技能"
              aria-haspopup="menu"
              aria-expanded={plusOpen}
              onClick={() => {
                setPlusOpen(!plusOpen);
                setToolMenu((open) => (open === "mode" ? null : open));
              }}
            >
              <PlusIcon size={16} />
            </button>
            {plusOpen && (
              <PlusMenu
                chatMode={mode.workspaceMode === "chat"}
                codeMode={mode.workspaceMode === "code"}
                takesImages={takesImages}
                skills={skills}
                spec={flags.spec}
                goal={flags.goal}
                onImages={chooseImages}
                onToken={addToken}
                onToggleFlag={toggleFlag}
                onClose={() => setPlusOpen(false)}
              />
            )}
            <ModeMenu
              mode={mode.workspaceMode}
              open={toolMenu === "mode"}
              onToggle={onModePill}
              onChoose={(next) => {
                modeStore.setMode(next);
                setToolMenu(null);
              }}
            />
            <ModeOptions
              mode={mode}
              flags={flags}
              openMenu={toolMenu}
              onToggleMenu={toggleToolMenu}
              onTeamPill={onTeamPill}
              onTeam={chooseTeam}
              onFlagOff={(which) => changeFlags({ ...flags, [which]: false })}
              onTemplate={useTemplate}
            />
          </div>
          <div className="q-composer-tools-right">
            {models.length === 0 ? (
              <ModelListPill catalog={catalog} enabledCount={enabledCount} currentModel={currentModel} />
            ) : (
              <AgentPicker
                models={models}
                mode={mode.workspaceMode}
                selected={{
                  chat: currentModel,
                  image: mediaModels.image,
                  video: mediaModels.video,
                  music: mediaModels.music,
                }}
                onSelect={chooseMediaModel}
              />
            )}
            {voice.enabled && <MicButton state={voice.state} onClick={voice.toggle} />}
            <SendButton streaming={streaming} canSend={canSend} onSend={() => send()} onStop={props.onStop} />
          </div>
        </div>
        <input
          ref={chooser}
          type="file"
          accept="image/*"
          multiple
          hidden
          onChange={(event) => void onChosen(event.currentTarget)}
        />
      </div>
    </div>
  );
}
