// A scripted account server on loopback. Each route answers from a handler that
// sees the recorded request; handlers may wait, so tests can hold answers back.
import http from "node:http";
import type { AddressInfo } from "node:net";

export interface RecordedRequest {
  method: string;
  path: string;
  headers: http.IncomingHttpHeaders;
  body: string;
}

export interface Reply {
  status?: number;
  // An object is sent as JSON; a string as it is.
  body?: unknown;
  contentType?: string;
  // Drop the connection without answering.
  hangUp?: boolean;
  // Send the status and headers, then never the body.
  headersOnly?: boolean;
}

type Handler = (req: RecordedRequest) => Reply | Promise<Reply>;

export class FakeAccountServer {
  readonly requests: RecordedRequest[] = [];
  private readonly routes = new Map<string, Handler>();
  private server: http.Server | null = null;
  baseUrl = "";

  on(method: string, path: string, handler: Handler): this {
    this.routes.set(`${method} ${path}`, handler);
    return this;
  }

  requestsTo(path: string): RecordedRequest[] {
    return this.requests.filter((r) => r.path === path);
  }

  async start(): Promise<string> {
    this.server = http.createServer((req, res) => {
      let body = "";
      req.setEncoding("utf8");
      req.on("data", (chunk: string) => (body += chunk));
      req.on("end", () => {
        const recorded: RecordedRequest = {
          method: req.method ?? "",
          path: req.url ?? "",
          headers: req.headers,
          body,
        };
        this.requests.push(recorded);
        const handler = this.routes.get(`${recorded.method} ${recorded.path}`);
        Promise.resolve(
          handler ? handler(recorded) : { status: 404, body: "no such route", contentType: "text/plain" },
        )
          .then((reply) => this.send(res, reply))
          .catch(() => this.send(res, { status: 500, body: "handler failed", contentType: "text/plain" }));
      });
    });
    await new Promise<void>((resolve) => this.server!.listen(0, "127.0.0.1", resolve));
    const { port } = this.server.address() as AddressInfo;
    this.baseUrl = `http://127.0.0.1:${port}`;
    return this.baseUrl;
  }

  async stop(): Promise<void> {
    const server = this.server;
    this.server = null;
    if (!server) return;
    server.closeAllConnections();
    await new Promise<void>((resolve) => server.close(() => resolve()));
  }

  private send(res: http.ServerResponse, reply: Reply): void {
    if (reply.hangUp) {
      res.socket?.destroy();
      return;
    }
    if (reply.headersOnly) {
      res.writeHead(reply.status ?? 200, { "Content-Type": "application/json" });
      res.flushHeaders();
      return;
    }
    const isText = typeof reply.body === "string";
    const text = reply.body === undefined ? "" : isText ? (reply.body as string) : JSON.stringify(reply.body);
    res.writeHead(reply.status ?? 200, {
      "Content-Type": reply.contentType ?? (isText ? "text/plain" : "application/json"),
    });
    res.end(text);
  }
}

export const ok = (data: unknown): Reply => ({ body: { success: true, data } });

// A handler that accepts the request and never answers it.
export const never = (): Promise<Reply> => new Promise<Reply>(() => {});
