// The code canvas: HTML and script typed on the left run at once in the preview on the right,
// in a deliverable frame. Nothing is stored; leaving the page discards it.
import { useState } from "react";
import { DeliverableFrame } from "../../controls/DeliverableFrame";
import { ScratchHead } from "../ScratchHead";
import "./canvas.css";

export function CodeCanvasPage() {
  const [title, setTitle] = useState("未命名画布");
  const [code, setCode] = useState("");
  return (
    <div className="q-page q-canvas-page" data-page="canvas">
      {/* The preview follows every edit; "运行" has nothing left to do. */}
      <ScratchHead title={title} titleLabel="画布标题" onTitle={setTitle} action="运行" />
      <div className="q-canvas-panes">
        <section className="q-canvas-pane">
          <h2 className="q-canvas-label">HTML / JavaScript</h2>
          <textarea
            className="q-canvas-code"
            value={code}
            placeholder="在此输入 HTML/JS 代码…"
            spellCheck={false}
            aria-label="HTML / JavaScript"
            onChange={(event) => setCode(event.target.value)}
          />
        </section>
        <section className="q-canvas-pane">
          <h2 className="q-canvas-label">预览</h2>
          <DeliverableFrame className="q-canvas-preview" title="预览" html={code} />
        </section>
      </div>
    </div>
  );
}
