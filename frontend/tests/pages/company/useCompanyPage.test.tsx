import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { CompanyClient } from "../../../src/company/useCompanyDetail";
import { useCompanyPanel } from "../../../src/company/useCompanyPanel";
import { kListFailedText, useCompanyPage } from "../../../src/pages/company/useCompanyPage";
import { fakeClient, type Script } from "../../fakes/scriptedClient";

const company = (id: string, status = "active") => ({
  id,
  name: id,
  status,
  goal: "",
  totalBudget: 100,
  usedBudget: 0,
  durationDays: 7,
});

const kListed: Script<CompanyClient> = {
  listCompanies: async () => [company("c1", "draft"), company("c2")],
  getCompany: async (id: string) => company(id),
};

const refused = (text: string) => async () => {
  throw new Error(text);
};

async function shownPage(script: Script<CompanyClient>) {
  const fake = fakeClient<CompanyClient>({ ...kListed, ...script });
  const notify = vi.fn();
  const hook = renderHook(() => useCompanyPage(notify, fake.client));
  // The first active company is shown.
  await waitFor(() => expect(hook.result.current.detail?.id).toBe("c2"));
  fake.calls.length = 0;
  return { fake, notify, hook };
}

describe("the company page's hook", () => {
  it("lists the companies and shows the first; a list that fails says so", async () => {
    const shown = await shownPage({});
    expect(shown.hook.result.current.companies.map((c) => c.id)).toEqual(["c1", "c2"]);

    const fake = fakeClient<CompanyClient>({ listCompanies: refused("down") });
    const notify = vi.fn();
    renderHook(() => useCompanyPage(notify, fake.client));
    await waitFor(() => expect(notify).toHaveBeenCalledWith(kListFailedText));
    expect(fake.names()).toEqual(["listCompanies"]);
  });

  it.each([
    {
      name: "closing the company lists again and reloads the detail quietly",
      run: "close",
      script: { cancelCompany: async () => ({}) },
      calls: ["cancelCompany", "listCompanies", "getCompany"],
      notices: ["公司已停业"],
    },
    {
      name: "a refused close says nothing and loads nothing",
      run: "close",
      script: { cancelCompany: refused("不可停业") },
      calls: ["cancelCompany"],
      notices: [],
    },
    {
      name: "a retried task is queued on the company shown",
      run: "retry",
      script: { retryCompanyTask: async () => ({}) },
      calls: ["retryCompanyTask", "getCompany"],
      notices: ["任务已重新排队"],
    },
    {
      name: "a refused retry tells the server's reason",
      run: "retry",
      script: { retryCompanyTask: refused("任务未失败") },
      calls: ["retryCompanyTask"],
      notices: ["任务未失败"],
    },
    {
      name: "a refusal that says nothing readable gets the action's own text",
      run: "retry",
      script: { retryCompanyTask: refused("") },
      calls: ["retryCompanyTask"],
      notices: ["重试失败"],
    },
    {
      name: "a removed employee leaves the company shown",
      run: "removeEmployee",
      script: { removeCompanyEmployee: async () => ({}) },
      calls: ["removeCompanyEmployee", "getCompany"],
      notices: ["员工已离职"],
    },
    {
      name: "a refused removal tells why",
      run: "removeEmployee",
      script: { removeCompanyEmployee: refused("") },
      calls: ["removeCompanyEmployee"],
      notices: ["移除失败"],
    },
  ] as const)("$name", async ({ run, script, calls, notices }) => {
    const { fake, notify, hook } = await shownPage(script);
    await act(() => hook.result.current[run]("x1"));
    await waitFor(() => expect(fake.names()).toEqual(calls));
    expect(notify.mock.calls.map(([text]) => text)).toEqual(notices);
    if (run !== "close") expect(fake.calls[0]!.args).toEqual(["c2", "x1"]);
  });

  it("a founded company is listed and selected", async () => {
    const { fake, hook } = await shownPage({ startCompanyAutopilot: async () => ({ id: "c1" }) });
    await act(async () => {
      await hook.result.current.found("做一个番茄钟", 3000, 7);
      hook.result.current.created("c1");
    });
    await waitFor(() => expect(hook.result.current.detail?.id).toBe("c1"));
    expect(fake.names()).toEqual(["startCompanyAutopilot", "listCompanies", "getCompany"]);
    expect(fake.argsOf("startCompanyAutopilot")).toEqual([["做一个番茄钟", 3000, 7]]);
  });
});

describe("the company panel's hook", () => {
  it.each([
    {
      name: "a removal",
      script: { removeCompanyEmployee: async () => ({}) },
      notices: ["员工已离职"],
      reloads: 1,
    },
    {
      name: "a refused removal",
      script: { removeCompanyEmployee: refused("在岗") },
      notices: ["在岗"],
      reloads: 0,
    },
  ])("$name acts on the company shown and tells how it went", async ({ script, notices, reloads }) => {
    const fake = fakeClient<CompanyClient>({ ...kListed, ...script });
    const notify = vi.fn();
    const hook = renderHook(() => useCompanyPanel(notify, fake.client));
    // The panel follows the first active company.
    await waitFor(() => expect(hook.result.current.detail?.id).toBe("c2"));
    fake.calls.length = 0;
    await act(() => hook.result.current.removeEmployee("e1"));
    expect(fake.argsOf("removeCompanyEmployee")).toEqual([["c2", "e1"]]);
    expect(fake.argsOf("getCompany")).toHaveLength(reloads);
    expect(notify.mock.calls.map(([text]) => text)).toEqual(notices);
  });
});
