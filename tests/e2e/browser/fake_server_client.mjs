// The scripted fake's control routes as the end-to-end tests use them: what it has received, a
// wait for the requests a test expects, and the release of a response held on a gate.
import { until } from "./until.mjs";

export function fakeServerClient(base) {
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
  };
  return client;
}
