// The company service client against a loopback account server: each call's method, path,
// body and headers, the failure texts, and what it does not do (no envelope, refresh or retry).
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { companyApi, companyRequest, kBadIdText } from "../../src/company/companyApi";
import { kServerUrlKey } from "../../src/session/serverBase";
import { FakeAccountServer, type Reply } from "../fakes/accountServer";

let server: FakeAccountServer;

beforeEach(async () => {
  server = new FakeAccountServer();
  localStorage.setItem(kServerUrlKey, await server.start());
  localStorage.setItem("auth_token", "tok");
});

afterEach(async () => {
  await server.stop();
});

const employee = { name: "张伟", role: "产品经理", efficiency: 80 };

describe("the seven calls", () => {
  const kCalls: [string, () => Promise<unknown>, string, string, unknown][] = [
    [
      "startCompanyAutopilot",
      () => companyApi.startCompanyAutopilot("做一个记账 App", 3000, 7, "上线"),
      "POST",
      "/api/company/autopilot",
      { goal: "做一个记账 App", budget: 3000, days: 7, conditions: "上线" },
    ],
    ["listCompanies", () => companyApi.listCompanies(), "GET", "/api/company", undefined],
    ["getCompany", () => companyApi.getCompany("c1"), "GET", "/api/company/c1", undefined],
    [
      "addCompanyEmployee",
      () => companyApi.addCompanyEmployee("c1", employee),
      "POST",
      "/api/company/c1/employees",
      employee,
    ],
    [
      "removeCompanyEmployee",
      () => companyApi.removeCompanyEmployee("c1", "e2"),
      "DELETE",
      "/api/company/c1/employees/e2",
      undefined,
    ],
    [
      "retryCompanyTask",
      () => companyApi.retryCompanyTask("c1", "t3"),
      "POST",
      "/api/company/c1/tasks/t3/retry",
      undefined,
    ],
    ["cancelCompany", () => companyApi.cancelCompany("c1"), "POST", "/api/company/c1/cancel", undefined],
  ];

  it.each(kCalls)("%s sends %s %s and answers the JSON as it is", async (_name, call, method, path, body) => {
    const answer = { id: "c1", success: true, data: { not: "unwrapped" } };
    server.on(method, path, () => ({ body: answer }));
    await expect(call()).resolves.toStrictEqual(answer);
    const [request] = server.requests;
    expect(request!.method).toBe(method);
    expect(request!.path).toBe(path);
    expect(request!.headers.authorization).toBe("Bearer tok");
    if (body === undefined) {
      expect(request!.body).toBe("");
      expect(request!.headers["content-type"]).toBeUndefined();
    } else {
      expect(JSON.parse(request!.body)).toStrictEqual(body);
      expect(request!.headers["content-type"]).toBe("application/json");
    }
  });

  it("startCompanyAutopilot with the goal alone sends the goal only", async () => {
    server.on("POST", "/api/company/autopilot", () => ({ body: { id: "c9" } }));
    await companyApi.startCompanyAutopilot("一句话");
    expect(server.requests[0]!.body).toBe('{"goal":"一句话"}');
  });

  it("an id is one escaped path segment; . and .. are refused before any request", async () => {
    server.on("GET", "/api/company/a%2Fb%3Fc", () => ({ body: { id: "a/b?c" } }));
    await expect(companyApi.getCompany("a/b?c")).resolves.toStrictEqual({ id: "a/b?c" });
    for (const id of ["", ".", ".."]) {
      await expect(companyApi.getCompany(id)).rejects.toThrow(kBadIdText);
      await expect(companyApi.removeCompanyEmployee("c1", id)).rejects.toThrow(kBadIdText);
    }
    expect(server.requests).toHaveLength(1);
  });

  it("an empty successful answer reads as null", async () => {
    server.on("DELETE", "/api/company/c1/employees/e2", () => ({ status: 204 }));
    await expect(companyApi.removeCompanyEmployee("c1", "e2")).resolves.toBeNull();
  });

  it("signed out, no Authorization header is sent", async () => {
    localStorage.removeItem("auth_token");
    server.on("GET", "/api/company", () => ({ body: [] }));
    await companyApi.listCompanies();
    expect(server.requests[0]!.headers.authorization).toBeUndefined();
  });
});

describe("failures", () => {
  const kFailures: [string, Reply, string][] = [
    ["500 with a JSON error", { status: 500, body: { error: "x" } }, "x"],
    [
      "500 with a body that is not JSON",
      { status: 500, body: "<html>oops</html>" },
      "HTTP error! status: 500",
    ],
    ["400 with an empty error", { status: 400, body: { error: "" } }, "HTTP error! status: 400"],
    [
      "403 with an error that is not a text",
      { status: 403, body: { error: { code: 1 } } },
      "HTTP error! status: 403",
    ],
    [
      "404 with a message but no error",
      { status: 404, body: { message: "gone" } },
      "HTTP error! status: 404",
    ],
  ];

  it.each(kFailures)("%s fails with its text", async (_name, reply, text) => {
    server.on("GET", "/api/company", () => reply);
    await expect(companyRequest("/api/company")).rejects.toThrow(new Error(text));
  });

  it("401 fails at once: no token refresh and no retry", async () => {
    localStorage.setItem("refresh_token", "r1");
    server.on("GET", "/api/company", () => ({ status: 401, body: { error: "token expired" } }));
    server.on("POST", "/api/auth/refresh", () => ({ body: { success: true, data: { token: "new" } } }));
    await expect(companyApi.listCompanies()).rejects.toThrow("token expired");
    expect(server.requests.map((r) => `${r.method} ${r.path}`)).toEqual(["GET /api/company"]);
  });

  it("a server that cannot be reached fails with the network error", async () => {
    await server.stop();
    await expect(companyApi.listCompanies()).rejects.toThrow(TypeError);
  });
});
