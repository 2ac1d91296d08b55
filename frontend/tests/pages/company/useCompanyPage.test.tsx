import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { companyApi } from "../../../src/company/companyApi";
import { useCompanyPanel } from "../../../src/company/useCompanyPanel";
import { kListFailedText, useCompanyPage } from "../../../src/pages/company/useCompanyPage";
import { fakeClient, type Call, type FakeClient, type Faked } from "../../fakes/fakeClient";

const company = (id: string, status = "active") => ({
  id,
  name: id,
  status,
  goal: "",
  totalBudget: 100,
  usedBudget: 0,
  durationDays: 7,
});

type Companies = Faked<typeof companyApi>;
type Script = (client: Companies) => void;

let fake: FakeClient<typeof companyApi>;
beforeEach(() => {
  fake = fakeClient(companyApi);
  fake.client.listCompanies.mockResolvedValue([company("c1", "draft"), company("c2")]);
  fake.client.getCompany.mockImplementation(async (id: string) => company(id));
});

const paths = (calls: Call[]) => calls.map(([path]) => path);

async function shownPage(script: Script) {
  script(fake.client);
  const notify = vi.fn();
  const hook = renderHook(() => useCompanyPage(notify));
  // The first active company is shown.
  await waitFor(() => expect(hook.result.current.detail?.id).toBe("c2"));
  const before = fake.calls().length;
  return { calls: () => fake.calls().slice(before), notify, hook };
}

describe("the company page's hook", () => {
  it("lists the companies and shows the first; a list that fails says so", async () => {
    const shown = await shownPage(() => {});
    expect(shown.hook.result.current.companies.map((c) => c.id)).toEqual(["c1", "c2"]);
    shown.hook.unmount();

    const before = fake.calls().length;
    fake.client.listCompanies.mockRejectedValue(new Error("down"));
    const notify = vi.fn();
    renderHook(() => useCompanyPage(notify));
    await waitFor(() => expect(notify).toHaveBeenCalledWith(kListFailedText));
    expect(fake.calls().slice(before)).toEqual([["listCompanies"]]);
  });

  it.each<{
    name: string;
    run: "close" | "retry" | "removeEmployee";
    script: Script;
    calls: string[];
    notices: string[];
  }>([
    {
      name: "closing the company lists again and reloads the detail quietly",
      run: "close",
      script: (c) => c.cancelCompany.mockResolvedValue({}),
      calls: ["cancelCompany", "listCompanies", "getCompany"],
      notices: ["公司已停业"],
    },
    {
      name: "a refused close says nothing and loads nothing",
      run: "close",
      script: (c) => c.cancelCompany.mockRejectedValue(new Error("不可停业")),
      calls: ["cancelCompany"],
      notices: [],
    },
    {
      name: "a retried task is queued on the company shown",
      run: "retry",
      script: (c) => c.retryCompanyTask.mockResolvedValue({}),
      calls: ["retryCompanyTask", "getCompany"],
      notices: ["任务已重新排队"],
    },
    {
      name: "a refused retry tells the server's reason",
      run: "retry",
      script: (c) => c.retryCompanyTask.mockRejectedValue(new Error("任务未失败")),
      calls: ["retryCompanyTask"],
      notices: ["任务未失败"],
    },
    {
      name: "a refusal that says nothing readable gets the action's own text",
      run: "retry",
      script: (c) => c.retryCompanyTask.mockRejectedValue(new Error("")),
      calls: ["retryCompanyTask"],
      notices: ["重试失败"],
    },
    {
      name: "a removed employee leaves the company shown",
      run: "removeEmployee",
      script: (c) => c.removeCompanyEmployee.mockResolvedValue({}),
      calls: ["removeCompanyEmployee", "getCompany"],
      notices: ["员工已离职"],
    },
    {
      name: "a refused removal tells why",
      run: "removeEmployee",
      script: (c) => c.removeCompanyEmployee.mockRejectedValue(new Error("")),
      calls: ["removeCompanyEmployee"],
      notices: ["移除失败"],
    },
  ])("$name", async ({ run, script, calls: expected, notices }) => {
    const { calls, notify, hook } = await shownPage(script);
    await act(() => hook.result.current[run]("x1"));
    await waitFor(() => expect(paths(calls())).toEqual(expected));
    expect(notify.mock.calls.map(([text]) => text)).toEqual(notices);
    expect(calls()[0]).toEqual(run === "close" ? ["cancelCompany", "c2"] : [expected[0], "c2", "x1"]);
  });

  it("a founded company is listed and selected", async () => {
    const { calls, hook } = await shownPage((c) => c.startCompanyAutopilot.mockResolvedValue({ id: "c1" }));
    await act(async () => {
      await hook.result.current.found("做一个番茄钟", 3000, 7);
      hook.result.current.created("c1");
    });
    await waitFor(() => expect(hook.result.current.detail?.id).toBe("c1"));
    expect(calls()).toEqual([
      ["startCompanyAutopilot", "做一个番茄钟", 3000, 7],
      ["listCompanies"],
      ["getCompany", "c1"],
    ]);
  });
});

describe("the company panel's hook", () => {
  it.each<{ name: string; script: Script; notices: string[]; reloads: number }>([
    {
      name: "a removal",
      script: (c) => c.removeCompanyEmployee.mockResolvedValue({}),
      notices: ["员工已离职"],
      reloads: 1,
    },
    {
      name: "a refused removal",
      script: (c) => c.removeCompanyEmployee.mockRejectedValue(new Error("在岗")),
      notices: ["在岗"],
      reloads: 0,
    },
  ])("$name acts on the company shown and tells how it went", async ({ script, notices, reloads }) => {
    script(fake.client);
    const notify = vi.fn();
    const hook = renderHook(() => useCompanyPanel(notify));
    // The panel follows the first active company.
    await waitFor(() => expect(hook.result.current.detail?.id).toBe("c2"));
    const before = fake.calls().length;
    await act(() => hook.result.current.removeEmployee("e1"));
    expect(fake.calls().slice(before)).toEqual([
      ["removeCompanyEmployee", "c2", "e1"],
      ...Array<Call>(reloads).fill(["getCompany", "c2"]),
    ]);
    expect(notify.mock.calls.map(([text]) => text)).toEqual(notices);
  });
});
