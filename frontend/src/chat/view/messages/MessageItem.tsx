// One message of the conversation: the user's bubble with its pictures, or the assistant's
// reasoning, tool steps and answer in the order they happened, with its action bar.
import { memo, useState } from "react";
import { CheckIcon, CopyIcon, DownloadIcon, MoreIcon, RefreshIcon } from "../../../controls/icons";
import { useEscape } from "../../../lib/useEscape";
import type { MessageImage, MessageSegment, ToolCallView } from "../../messages";
import { copyText } from "../clipboard";
import { MarkdownView, StreamingText } from "../markdown/MarkdownView";
import { downloadMedia } from "../media/downloadMedia";
import { MediaPreview } from "../media/MediaPreview";
import { noteRender } from "../renderProbe";
import { ReasoningBlock } from "../steps/ReasoningBlock";
import { ToolStepRow, ToolStepsGroup } from "../steps/ToolStepRow";
import { useTimedFlag } from "../useFlag";
import { UserMessageBubble } from "./UserMessageBubble";
import "../chatView.css";

export const kCopiedMs = 1200;

export interface MessageItemProps {
  id?: string;
  role: "user" | "assistant";
  content: string;
  reasoning?: string | undefined;
  toolCalls?: ToolCallView[] | undefined;
  segments?: MessageSegment[] | undefined;
  images?: MessageImage[] | undefined;
  streaming: boolean;
  onRegenerate?: () => void;
  onDelete?: (id: string) => void;
}

function Thumbnails({ images }: { images: MessageImage[] }) {
  const [preview, setPreview] = useState<string | null>(null);
  return (
    <div className="q-thumbs">
      {images.map((image, index) => (
        <div key={index} className="q-thumb">
          <button type="button" className="q-thumb-open" onClick={() => setPreview(image.data)}>
            <img src={image.data} alt={image.name} title={image.name} />
          </button>
          <button
            type="button"
            className="q-thumb-download"
            title="下载"
            onClick={() => void downloadMedia(image.data, "image", image.name)}
          >
            <DownloadIcon size={10} />
          </button>
        </div>
      ))}
      <MediaPreview url={preview} kind="image" onClose={() => setPreview(null)} />
    </div>
  );
}

function Segments({ segments }: { segments: MessageSegment[] }) {
  return segments.map((segment, index) => {
    if (segment.kind === "reasoning")
      return <ReasoningBlock key={index} content={segment.text} streaming={false} />;
    if (segment.kind === "text") return <MarkdownView key={index} content={segment.text} />;
    const call = segment.toolCall;
    return (
      <ToolStepRow
        key={index}
        toolName={call.name}
        args={call.arguments}
        result={call.result}
        errorText={call.errorText}
        status={call.status}
      />
    );
  });
}

function ActionBar({
  content,
  onRegenerate,
  onDelete,
}: {
  content: string;
  onRegenerate?: () => void;
  onDelete?: () => void;
}) {
  const [copied, showCopied] = useTimedFlag(kCopiedMs);
  const [menuOpen, setMenuOpen] = useState(false);
  useEscape(menuOpen, () => setMenuOpen(false));
  const copy = () => {
    void copyText(content);
    showCopied();
  };
  return (
    <div className="q-actions">
      <button type="button" className="q-icon-button q-action" title="复制内容" onClick={copy}>
        {copied ? <CheckIcon size={14} className="q-copied" /> : <CopyIcon size={14} />}
      </button>
      <button
        type="button"
        className="q-icon-button q-action"
        title="重新生成"
        onClick={() => onRegenerate?.()}
      >
        <RefreshIcon size={14} />
      </button>
      <div className="q-action-more">
        <button
          type="button"
          className="q-icon-button q-action"
          title="更多"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen(!menuOpen)}
        >
          <MoreIcon size={14} />
        </button>
        {menuOpen && (
          <>
            <div className="q-menu-backdrop" onClick={() => setMenuOpen(false)} />
            <div className="q-menu" role="menu">
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  copy();
                  setMenuOpen(false);
                }}
              >
                {copied ? "已复制" : "复制内容"}
              </button>
              <button
                type="button"
                role="menuitem"
                className="q-menu-danger"
                onClick={() => {
                  setMenuOpen(false);
                  onDelete?.();
                }}
              >
                删除本条消息
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

export const MessageItem = memo(function MessageItem(props: MessageItemProps) {
  const { id, role, content, reasoning, toolCalls, segments, images, streaming, onRegenerate, onDelete } =
    props;
  noteRender(id);
  if (role === "user") {
    return (
      <div className="q-message q-message-user">
        {images && images.length > 0 && <Thumbnails images={images} />}
        {content.trim() !== "" && <UserMessageBubble content={content} />}
      </div>
    );
  }
  return (
    <div className="q-message q-message-assistant">
      {segments && segments.length > 0 ? (
        <Segments segments={segments} />
      ) : (
        <>
          {reasoning && <ReasoningBlock content={reasoning} streaming={streaming} />}
          {toolCalls && toolCalls.length > 0 && <ToolStepsGroup toolCalls={toolCalls} />}
          {streaming ? <StreamingText text={content} done={false} /> : <MarkdownView content={content} />}
        </>
      )}
      {!streaming && (
        <ActionBar
          content={content}
          onRegenerate={onRegenerate}
          onDelete={id && onDelete ? () => onDelete(id) : undefined}
        />
      )}
    </div>
  );
});
