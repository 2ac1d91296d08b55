// The child processes a test starts, each ended by its process id: standard input closed, then
// SIGKILL after a grace period; every one still running is killed when node exits or is
// signalled, so none outlives the tests.
import { spawn } from "node:child_process";
import { kWaitMs } from "./until.mjs";

const kStopGraceMs = 5_000;

const children = new Set();

function killAll() {
  for (const child of children) {
    try {
      process.kill(child.pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
}
process.on("exit", killAll);
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, () => {
    killAll();
    process.exit(128 + { SIGHUP: 1, SIGINT: 2, SIGTERM: 15 }[signal]);
  });
}

// A child process with its output and error output kept as text.
export class Child {
  constructor(program, args, env) {
    this.output = "";
    this.errors = "";
    this.process = spawn(program, args, { env: { ...process.env, ...env }, stdio: ["pipe", "pipe", "pipe"] });
    children.add(this.process);
    this.exited = new Promise((resolve) => {
      this.process.on("exit", (code, signal) => {
        children.delete(this.process);
        resolve(code ?? 128 + (signal === "SIGKILL" ? 9 : 15));
      });
    });
    // What waitFor waits on: the next output, error output or end.
    this.changed = new EventTarget();
    const changed = () => this.changed.dispatchEvent(new Event("change"));
    this.process.stdout.setEncoding("utf8").on("data", (text) => {
      this.output += text;
      changed();
    });
    this.process.stderr.setEncoding("utf8").on("data", (text) => {
      this.errors += text;
      changed();
    });
    this.process.on("error", (error) => (this.errors += `spawn failed: ${error.message}\n`));
    // Set once the process has ended and its output is read to the end.
    this.closed = false;
    this.process.on("close", () => {
      this.closed = true;
      changed();
    });
  }

  // Resolves to the first match of `pattern` in the stream `which` ("output" or "errors"); fails
  // once the child has ended without it.
  async waitFor(which, pattern, timeoutMs = kWaitMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const ended = this.closed;
      const match = pattern.exec(this[which]);
      if (match) return match;
      if (ended || Date.now() > deadline) {
        const why = ended ? "before it ended" : `within ${timeoutMs} ms`;
        throw new Error(`no ${pattern} ${why}; output:\n${this.output}\nerrors:\n${this.errors}`);
      }
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, deadline + 1 - Date.now());
        this.changed.addEventListener(
          "change",
          () => {
            clearTimeout(timer);
            resolve();
          },
          { once: true },
        );
      });
    }
  }

  // Ends the child: its standard input first, then SIGKILL by its id after a grace period.
  async stop() {
    if (!children.has(this.process)) return this.exited;
    this.process.stdin.end();
    const timer = setTimeout(() => this.kill("SIGKILL"), kStopGraceMs);
    const code = await this.exited;
    clearTimeout(timer);
    return code;
  }

  // Sends `signal` to the child by its id, unless it has ended.
  kill(signal) {
    try {
      process.kill(this.process.pid, signal);
    } catch {
      // already gone
    }
  }
}
