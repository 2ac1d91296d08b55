// A slow story that the end-to-end tests stop in the middle, and what the stop must leave: the
// account server's stream closed within a second of the click, the stored row exactly the pieces
// streamed until then with the interruption mark, and the page showing exactly that row. Shared by
// the browser and the real-window suites.
import assert from "node:assert/strict";

import { finish, inference, sse, text, userTurn } from "./account_script.mjs";

export const kStoryQuestion = "讲一个很长很长的故事";
export const kStoryPieces = Array.from({ length: 300 }, (_, i) => `第${i + 1}段。`);
export const kInterruptedMark = "\n\n[Interrupted]";
export const kStopWithinMs = 1000;

// The story's route: three hundred pieces a tenth of a second apart, half a minute unless stopped.
export const storyRoute = () =>
  inference([userTurn(kStoryQuestion)], sse([...kStoryPieces.map((piece) => text(piece)), finish()], 100));

// The number of the story's pieces that `shown` holds from the start (whitespace aside).
export function piecesShown(shown) {
  const compact = shown.replace(/\s+/g, "");
  let count = 0;
  let prefix = "";
  for (const piece of kStoryPieces) {
    if (!compact.startsWith(prefix + piece)) break;
    prefix += piece;
    count += 1;
  }
  return count;
}

// The text of the last answer among a chat's stored rows (get_chat_messages), null when the last
// row is not an answer.
export function lastAnswer(rows) {
  const last = rows.at(-1);
  if (!last || last.role !== "assistant") return null;
  const part = JSON.parse(last.parts).find((p) => p.type === "text");
  return part ? part.text : "";
}

// What the page shows of its last answer: the text of its formatted blocks.
export const kLastAnswerText = `
  const answers = [...document.querySelectorAll(".q-message-assistant:not(.q-live-reply)")];
  const last = answers.at(-1);
  return last ? [...last.querySelectorAll(".q-md")].map((block) => block.textContent).join("") : null;`;

// What the live reply shows.
export const kLiveText = `return document.querySelector(".q-live-reply .q-streaming-text")?.textContent ?? "";`;

// The story's request as the fake recorded it.
export const isStoryRequest = (request) =>
  request.path === "/api/inference/chat" &&
  request.body.includes(userTurn(kStoryQuestion)) &&
  request.body.includes('"tools":');

// Checks what a stop clicked at `clickedAt` (milliseconds since the epoch) left: `request` is the
// fake's record of the story's request, `stored` the text of the stored answer row, `shown` the
// text the page shows for that answer once the run has ended, `seen` the pieces the page had
// shown when the user clicked. Answers how late the stream was closed and what the row kept.
export function checkStop({ request, clickedAt, stored, shown, seen }) {
  const end = request.stream_end;
  assert.equal(end?.how, "closed", `the story's stream ended ${JSON.stringify(end)}`);
  const late = end.at_ms - clickedAt;
  assert.ok(late <= kStopWithinMs, `the account server's stream was closed ${late} ms after the click`);
  assert.ok(stored.endsWith(kInterruptedMark), `the stored row ends ${JSON.stringify(stored.slice(-30))}`);
  const kept = piecesShown(stored);
  assert.equal(
    stored,
    kStoryPieces.slice(0, kept).join("") + kInterruptedMark,
    "the stored row is whole pieces and the mark",
  );
  assert.ok(kept >= seen, `the row keeps ${kept} pieces, the page had shown ${seen}`);
  // Every write but the one that found the connection gone (and [DONE]) is a piece.
  assert.ok(kept <= end.writes, `the row keeps ${kept} pieces, the fake sent ${end.writes} writes`);
  assert.equal(shown.replace(/\s+/g, ""), stored.replace(/\s+/g, ""), "the page shows the stored row");
  return `the stream was closed ${late} ms after the click; the row keeps ${kept} pieces, ${seen} were shown`;
}
