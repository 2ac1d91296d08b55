// The chat's formatted text: blocks top to bottom. While a text grows (a streaming reply), only
// its new lines are parsed and only the blocks that changed render again.
import { memo, useRef } from "react";
import { MediaBlock } from "../media/MediaBlock";
import { BlockParser, type Block } from "./blocks";
import { CodeBlock } from "./CodeBlock";
import { renderInline } from "./inline";
import "../chatView.css";

const BlockView = memo(function BlockView({ block }: { block: Block }) {
  switch (block.type) {
    case "br":
      return <div className="q-md-br" />;
    case "code":
      return <CodeBlock content={block.content} lang={block.lang ?? ""} />;
    case "image":
    case "video":
    case "audio":
      return <MediaBlock type={block.type} url={block.url ?? ""} caption={block.caption ?? ""} />;
    case "li":
    case "oli":
      return (
        <li
          className={`q-md-${block.type}`}
          value={block.number}
          dangerouslySetInnerHTML={{ __html: renderInline(block.content) }}
        />
      );
    default: {
      const Tag = block.type === "p" ? "p" : block.type;
      return (
        <Tag
          className={`q-md-${block.type}`}
          dangerouslySetInnerHTML={{ __html: renderInline(block.content) }}
        />
      );
    }
  }
});

export const MarkdownView = memo(function MarkdownView({ content }: { content: string }) {
  const parser = useRef<BlockParser | null>(null);
  parser.current ??= new BlockParser();
  const blocks = parser.current.update(content);
  return (
    <div className="q-md">
      {blocks.map((block, index) => (
        <BlockView key={index} block={block} />
      ))}
    </div>
  );
});

// A reply's text while it streams, followed by a blinking cursor until it is done.
export const StreamingText = memo(function StreamingText({ text, done }: { text: string; done: boolean }) {
  return (
    <div className="q-streaming-text">
      <MarkdownView content={text} />
      {!done && <span className="q-cursor" aria-hidden="true" />}
    </div>
  );
});
