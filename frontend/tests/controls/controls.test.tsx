import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ProviderLogo } from "../../src/controls/ProviderLogo";
import { markKey } from "../../src/controls/providerMarks";
import { SegmentedControl } from "../../src/controls/SegmentedControl";
import { SettingRow } from "../../src/controls/SettingRow";
import { ToggleSwitch } from "../../src/controls/ToggleSwitch";

describe("ProviderLogo", () => {
  it.each([
    [undefined, 20, 14],
    [16, 16, 12],
    [32, 32, 23],
    [40, 40, 29],
  ])("size %j draws a %i px square with a %i px mark", (size, outer, inner) => {
    const { container } = render(<ProviderLogo provider="openai" {...(size ? { size } : {})} />);
    const box = container.querySelector(".q-provider-logo") as HTMLElement;
    expect([box.style.width, box.style.height]).toStrictEqual([`${outer}px`, `${outer}px`]);
    const svg = container.querySelector("svg")!;
    expect([svg.getAttribute("width"), svg.getAttribute("height")]).toStrictEqual([`${inner}`, `${inner}`]);
    expect(svg.getAttribute("viewBox")).toBe("0 0 24 24");
  });

  it.each([
    ["openai", "openai"],
    ["OpenAI", "openai"],
    ["anthropic", "anthropic"],
    ["Claude", "anthropic"],
    ["deepseek", "deepseek"],
    ["google", "gemini"],
    ["gemini", "gemini"],
    ["alibaba", "qwen"],
    ["qwen", "qwen"],
    ["moonshot", "kimi"],
    ["kimi", "kimi"],
    ["zhipu", "glm"],
    ["glm", "glm"],
    ["xai", "grok"],
    ["grok", "grok"],
    ["bytedance", "doubao"],
    ["doubao", "doubao"],
    ["baidu", "ernie"],
    ["ernie", "ernie"],
    ["minimax", "minimax"],
    ["stepfun", "stepfun"],
    ["hunyuan", "hunyuan"],
    ["xiaomi", "xiaomi"],
    ["iflytek", "spark"],
    ["spark", "spark"],
    ["meituan", "longcat"],
    ["longcat", "longcat"],
    ["kat", "kat"],
    ["joyai", "joyai"],
    ["unisound", "unisound"],
    ["mistral", "generic"],
    ["", "generic"],
    [undefined, "generic"],
  ])("provider %j shows the %s mark", (provider, mark) => {
    expect(markKey(provider) ?? "generic").toBe(mark);
    const { container } = render(<ProviderLogo {...(provider !== undefined ? { provider } : {})} />);
    expect(container.querySelector("[data-mark]")!.getAttribute("data-mark")).toBe(mark);
  });
});

describe("SegmentedControl", () => {
  const options = [
    { value: "small", label: "小" },
    { value: "medium", label: "中" },
    { value: "large", label: "大" },
  ] as const;

  it("raises the active option and reports every click, the active one included", () => {
    const onChange = vi.fn();
    render(<SegmentedControl options={options} value="medium" onChange={onChange} />);
    const buttons = screen.getAllByRole("radio");
    expect(buttons.map((b) => b.textContent)).toStrictEqual(["小", "中", "大"]);
    expect(buttons.map((b) => b.classList.contains("is-active"))).toStrictEqual([false, true, false]);
    fireEvent.click(buttons[2]!);
    fireEvent.click(buttons[1]!);
    expect(onChange.mock.calls).toStrictEqual([["large"], ["medium"]]);
  });
});

describe("ToggleSwitch", () => {
  it.each([
    [false, true],
    [true, false],
  ])("checked %s asks for %s", (checked, next) => {
    const onChange = vi.fn();
    render(<ToggleSwitch checked={checked} onChange={onChange} />);
    const toggle = screen.getByRole("switch");
    expect(toggle.getAttribute("aria-checked")).toBe(String(checked));
    expect(toggle.classList.contains("is-on")).toBe(checked);
    fireEvent.click(toggle);
    expect(onChange.mock.calls).toStrictEqual([[next]]);
  });

  it("ignores clicks when disabled", () => {
    const onChange = vi.fn();
    render(<ToggleSwitch checked={false} disabled onChange={onChange} />);
    const toggle = screen.getByRole("switch");
    fireEvent.click(toggle);
    expect(onChange).not.toHaveBeenCalled();
    expect(toggle.classList.contains("is-disabled")).toBe(true);
  });
});

describe("SettingRow", () => {
  it("shows label, description and control, with a line unless last", () => {
    const { container, rerender } = render(
      <SettingRow label="流式输出" desc="逐字显示回答" control={<button type="button">x</button>} />,
    );
    const row = container.querySelector(".q-setting-row")!;
    expect(row.querySelector(".q-setting-label")!.textContent).toBe("流式输出");
    expect(row.querySelector(".q-setting-desc")!.textContent).toBe("逐字显示回答");
    expect(row.querySelector(".q-setting-control button")).not.toBeNull();
    expect(row.classList.contains("is-last")).toBe(false);
    rerender(<SettingRow label="流式输出" last />);
    expect(container.querySelector(".q-setting-row")!.classList.contains("is-last")).toBe(true);
    expect(container.querySelector(".q-setting-desc")).toBeNull();
  });
});
