// A host bridge for unit tests: records every invoke, answers from a script,
// and delivers events to the page's listeners.
import type { CommandArgs, QuenlowBridge } from "../../src/api/bridge";

export interface RecordedCall {
  cmd: string;
  args: CommandArgs;
}

type Answer = (args: CommandArgs) => unknown;

export class FakeBridge implements QuenlowBridge {
  readonly calls: RecordedCall[] = [];
  private readonly answers = new Map<string, Answer>();
  private readonly handlers = new Map<string, Set<(payload: unknown) => void>>();

  readonly deliverableFrameUrl = "https://deliverable.test/frame";

  constructor(public windowLabel: string = "main") {}

  // Scripts the answer of one command; a thrown error rejects the call with it.
  answer(cmd: string, answer: Answer): this {
    this.answers.set(cmd, answer);
    return this;
  }

  invoke(cmd: string, args: CommandArgs): Promise<unknown> {
    this.calls.push({ cmd, args });
    const answer = this.answers.get(cmd);
    if (!answer) return Promise.reject(`Command ${cmd} not found`);
    try {
      return Promise.resolve(answer(args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  listen(event: string, handler: (payload: unknown) => void): () => void {
    let set = this.handlers.get(event);
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
    }
    // Each subscription is its own entry, even for the same function.
    const entry = (payload: unknown) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
  }

  listenerCount(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }

  callsOf(cmd: string): CommandArgs[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }
}

export function installBridge(windowLabel = "main"): FakeBridge {
  const bridge = new FakeBridge(windowLabel);
  window.__QUENLOW__ = bridge;
  return bridge;
}
