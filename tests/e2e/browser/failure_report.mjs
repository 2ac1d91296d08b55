// What a failed end-to-end test leaves behind, printed with its failure so that a failure in CI
// reads from the output alone: what the fake account server received and answered, what the
// page asked the program, the page's console, the program's log tail, and the path of a
// screenshot of the page as it stood. The harnesses gather the pieces; this file registers the
// hooks and writes the report.
import { after, afterEach } from "node:test";

const kRequestsShown = 40;
const kKeptLines = 60;
const kHeadChars = 160;
const kLogLines = 60;
const kLogLineChars = 300;
const kPieceTimeoutMs = 10_000;

// A run that picks its tests by name passes over whole suites; those are no failed set-ups.
const kPicksTests = process.execArgv.some((flag) => /^--test-(name-pattern|only)/.test(flag));

// Registers hooks, in the suite where it is called, that call `explain(what)` once a test of the
// suite has failed, and after the suite when no test of it ran (its set-up failed). Called before
// the hooks that end the suite's world, so the world still stands when it is explained.
export function explainFailures(explain) {
  let ran = false;
  afterEach(async (context) => {
    ran = true;
    if (!context.passed) await explain(`the test "${context.name}"`);
  });
  after(async () => {
    if (!ran && !kPicksTests) await explain("the suite's set-up");
  });
}

// The time of day in UTC to the millisecond, as the program's log writes it.
export const timeOfDay = () => new Date().toISOString().slice(11, 23);

// Appends `line` to the lines a harness keeps for a report, dropping the oldest beyond kKeptLines.
export function keepLine(lines, line) {
  lines.push(line);
  if (lines.length > kKeptLines) lines.shift();
}

// A file name for the screenshot of what failed.
export const shotName = (prefix, what) =>
  `${prefix}-failure-${what.replace(/[^\p{L}\p{N}]+/gu, "-").replace(/^-|-$/g, "").slice(0, 80)}.png`;

// Saves a screenshot of the Playwright page `page` as `file`; answers its path, or why it could
// not.
export const pageShot = (page, file) =>
  gathered(async () => {
    await page.screenshot({ path: file, timeout: kPieceTimeoutMs });
    return file;
  });

// Answers what `gather` answers, or the text of why it could not (it failed, or took longer than
// kPieceTimeoutMs: a page or a fake that hangs must not hang the report).
export async function gathered(gather) {
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve(`(no answer within ${kPieceTimeoutMs} ms)`), kPieceTimeoutMs);
  });
  try {
    return await Promise.race([gather(), late]);
  } catch (error) {
    return `(could not be read: ${error?.message ?? error})`;
  } finally {
    clearTimeout(timer);
  }
}

// The first `chars` characters of a text on one line (a line end shown as ⏎), or "(empty)".
function head(text, chars = kHeadChars) {
  if (text === "") return "(empty)";
  const line = text.replace(/\r?\n/g, "⏎");
  return line.length > chars ? `${line.slice(0, chars)}…` : line;
}

// The last message of a chat-completion request body, which says which conversation it is.
function lastMessage(body) {
  let messages;
  try {
    messages = JSON.parse(body)?.messages;
  } catch {
    return null;
  }
  const last = Array.isArray(messages) ? messages.at(-1) : undefined;
  if (!last) return null;
  const parts = Array.isArray(last.content) ? last.content : [last.content];
  const texts = parts.map((part) => (typeof part === "string" ? part : (part?.text ?? `[${part?.type}]`)));
  const calls = (last.tool_calls ?? []).map((call) => `[calls ${call.function?.name}]`);
  return `last message: ${last.role} ${head([...texts, ...calls].join(" "), 80)}`;
}

function describeAnswer(answer, streamEnd) {
  if (!answer) return "→ (no answer chosen)";
  const held = answer.gate ? ` held on gate "${answer.gate}"` : "";
  const stream = streamEnd ? ` (stream ${streamEnd.how} after ${streamEnd.writes} writes)` : "";
  return `→ ${answer.status} ${head(answer.head)}${held}${stream}`;
}

// The fake's record (as /__fake/requests answers it) without its control requests, as lines.
export function describeRequests(record) {
  if (typeof record === "string") return [record];
  const requests = record.filter((request) => !request.path.startsWith("/__fake/"));
  const shown = requests.slice(-kRequestsShown);
  const lines = [];
  if (shown.length < requests.length) lines.push(`(the first ${requests.length - shown.length} left out)`);
  shown.forEach((request, i) => {
    const number = requests.length - shown.length + i + 1;
    const query = request.query ? `?${request.query}` : "";
    const message = lastMessage(request.body);
    lines.push(`${number}. ${request.method} ${request.path}${query} ${head(request.body)}`);
    if (message) lines.push(`     ${message}`);
    lines.push(`     ${describeAnswer(request.answer, request.stream_end)}`);
  });
  return lines;
}

// The last kLogLines lines of a log's `lines`, empty ones left out and each cut at kLogLineChars.
export const logTail = (lines) =>
  lines
    .filter((line) => line !== "")
    .slice(-kLogLines)
    .map((line) => (line.length > kLogLineChars ? `${line.slice(0, kLogLineChars)}…` : line));

// Writes the report on `what` (each section a title and its lines, or one text) to standard
// error, where the test runner's output shows it beside the failure.
export function printReport(what, sections) {
  const out = [`\n──── what ${what} left behind (at ${timeOfDay()} UTC) ────`];
  for (const [title, lines] of sections) {
    out.push(`${title}:`);
    const shown = typeof lines === "string" ? [lines] : lines;
    for (const line of shown.length > 0 ? shown : ["(none)"]) out.push(`  ${line}`);
  }
  out.push(`──── end of what ${what} left behind ────\n`);
  process.stderr.write(`${out.join("\n")}\n`);
}
