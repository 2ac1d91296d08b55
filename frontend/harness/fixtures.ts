// A long conversation made up on the spot, the same every time: stored rows as the back end
// answers them, with text, Markdown, code, reasoning and tool calls.
import type { Message } from "../src/api/contract.gen";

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

// `count` stored rows of chat `chatId`, alternating question and answer.
export function conversationRows(chatId: string, count: number): Message[] {
  const random = generator(count);
  const rows: Message[] = [];
  for (let i = 0; i < count; i++) {
    const user = i % 2 === 0;
    const parts: unknown[] = [];
    if (user) {
      parts.push({ type: "text", text: `Question ${i}: ${sentence(random, 4 + Math.floor(random() * 20))}` });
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
