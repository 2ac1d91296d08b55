// The scripted fake account server as the end-to-end tests use it: started on a free loopback
// port with a script of routes, what it has received, a wait for the requests a test expects,
// the release of a response held on a gate, and its end.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { Child } from "./child.mjs";
import { until } from "./until.mjs";

// The fake (FAKE_SERVER_BINARY) with `routes` of its script format and `workflows`, what its
// workflow service holds at the start; the script is written into `folder`.
export async function startFakeServer(folder, routes, workflows = []) {
  const binary = process.env.FAKE_SERVER_BINARY;
  if (!binary) throw new Error("FAKE_SERVER_BINARY must name the fake account server");
  const script = join(folder, "account-server.json");
  writeFileSync(script, JSON.stringify({ routes, workflows }));
  const child = new Child(binary, [script], {});
  const match = await child.waitFor("output", /listening on (127\.0\.0\.1:\d+)/);
  return fakeServerClient(`http://${match[1]}`, child);
}

function fakeServerClient(base, child) {
  const client = {
    base,
    // Every request the fake has received, in arrival order.
    async requests() {
      const response = await fetch(`${base}/__fake/requests`);
      return response.json();
    },
    // Waits until at least `count` received requests satisfy `matches`; answers all of them.
    async waitForRequests(matches, count = 1, what = "the expected requests") {
      return until(async () => {
        const seen = (await client.requests()).filter(matches);
        return seen.length >= count && seen;
      }, `${count} × ${what}`);
    },
    // Lets every response held on `gate` go out.
    async release(gate) {
      const response = await fetch(`${base}/__fake/release?gate=${encodeURIComponent(gate)}`, { method: "POST" });
      if (response.status !== 204) throw new Error(`the fake did not release ${gate}: ${response.status}`);
    },
    // Ends the fake.
    async stop() {
      child.kill("SIGTERM");
      await child.exited;
    },
  };
  return client;
}
