// The Markdown editor window's page: the back end's current target loaded as plain text, edited,
// previewed and saved back (`useMarkdownEditor`). Unsaved changes are guarded when the window
// closes and when another document is opened into the window.
import { ModalBox } from "../../controls/ModalBox";
import { CloseIcon, EditIcon, EyeIcon } from "../../controls/icons";
import { kDragRegionAttr } from "../../controls/dragRegions";
import { previewHtml } from "./previewHtml";
import { kConfirmTexts, type Confirm } from "./mdEditorRules";
import { useMarkdownEditor } from "./useMarkdownEditor";
import "./mdEditor.css";
import { IconButton } from "../../controls/IconButton";
import { Badge } from "../../controls/Badge";

export { kSavedFlashMs } from "./useMarkdownEditor";

export function MarkdownEditorPage() {
  const editor = useMarkdownEditor();
  const { target, text, dirty, saving, preview, savedFlash, error, confirm } = editor;

  return (
    <div className="q-window-page q-md-editor" data-page="md-editor">
      <header className="q-window-head" {...{ [kDragRegionAttr]: "deep" }}>
        <span className="q-ellipsis q-md-editor-title">{target?.title ?? "文档编辑"}</span>
        {dirty && <Badge tone="warning">未保存</Badge>}
        {savedFlash && <Badge tone="success">已保存</Badge>}
        <span className="q-md-editor-spacer" />
        <button
          type="button"
          className={
            "q-outline-button is-solid q-md-editor-button" + (preview ? " q-md-editor-button-on" : "")
          }
          aria-pressed={preview}
          onClick={() => editor.setPreview(!preview)}
        >
          {preview ? <EditIcon size={14} /> : <EyeIcon size={14} />}
          {preview ? "编辑" : "预览"}
        </button>
        <button
          type="button"
          className="q-outline-button is-solid q-md-editor-button q-md-editor-save"
          disabled={saving || !dirty}
          onClick={() => void editor.save()}
        >
          {saving ? "保存中…" : "保存"}
        </button>
        <IconButton
          className="q-icon-button is-large q-md-editor-close"
          onClick={editor.requestClose}
          label="关闭"
        >
          <CloseIcon size={16} />
        </IconButton>
      </header>
      {error !== "" && (
        <div className="q-md-editor-error" role="alert">
          {error}
        </div>
      )}
      <main className="q-md-editor-body">
        {preview ? (
          <div className="q-md-editor-preview" dangerouslySetInnerHTML={{ __html: previewHtml(text) }} />
        ) : (
          <textarea
            className="q-md-editor-text"
            spellCheck={false}
            value={text}
            aria-label="文档内容"
            onChange={(event) => editor.setText(event.target.value)}
          />
        )}
      </main>
      {confirm !== null && (
        <DiscardQuestion confirm={confirm} onCancel={editor.cancelConfirm} onDiscard={editor.discard} />
      )}
    </div>
  );
}

// The question before unsaved text is dropped; "取消", the dimmed background and Escape keep it.
function DiscardQuestion(props: { confirm: Confirm; onCancel: () => void; onDiscard: () => void }) {
  return (
    <ModalBox
      label={kConfirmTexts[props.confirm].title}
      className="q-md-editor-dialog"
      backdropClassName="q-md-editor-mask"
      onBackdrop={props.onCancel}
      onEscape={props.onCancel}
    >
      <p className="q-md-editor-dialog-title">{kConfirmTexts[props.confirm].title}</p>
      <p className="q-md-editor-dialog-note">未保存的修改将丢失。</p>
      <div className="q-md-editor-dialog-buttons">
        <button
          type="button"
          className="q-outline-button is-solid q-md-editor-button"
          data-autofocus=""
          onClick={props.onCancel}
        >
          取消
        </button>
        <button
          type="button"
          className="q-outline-button is-solid q-md-editor-button q-md-editor-danger"
          onClick={props.onDiscard}
        >
          {kConfirmTexts[props.confirm].action}
        </button>
      </div>
    </ModalBox>
  );
}
