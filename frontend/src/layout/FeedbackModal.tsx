// The feedback dialog: a screenshot of the chat column taken as it opens, the user's description,
// and the choice to add device data and the open conversation; sent to the account server.
import { useEffect, useRef, useState } from "react";
import { kChatColumnId } from "../chat/view/cards/SelectionPopover";
import { CheckIcon, CloseIcon, FeedbackIcon } from "../controls/icons";
import { serverApi } from "../session/serverApi";
import "../chat/view/chatView.css";
import type { FeedbackData } from "./feedbackData";
import { useAppVersion } from "./useAppVersion";
import {
  browserFacts,
  conversationRecord,
  deviceRecord,
  feedbackTitle,
  kUntitledChat,
} from "./feedbackRecords";
import { IconButton } from "../controls/IconButton";
import { Modal, ModalFoot } from "../controls/Modal";
import { useDiscardGuard } from "../controls/useDiscardGuard";

export const kCaptureDelayMs = 200;
export const kEmptyFeedback = "请填写反馈内容";

// Draws the chat column (else the whole body) into a PNG data URL at 0.6 scale.
export async function capturePage(): Promise<string> {
  let target = document.getElementById(kChatColumnId);
  if (!target) {
    console.warn("FeedbackModal: #chat-main-column not found, falling back to body");
    target = document.body;
  }
  const { default: html2canvas } = await import("html2canvas");
  const canvas = await html2canvas(target, { backgroundColor: "#ffffff", scale: 0.6, useCORS: true });
  return canvas.toDataURL("image/png");
}

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === "string" ? error : "";

export interface FeedbackModalProps {
  open: boolean;
  onClose: () => void;
  // The open chat, its messages, the running turn and the diagnostics, read when needed.
  data: () => FeedbackData;
  // Reads the rest of the open chat, so the conversation sent is whole (a long chat shows only
  // its last rows at first).
  wholeConversation?: () => Promise<void>;
}

export function FeedbackModal({ open, onClose, data, wholeConversation }: FeedbackModalProps) {
  const [screenshot, setScreenshot] = useState<string | null>(null);
  const [capturing, setCapturing] = useState(false);
  const [content, setContent] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const [submitted, setSubmitted] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [includeDevice, setIncludeDevice] = useState(true);
  const [includeContext, setIncludeContext] = useState(true);
  const appVersion = useAppVersion();
  const capturedThisOpening = useRef(false);

  const close = () => {
    setScreenshot(null);
    setContent("");
    setSubmitted(false);
    setError(null);
    setIncludeDevice(true);
    setIncludeContext(true);
    onClose();
  };

  const capture = async () => {
    setCapturing(true);
    await new Promise((resolve) => setTimeout(resolve, kCaptureDelayMs));
    try {
      setScreenshot(await capturePage());
    } catch (failure) {
      console.error("截图失败:", failure);
    } finally {
      setCapturing(false);
    }
  };

  // One capture each time the dialog opens.
  useEffect(() => {
    if (!open) {
      capturedThisOpening.current = false;
      return;
    }
    if (capturedThisOpening.current) return;
    capturedThisOpening.current = true;
    void capture();
  }, [open]);

  // Escape asks first once a description is written; nothing closes the dialog while it sends.
  const guard = useDiscardGuard(content.trim() !== "" && !submitted, close);

  if (!open) return null;

  const submit = async () => {
    const description = content.trim();
    if (description === "") {
      setError(kEmptyFeedback);
      return;
    }
    setSubmitting(true);
    setError(null);
    const now = new Date();
    if (includeContext) await wholeConversation?.();
    const facts = data();
    try {
      await serverApi.submitFeedback(
        feedbackTitle(facts.chatTitle),
        description,
        "bug",
        undefined,
        screenshot ?? undefined,
        includeDevice ? deviceRecord(browserFacts(), facts.diagnostics, appVersion, now) : undefined,
        includeContext ? conversationRecord(facts.messages, facts.inProgress, now) : undefined,
      );
      setSubmitted(true);
    } catch (failure) {
      setError(messageOf(failure) || "提交失败，请重试");
    } finally {
      setSubmitting(false);
    }
  };

  const chatTitle = data().chatTitle;
  return (
    <Modal
      label="问题反馈"
      title="问题反馈"
      subtitle={chatTitle || kUntitledChat}
      icon={<FeedbackIcon size={16} />}
      className="q-feedback"
      onClose={close}
      onEscape={submitting ? null : guard.onEscape}
    >
      {submitted ? (
        <div className="q-feedback-done">
          <span className="q-feedback-done-mark">
            <CheckIcon size={22} />
          </span>
          <p className="q-feedback-done-title">感谢你的反馈！</p>
          <p className="q-feedback-done-line">我们会尽快处理你的问题</p>
          <button type="button" className="q-button-primary" onClick={close}>
            关闭
          </button>
        </div>
      ) : (
        <>
          <div className="q-modal-body">
            <div className="q-feedback-row">
              <span className="q-feedback-label">页面截图</span>
              {screenshot === null && !capturing && (
                <button type="button" className="q-text-button" onClick={() => void capture()}>
                  截图
                </button>
              )}
              {screenshot !== null && (
                <button type="button" className="q-text-button" onClick={() => setScreenshot(null)}>
                  删除截图
                </button>
              )}
            </div>
            <div className="q-feedback-shot">
              {screenshot !== null ? (
                <>
                  <img src={screenshot} alt="页面截图预览" />
                  <IconButton
                    className="q-feedback-shot-remove"
                    onClick={() => setScreenshot(null)}
                    label="删除截图"
                  >
                    <CloseIcon size={11} />
                  </IconButton>
                </>
              ) : (
                <p className="q-feedback-placeholder">
                  {capturing ? "正在截图..." : "点击上方「截图」获取当前页面"}
                </p>
              )}
            </div>
            <label className="q-feedback-label" htmlFor="q-feedback-content">
              反馈内容
            </label>
            <textarea
              id="q-feedback-content"
              className="q-feedback-text"
              value={content}
              placeholder="请描述你遇到的问题或建议..."
              readOnly={submitting}
              rows={5}
              onChange={(event) => setContent(event.target.value)}
            />
            <label className="q-feedback-check">
              <input
                type="checkbox"
                checked={includeDevice}
                onChange={(event) => setIncludeDevice(event.target.checked)}
              />
              附带设备信息（系统、屏幕分辨率等）
            </label>
            <label className="q-feedback-check">
              <input
                type="checkbox"
                checked={includeContext}
                onChange={(event) => setIncludeContext(event.target.checked)}
              />
              附带当前对话上下文
            </label>
            <p className="q-feedback-note">用户名与当前页面截图将一并提交；未勾选的信息不会上传。</p>
            {error !== null && (
              <p className="q-feedback-error" role="alert">
                {error}
              </p>
            )}
          </div>
          <ModalFoot
            onCancel={close}
            cancelDisabled={submitting}
            action={submitting ? "提交中..." : "提交反馈"}
            disabled={submitting || content.trim() === ""}
            onAction={() => void submit()}
          />
        </>
      )}
      {guard.question}
    </Modal>
  );
}
