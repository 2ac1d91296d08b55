// One fenced code block: language, line count and copy in its header; long blocks start folded.
import { memo, useState } from "react";
import { ChevronDownIcon, CopyIcon, CheckIcon } from "../../../controls/icons";
import { copyText } from "../clipboard";
import { useTimedFlag } from "../useFlag";

// Blocks of more lines than this start folded (12 lines fit in the folded height).
export const kFoldLines = 12;
export const kCopiedMs = 1500;

export function codeLineCount(content: string): number {
  return content.split("\n").length;
}

export const CodeBlock = memo(function CodeBlock({ content, lang }: { content: string; lang: string }) {
  const lines = codeLineCount(content);
  const foldable = lines > kFoldLines;
  const [unfolded, setUnfolded] = useState(false);
  const [copied, showCopied] = useTimedFlag(kCopiedMs);
  const copy = () => {
    void copyText(content);
    showCopied();
  };
  const folded = foldable && !unfolded;
  return (
    <div className="q-code" data-folded={folded ? "true" : undefined}>
      <div className="q-code-head">
        <span className="q-code-lang">{lang || "text"}</span>
        <span className="q-code-lines">{`${lines} 行`}</span>
        <span className="q-code-spacer" />
        {foldable && (
          <button
            type="button"
            className="q-code-toggle"
            title={folded ? "展开全部代码" : "收起代码"}
            onClick={() => setUnfolded(!unfolded)}
          >
            {folded ? "展开" : "收起"}
            <ChevronDownIcon size={12} className="q-chevron" data-turned={folded ? undefined : "half"} />
          </button>
        )}
        <button type="button" className="q-code-copy" onClick={copy}>
          {copied ? <CheckIcon size={12} /> : <CopyIcon size={12} />}
          {copied ? "已复制" : "复制"}
        </button>
      </div>
      <div className="q-code-body" data-unfolded={foldable && unfolded ? "true" : undefined}>
        <pre>{content}</pre>
        {folded && (
          <div className="q-code-fade">
            <button type="button" className="q-code-pill" onClick={() => setUnfolded(true)}>
              {`展开 ${lines} 行代码`}
            </button>
          </div>
        )}
      </div>
    </div>
  );
});
