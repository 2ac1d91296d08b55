// The company page's dialog "一句话开公司" against a loopback account server: a refused founding
// says why inside the dialog and keeps it open; a founding that goes through tells the page and
// closes it.
import { fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { companyApi } from "../../../src/company/companyApi";
import { CreateDialog, kFoundedText } from "../../../src/pages/company/CreateDialog";
import { kServerUrlKey } from "../../../src/session/serverBase";
import { FakeAccountServer, type Reply } from "../../fakes/accountServer";

let server: FakeAccountServer;

beforeEach(async () => {
  server = new FakeAccountServer();
  localStorage.setItem(kServerUrlKey, await server.start());
  localStorage.setItem("auth_token", "tok");
});

afterEach(async () => {
  await server.stop();
});

describe("the create dialog", () => {
  it("a refused founding is said inside the dialog, which stays; the next try founds and closes it", async () => {
    const answers: Reply[] = [{ status: 400, body: { error: "预算不足" } }, { body: { id: "c9" } }];
    server.on("POST", "/api/company/autopilot", () => answers.shift()!);
    const notify = vi.fn();
    const onClose = vi.fn();
    const onCreated = vi.fn();
    render(
      <CreateDialog
        open
        notify={notify}
        found={companyApi.startCompanyAutopilot}
        onClose={onClose}
        onCreated={onCreated}
      />,
    );
    const dialog = screen.getByRole("dialog", { name: "一句话开公司" });
    fireEvent.change(within(dialog).getByRole("textbox"), { target: { value: "做一个番茄钟" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "创建并开工" }));
    expect((await within(dialog).findByRole("alert")).textContent).toBe("预算不足");
    expect(notify).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.click(within(dialog).getByRole("button", { name: "创建并开工" }));
    await vi.waitFor(() => expect(onCreated).toHaveBeenCalledWith("c9"));
    expect(notify).toHaveBeenCalledWith(kFoundedText);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(within(dialog).queryByRole("alert")).toBeNull();
  });
});
