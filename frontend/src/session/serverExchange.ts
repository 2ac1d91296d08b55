// One request to the account server and the reading of its answer, bounded in time: a server
// that accepts the connection and never answers fails the request instead of leaving the page
// waiting.
export const kServerTimeoutText = "连接账号服务器超时，请稍后重试";

// How long an exchange may take, in milliseconds: requests in general, the device sign-in of a
// return link, and uploads. Tests shorten them.
export const serverTimeouts = {
  requestMs: 30_000,
  signInMs: 15_000,
  uploadMs: 120_000,
};

// Sends the request and reads the answer with `read`, both within `timeoutMs`. Past it the
// request is aborted and the exchange fails with kServerTimeoutText; any other failure
// propagates unchanged.
export async function serverExchange<T>(
  url: string,
  init: RequestInit,
  read: (response: Response) => Promise<T>,
  timeoutMs: number = serverTimeouts.requestMs,
): Promise<T> {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, timeoutMs);
  try {
    const response = await fetch(url, { ...init, signal: controller.signal });
    const answer = await read(response);
    // `read` may have swallowed the abort of a body that never came.
    if (timedOut) throw new Error(kServerTimeoutText);
    return answer;
  } catch (error) {
    if (timedOut) throw new Error(kServerTimeoutText);
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

export function isServerTimeout(error: unknown): boolean {
  return error instanceof Error && error.message === kServerTimeoutText;
}
