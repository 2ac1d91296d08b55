// A result document's Markdown text. Inline markup is built from escaped text only.
import { inlineMarkup, parseResultMarkdown, type MarkdownBlock } from "./resultMarkdown";

const Inline = ({ text, as: Tag = "span" }: { text: string; as?: "span" | "p" | "td" }) => (
  <Tag dangerouslySetInnerHTML={{ __html: inlineMarkup(text) }} />
);

function Block({ block }: { block: MarkdownBlock }) {
  switch (block.kind) {
    case "heading":
      // Levels 2 and 3 share one style.
      return block.level === 1 ? (
        <h2 className="q-result-md-h1">{block.text}</h2>
      ) : (
        <h3 className="q-result-md-h2">{block.text}</h3>
      );
    case "item":
      return (
        <div className="q-result-md-item">
          <span aria-hidden="true">•</span>
          <Inline text={block.text} />
        </div>
      );
    case "paragraph":
      return <Inline as="p" text={block.text} />;
    case "code":
      return <pre className="q-result-md-code">{block.text}</pre>;
    case "emptyTable":
      return <div className="q-result-empty">暂无数据</div>;
    case "table":
      return (
        <table className="q-result-md-table">
          <thead>
            <tr>
              {block.header.map((cell, i) => (
                <th key={i}>{cell}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {block.rows.map((row, r) => (
              <tr key={r}>
                {row.map((cell, c) => (
                  <Inline key={c} as="td" text={cell} />
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      );
  }
}

export function MarkdownSection({ content }: { content: string }) {
  return (
    <div className="q-result-md">
      {parseResultMarkdown(content).map((block, i) => (
        <Block key={i} block={block} />
      ))}
    </div>
  );
}
