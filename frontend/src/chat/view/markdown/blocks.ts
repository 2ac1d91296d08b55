// The line-based Markdown dialect of the chat: a text becomes a list of blocks, one pass over its
// lines. `BlockParser` gives the same blocks as `parseBlocks` but, while a reply streams and its
// text only grows, parses only the lines that arrived since the last call; the blocks of lines
// already complete are the same objects as before, so their views need not render again.
//
// Ordered items are numbered by their list, not by the number written: each list counts from 1.
// A list runs over blank lines and indented lines (an item's own continuation); any other line
// ends it.

export type BlockType = "h1" | "h2" | "h3" | "p" | "li" | "oli" | "br" | "code" | "image" | "video" | "audio";

export interface Block {
  type: BlockType;
  // The line's text after its marker; the code for code blocks; empty for spacers and media.
  content: string;
  lang?: string;
  url?: string;
  caption?: string;
  // An ordered item's place in its list, from 1.
  number?: number;
}

export interface MediaLine {
  type: "image" | "video" | "audio";
  url: string;
  caption: string;
}

const kImageExtensions = ["png", "jpg", "jpeg", "webp", "gif"];
const kVideoExtensions = ["mp4", "webm", "mov", "m4v"];
const kAudioExtensions = ["mp3", "wav", "m4a", "ogg", "flac", "aac"];

const kUrl = String.raw`https?:\/\/[^\s)]+`;
const kImageLink = new RegExp(String.raw`^!\[([^\]]*)\]\((${kUrl})\)$`);
const kLink = new RegExp(String.raw`^\[([^\]]*)\]\((${kUrl})\)$`);
const kBareUrl = /^https?:\/\/\S+$/;

// The lower-cased extension of a URL's path (query and fragment removed), or "".
export function urlExtension(url: string): string {
  const path = url.replace(/#.*$/s, "").replace(/\?.*$/s, "");
  const last = path.slice(path.lastIndexOf("/") + 1);
  const dot = last.lastIndexOf(".");
  return dot < 0 ? "" : last.slice(dot + 1).toLowerCase();
}

function playable(url: string, caption: string): MediaLine | null {
  const ext = urlExtension(url);
  if (kVideoExtensions.includes(ext)) return { type: "video", url, caption };
  if (kAudioExtensions.includes(ext)) return { type: "audio", url, caption };
  return null;
}

// A trimmed line that is one image, video or audio link, or null.
export function detectMediaLine(line: string): MediaLine | null {
  const image = kImageLink.exec(line);
  if (image) return { type: "image", url: image[2]!, caption: image[1]! };
  if (kBareUrl.test(line)) {
    if (kImageExtensions.includes(urlExtension(line))) return { type: "image", url: line, caption: "" };
    return playable(line, "");
  }
  const link = kLink.exec(line);
  return link ? playable(link[2]!, link[1]!) : null;
}

const kOrderedItem = /^\d+\.\s/;

// The block of one line outside code.
function lineBlock(line: string): Block {
  const media = detectMediaLine(line.trim());
  if (media) return { type: media.type, content: "", url: media.url, caption: media.caption };
  if (line.startsWith("# ")) return { type: "h1", content: line.slice(2) };
  if (line.startsWith("## ")) return { type: "h2", content: line.slice(3) };
  if (line.startsWith("### ")) return { type: "h3", content: line.slice(4) };
  if (line.startsWith("- ") || line.startsWith("* ")) return { type: "li", content: line.slice(2) };
  const ordered = kOrderedItem.exec(line);
  if (ordered) return { type: "oli", content: line.slice(ordered[0].length) };
  if (line.trim() === "") return { type: "br", content: "" };
  return { type: "p", content: line };
}

const codeBlock = (buffer: string, lang: string): Block => ({
  type: "code",
  content: buffer.trimEnd(),
  lang,
});

// Where the parser stands between lines.
interface LineState {
  inCode: boolean;
  buffer: string;
  lang: string;
  // Ordered items so far in the list that is open, 0 outside a list.
  listed: number;
}

const kFreshState: LineState = Object.freeze({ inCode: false, buffer: "", lang: "", listed: 0 });

// The line's block, an ordered item numbered within its list.
function listedBlock(state: LineState, line: string): Block {
  const block = lineBlock(line);
  if (block.type === "oli") {
    state.listed += 1;
    block.number = state.listed;
  } else if (block.type !== "br" && !/^\s/.test(line)) {
    state.listed = 0;
  }
  return block;
}

// Feeds one line; answers the block it completes, if any.
function feedLine(state: LineState, line: string): Block | null {
  if (line.startsWith("```")) {
    if (state.inCode) {
      const block = codeBlock(state.buffer, state.lang);
      state.inCode = false;
      state.buffer = "";
      state.lang = "";
      return block;
    }
    state.listed = 0;
    state.inCode = true;
    state.lang = line.slice(3).trim();
    return null;
  }
  if (state.inCode) {
    state.buffer += `${line}\n`;
    return null;
  }
  return listedBlock(state, line);
}

export function parseBlocks(text: string): Block[] {
  return new BlockParser().update(text);
}

export class BlockParser {
  private text = "";
  // Offset of the first line not yet complete (just after the last "\n" fed).
  private fed = 0;
  private readonly complete: Block[] = [];
  private state: LineState = { ...kFreshState };
  private last: Block[] = [];

  // The blocks of `text`. Text that extends the previous one is parsed from where that ended.
  update(text: string): Block[] {
    if (text === this.text && this.fed > 0) return this.last;
    if (!text.startsWith(this.text) || text.length < this.text.length) this.restart();
    this.text = text;
    for (let end = text.indexOf("\n", this.fed); end >= 0; end = text.indexOf("\n", this.fed)) {
      const block = feedLine(this.state, text.slice(this.fed, end));
      if (block) this.complete.push(block);
      this.fed = end + 1;
    }
    // The last line, which may still grow, on a copy of the state.
    const tail = { ...this.state };
    const blocks = [...this.complete];
    const block = feedLine(tail, text.slice(this.fed));
    if (block) blocks.push(block);
    if (tail.inCode) blocks.push(codeBlock(tail.buffer, tail.lang));
    this.last = blocks;
    return blocks;
  }

  private restart(): void {
    this.text = "";
    this.fed = 0;
    this.complete.length = 0;
    this.state = { ...kFreshState };
  }
}
