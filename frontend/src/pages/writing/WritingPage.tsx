// The writing page: a rich-text editing area with a small toolbar, exported as one HTML file
// where the system's save dialog says. Nothing else is stored; leaving the page discards it.
import { Fragment, useRef, useState } from "react";
import { ScratchHead } from "../ScratchHead";
import { useNotice } from "../../controls/useNotice";
import { NoticePill } from "../../controls/NoticePill";
import { useWritingExport } from "./useWritingExport";
import "../canvas/canvas.css";
import "./writing.css";

interface ToolButton {
  label: string;
  command: string;
  value?: string;
  separatorAfter?: boolean;
}

const kNoticeMs = 2200;

const kToolbar: readonly ToolButton[] = [
  { label: "B", command: "bold" },
  { label: "I", command: "italic" },
  { label: "U", command: "underline", separatorAfter: true },
  { label: "H1", command: "formatBlock", value: "h1" },
  { label: "H2", command: "formatBlock", value: "h2" },
  { label: "H3", command: "formatBlock", value: "h3", separatorAfter: true },
  { label: "• 列表", command: "insertUnorderedList" },
  { label: "1. 列表", command: "insertOrderedList" },
];

export function WritingPage() {
  const [title, setTitle] = useState("未命名文档");
  const editor = useRef<HTMLDivElement>(null);
  const [notice, notify] = useNotice(kNoticeMs);

  const apply = (button: ToolButton) => {
    document.execCommand(button.command, false, button.value);
    editor.current?.focus();
  };
  const exportDocument = useWritingExport(notify);

  return (
    <div className="q-page q-writing-page" data-page="writing">
      <ScratchHead
        title={title}
        titleLabel="文档标题"
        onTitle={setTitle}
        action="导出 HTML"
        onAction={() => void exportDocument(title, editor.current)}
      />
      <div className="q-writing-toolbar" role="toolbar" aria-label="格式">
        {kToolbar.map((button) => (
          <Fragment key={button.label}>
            <button
              type="button"
              className="q-writing-tool"
              // The editing area keeps its selection while the button is pressed.
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => apply(button)}
            >
              {button.label}
            </button>
            {button.separatorAfter && <span className="q-writing-separator" aria-hidden="true" />}
          </Fragment>
        ))}
      </div>
      <div
        ref={editor}
        className="q-writing-editor"
        contentEditable
        suppressContentEditableWarning
        role="textbox"
        aria-multiline="true"
        aria-label="正文"
      />
      <NoticePill text={notice} />
    </div>
  );
}
