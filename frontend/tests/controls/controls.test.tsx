import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ProviderLogo } from "../../src/controls/ProviderLogo";
import { RangeSlider } from "../../src/controls/RangeSlider";
import { SelectMenu, selectMenuPlace, type MenuBox } from "../../src/controls/SelectMenu";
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

describe("SelectMenu", () => {
  const options = [
    { value: "", label: "跟随全局默认" },
    { value: "auto", label: "自动驾驶（自动路由）" },
    { value: "tier:free", label: "免费模型" },
  ];
  const room = { width: 900, height: 600 };
  const box = (left: number, top: number, width = 200, height = 32): MenuBox => ({
    left,
    top,
    right: left + width,
    bottom: top + height,
  });

  it.each<[string, MenuBox, "start" | "end", ReturnType<typeof selectMenuPlace>]>([
    [
      "room below: under the button",
      box(100, 100),
      "start",
      { left: 100, top: 136, minWidth: 200, maxHeight: 456 },
    ],
    [
      "little room below, more above: above it",
      box(100, 500),
      "start",
      { left: 100, bottom: 104, minWidth: 200, maxHeight: 488 },
    ],
    [
      "160 px below are enough",
      box(100, 396),
      "start",
      { left: 100, top: 432, minWidth: 200, maxHeight: 160 },
    ],
    [
      "lined up with the right edge",
      box(600, 100, 80),
      "end",
      { right: 220, top: 136, minWidth: 120, maxHeight: 456 },
    ],
    [
      "kept inside the window",
      box(850, 100, 100),
      "start",
      { left: 772, top: 136, minWidth: 120, maxHeight: 456 },
    ],
    [
      "never wider than the window",
      box(0, 100, 2000),
      "start",
      { left: 8, top: 136, minWidth: 884, maxHeight: 456 },
    ],
  ])("%s", (_case, button, align, place) => {
    expect(selectMenuPlace(button, room, align)).toEqual(place);
  });

  it("shows the chosen option's label; its list marks it and a choice reports the value", () => {
    const onChange = vi.fn();
    render(<SelectMenu label="默认模型" value="auto" options={options} onChange={onChange} />);
    const button = screen.getByRole("button", { name: "默认模型" });
    expect(button.textContent).toBe("自动驾驶（自动路由）");
    expect(button.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(button);
    expect(button.getAttribute("aria-expanded")).toBe("true");
    const items = screen.getAllByRole("option");
    expect(items.map((o) => [o.textContent, o.getAttribute("aria-selected")])).toEqual([
      ["跟随全局默认", "false"],
      ["自动驾驶（自动路由）", "true"],
      ["免费模型", "false"],
    ]);
    expect(document.activeElement).toBe(items[1]);
    fireEvent.click(items[2]!);
    expect(onChange).toHaveBeenCalledWith("tier:free");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it("a value among no options shows as it is, with no option marked", () => {
    render(<SelectMenu label="默认模型" value="gone-model" options={options} />);
    fireEvent.click(screen.getByRole("button", { name: "默认模型" }));
    expect(screen.getByRole("button", { name: "默认模型" }).textContent).toBe("gone-model");
    expect(screen.getAllByRole("option").filter((o) => o.getAttribute("aria-selected") === "true")).toEqual(
      [],
    );
  });

  it("arrows move between the options; Escape closes the list and nothing else", () => {
    const onChange = vi.fn();
    const windowKeys: string[] = [];
    const onWindowKey = (event: KeyboardEvent) => windowKeys.push(event.key);
    window.addEventListener("keydown", onWindowKey);
    render(<SelectMenu label="默认模型" value="" options={options} onChange={onChange} />);
    const button = screen.getByRole("button", { name: "默认模型" });
    fireEvent.keyDown(button, { key: "ArrowDown" });
    const items = screen.getAllByRole("option");
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0]!, { key: "ArrowDown" });
    fireEvent.keyDown(items[1]!, { key: "End" });
    expect(document.activeElement).toBe(items[2]);
    fireEvent.keyDown(items[2]!, { key: "Home" });
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0]!, { key: "Escape" });
    window.removeEventListener("keydown", onWindowKey);
    expect(screen.queryByRole("listbox")).toBeNull();
    // A dialog around it that closes on Escape stays open.
    expect(windowKeys).not.toContain("Escape");
    expect(onChange).not.toHaveBeenCalled();
  });

  it("a click beside the open list closes it without a choice", () => {
    const onChange = vi.fn();
    render(<SelectMenu label="默认模型" value="" options={options} onChange={onChange} />);
    fireEvent.click(screen.getByRole("button", { name: "默认模型" }));
    fireEvent.mouseDown(document.querySelector(".q-select-layer")!);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("a disabled select does not open", () => {
    render(<SelectMenu label="关闭窗口" value="询问" options={[]} disabled />);
    fireEvent.click(screen.getByRole("button", { name: "关闭窗口" }));
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});

describe("RangeSlider", () => {
  it.each([
    [80, 1, 100, "79.7979797979798%"],
    [1, 1, 100, "0%"],
    [0.6, 0, 1.5, "40%"],
  ])("at %d of %d..%d the track is filled to %s", (value, min, max, fill) => {
    const onChange = vi.fn();
    render(<RangeSlider label="效率" min={min} max={max} value={value} onChange={onChange} />);
    const slider = screen.getByRole("slider", { name: "效率" }) as HTMLInputElement;
    expect(slider.style.getPropertyValue("--q-range-fill")).toBe(fill);
    fireEvent.change(slider, { target: { value: String(max) } });
    expect(onChange).toHaveBeenCalledWith(max);
  });
});
