// A fake of a client object (the command client `api`, `workflowApi`, `serverApi`, a hook's host
// calls, …) for hook tests: every method of the real client, however deep, is replaced by a mock
// of its own type that rejects with "<path> not scripted" until the test gives it an answer. The
// calls of all its methods read back in the order they were made; several clients given as one
// object (`fakeClient({ api, serverApi })`) share that order. The config's restoreMocks puts the
// real methods back after each test.
import { vi, type MockInstance } from "vitest";

type Method = (...args: never[]) => unknown;

// The client with each method typed as its mock.
export type Faked<T> = {
  [K in keyof T]: T[K] extends Method ? MockInstance<T[K]> & T[K] : Faked<T[K]>;
};

// One call: the method's path ("mcp.install") and its arguments.
export type Call = [path: string, ...args: unknown[]];

export interface FakeClient<T> {
  client: Faked<T>;
  // Every call of the client's methods, in order.
  calls(): Call[];
}

export function fakeClient<T extends object>(real: T): FakeClient<T> {
  const spies: [string, MockInstance<Method>][] = [];
  const replace = (target: Record<string, unknown>, prefix: string) => {
    for (const [key, value] of Object.entries(target)) {
      const path = prefix + key;
      if (typeof value === "function") {
        const spy = vi.spyOn(target as Record<string, Method>, key);
        spy.mockImplementation(() => Promise.reject(`${path} not scripted`));
        spies.push([path, spy]);
      } else if (value !== null && typeof value === "object") {
        replace(value as Record<string, unknown>, `${path}.`);
      }
    }
  };
  replace(real as Record<string, unknown>, "");
  return {
    client: real as Faked<T>,
    calls: () =>
      spies
        .flatMap(([path, spy]) =>
          spy.mock.calls.map((args, i) => ({
            order: spy.mock.invocationCallOrder[i]!,
            call: [path, ...args],
          })),
        )
        .sort((a, b) => a.order - b.order)
        .map(({ call }) => call as Call),
  };
}
