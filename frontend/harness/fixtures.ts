// A long conversation made up on the spot, the same every time: stored rows as the back end
// answers them, with text, Markdown, code, reasoning and tool calls. "short" rows are a few lines
// each; "real" rows are sized like an agent's answers (about 800 to 4 000 pixels each).
import type { Message } from "../src/api/contract.gen";

export type RowSize = "short" | "real";

const kWords =
  "agent tool stream folder answer model context window token plan step result search file code test build".split(
    " ",
  );

// A small deterministic generator (mulberry32).
function generator(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function sentence(random: () => number, words: number): string {
  return Array.from({ length: words }, () => kWords[Math.floor(random() * kWords.length)]).join(" ");
}

function answer(random: () => number, index: number): string {
  const lines = [`## Answer ${index}`, sentence(random, 12 + Math.floor(random() * 30))];
  if (index % 3 === 0)
    lines.push("", `- **${sentence(random, 2)}** ${sentence(random, 6)}`, `- ${sentence(random, 8)}`);
  if (index % 5 === 0) {
    const code = Array.from(
      { length: 3 + (index % 17) },
      (_, i) => `const v${i} = "${sentence(random, 3)}";`,
    );
    lines.push("```ts", ...code, "```");
  }
  if (index % 7 === 0)
    lines.push(
      `1. ${sentence(random, 5)}`,
      `2. \`${sentence(random, 2)}\` [link](https://example.test/${index})`,
    );
  lines.push(`Closing line of message ${index}.`);
  return lines.join("\n");
}

const kHanWords =
  "智能体 工具 文件 目录 模型 上下文 窗口 计划 步骤 结果 搜索 代码 测试 构建 分区 基准 索引 数据库 查询 性能 缓存 接口 配置 日志".split(
    " ",
  );

function hanSentence(random: () => number, words: number): string {
  return `${Array.from({ length: words }, () => kHanWords[Math.floor(random() * kHanWords.length)]).join("")}。`;
}

// An answer as an agent writes one: sections of paragraphs, lists and code.
function realAnswer(random: () => number, index: number): string {
  const lines = [`## 第 ${index} 个回答`];
  const sections = 2 + Math.floor(random() * 5);
  for (let s = 0; s < sections; s++) {
    lines.push(`### 小节 ${s + 1}`, hanSentence(random, 30 + Math.floor(random() * 60)), "");
    const kind = Math.floor(random() * 3);
    if (kind === 0)
      for (let k = 0; k < 4; k++) lines.push(`- ${hanSentence(random, 8 + Math.floor(random() * 20))}`);
    if (kind === 1)
      for (let k = 0; k < 4; k++)
        lines.push(`${k + 1}. ${hanSentence(random, 8 + Math.floor(random() * 20))}`);
    if (kind === 2) {
      const code = Array.from(
        { length: 4 + Math.floor(random() * 20) },
        (_, i) => `let v${i} = "${sentence(random, 4)}";`,
      );
      lines.push("```ts", ...code, "```");
    }
    lines.push("", hanSentence(random, 20 + Math.floor(random() * 50)), "");
  }
  lines.push(`Closing line of message ${index}.`);
  return lines.join("\n");
}

function realParts(random: () => number, index: number): unknown[] {
  const parts: unknown[] = [];
  if (index % 4 === 1) parts.push({ type: "reasoning", reasoning: hanSentence(random, 40) });
  const steps = Math.floor(random() * 4);
  for (let k = 0; k < steps; k++) {
    parts.push({
      type: "tool_use",
      tool_call_id: `call-${index}-${k}`,
      name: k % 2 === 0 ? "Read" : "Grep",
      arguments: JSON.stringify({ file_path: `/work/src/part_${index}_${k}.ts`, pattern: "TODO" }),
      result: "a\nb",
      error: false,
    });
  }
  parts.push({ type: "text", text: realAnswer(random, index) });
  return parts;
}

// `count` stored rows of chat `chatId`, alternating question and answer.
export function conversationRows(chatId: string, count: number, size: RowSize = "short"): Message[] {
  const random = generator(count);
  const rows: Message[] = [];
  for (let i = 0; i < count; i++) {
    const user = i % 2 === 0;
    let parts: unknown[] = [];
    if (user) {
      const words = size === "real" ? 8 + Math.floor(random() * 40) : 4 + Math.floor(random() * 20);
      parts.push({ type: "text", text: `Question ${i}: ${sentence(random, words)}` });
    } else if (size === "real") {
      parts = realParts(random, i);
    } else {
      if (i % 4 === 1) parts.push({ type: "reasoning", reasoning: sentence(random, 20) });
      if (i % 6 === 1) {
        parts.push({
          type: "tool_use",
          tool_call_id: `call-${i}`,
          name: "Bash",
          arguments: JSON.stringify({ command: `ls -la /tmp/${i}` }),
          result: "a\nb\nc",
          error: false,
        });
      }
      parts.push({ type: "text", text: answer(random, i) });
    }
    rows.push({
      id: i + 1,
      message_id: `msg-${i}`,
      chat_id: chatId,
      sub_chat_id: null,
      sequence: i,
      role: user ? "user" : "assistant",
      parts: JSON.stringify(parts),
      metadata: null,
      searchable_text: null,
      created_at: "2026-03-01 08:15:00",
      updated_at: "2026-03-01 08:15:00",
    });
  }
  return rows;
}

// A streamed reply cut into `count` pieces: Markdown with headings, lists and code.
export function replyPieces(count: number): string[] {
  const random = generator(7);
  const pieces: string[] = [];
  for (let i = 0; i < count; i++) {
    if (i % 400 === 0) pieces.push(`\n\n### Part ${i / 400}\n`);
    else if (i % 250 === 0) pieces.push("\n```js\nconsole.log(1);\n```\n");
    else if (i % 40 === 0) pieces.push("\n- ");
    else pieces.push(`${kWords[Math.floor(random() * kWords.length)]} `);
  }
  return pieces;
}
