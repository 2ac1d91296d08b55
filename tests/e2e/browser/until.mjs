// Waiting for a condition outside the page (a request the fake has seen, a file, a process, an
// answer of the back end): asked again until it holds, never a fixed pause.
const kTimeoutMs = 60_000;
const kIntervalMs = 50;

// Resolves to the first truthy value `check` (sync or async) answers; throws naming `what` when
// none came within `timeoutMs`.
export async function until(check, what, timeoutMs = kTimeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`not within ${timeoutMs} ms: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, kIntervalMs));
  }
}
