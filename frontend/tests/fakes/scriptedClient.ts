// A fake of a client object (the command client `api`, a folder's client, a hook's host calls),
// typed from the real one: the script answers the methods a test names, every call is recorded in
// order as "group.method" (or "method" for a flat client) with its arguments, and a method the
// script leaves out rejects. A fake is no promise: it has no `then`, so it can be awaited as a
// module.
type AnyFn = (...args: never[]) => unknown;

// The script of a client: some of its methods, in its own shape and with its own types.
export type Script<C> = {
  [K in keyof C]?: C[K] extends AnyFn ? C[K] : Script<C[K]>;
};

export interface FakeCall {
  name: string;
  args: unknown[];
}

export interface FakeClient<C> {
  client: C;
  calls: FakeCall[];
  // The names called, in order.
  names: () => string[];
  // The arguments of each call of `name`, in order.
  argsOf: (name: string) => unknown[][];
}

const notScripted = (name: string) => new Error(`${name} is not scripted`);

export function fakeClient<C extends object>(script: Script<C>): FakeClient<C> {
  const calls: FakeCall[] = [];
  const member = (name: string, scripted: unknown): unknown => {
    const call = (...args: unknown[]) => {
      calls.push({ name, args });
      if (typeof scripted !== "function") return Promise.reject(notScripted(name));
      return (scripted as (...a: unknown[]) => unknown)(...args);
    };
    // A group is callable too, so one shape serves flat clients and grouped ones.
    return new Proxy(call, {
      get: (_target, key) =>
        typeof key === "string"
          ? member(`${name}.${key}`, (scripted as Record<string, unknown> | undefined)?.[key])
          : undefined,
    });
  };
  const client = new Proxy(
    {},
    {
      get: (_target, key) =>
        typeof key === "string" && key !== "then"
          ? member(key, (script as Record<string, unknown>)[key])
          : undefined,
    },
  ) as C;
  return {
    client,
    calls,
    names: () => calls.map((c) => c.name),
    argsOf: (name) => calls.filter((c) => c.name === name).map((c) => c.args),
  };
}
