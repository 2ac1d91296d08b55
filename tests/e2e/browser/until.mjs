// Waiting for a condition outside the page (a request the fake has seen, a file, a process, an
// answer of the back end): asked again until it holds, never a fixed pause.
// How long a wait for an event may take before the test fails: long, as a busy machine with two
// cores can take many seconds for a step of the program or the page.
export const kWaitMs = 60_000;
const kIntervalMs = 50;

// Resolves to the first truthy value `check` (sync or async) answers; throws naming `what` when
// none came within `timeoutMs`.
export async function until(check, what, timeoutMs = kWaitMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`not within ${timeoutMs} ms: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, kIntervalMs));
  }
}
