// The skills page: the filter moves the highlight and nothing else; the empty text stays.
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { SkillsPage } from "../../../src/pages/skills/SkillsPage";
import { installBridge } from "../../fakes/fakeBridge";

describe("the skills page", () => {
  it("switching the filter changes only the highlighted button", () => {
    const bridge = installBridge();
    render(<SkillsPage />);
    const pressed = () =>
      screen.getAllByRole("button").filter((b) => b.getAttribute("aria-pressed") === "true");
    expect(screen.getByRole("heading", { name: "技能市场" })).toBeTruthy();
    expect(screen.getByText("安装技能扩展 AI 的能力边界。")).toBeTruthy();
    expect(pressed().map((b) => b.textContent)).toEqual(["全部"]);
    for (const [label, shown] of [
      ["已安装", "已安装"],
      ["全部", "全部"],
    ]) {
      fireEvent.click(screen.getByRole("button", { name: label }));
      expect(pressed().map((b) => b.textContent)).toEqual([shown]);
      expect(screen.getByText("暂无可用技能")).toBeTruthy();
    }
    expect(bridge.calls).toEqual([]);
  });
});
