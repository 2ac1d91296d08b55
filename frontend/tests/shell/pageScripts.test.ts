import { afterEach, describe, expect, it } from "vitest";
import { installDragRegions, pressDrags } from "../../src/controls/dragRegions";
import { externalLinkTarget, installLinkClicks } from "../../src/shell/linkClicks";
import { installBridge } from "../fakes/fakeBridge";

function html(markup: string): HTMLElement {
  document.body.innerHTML = markup;
  return document.body;
}
const byId = (id: string) => document.getElementById(id)!;

afterEach(() => {
  document.body.innerHTML = "";
});

describe("drag regions", () => {
  const markup = `
    <header id="bar" data-drag-region>
      <span id="title">Quenlow</span>
      <button id="min"><svg id="min-icon"></svg></button>
      <div id="deep" data-drag-region="deep"><span id="deep-text">x</span><button id="deep-button">b</button></div>
      <div id="off" data-drag-region="false"><span id="off-text">x</span></div>
      <div id="tab" tabindex="0"><span id="tab-text">t</span></div>
      <div id="untab" tabindex="-1" data-drag-region><span id="untab-text">u</span></div>
      <div id="role" role="switch"></div>
      <div id="edit" contenteditable="true"></div>
      <a id="link" href="#"></a>
    </header>
    <main id="page"><span id="body-text">x</span></main>`;

  it.each([
    ["bar", true],
    ["title", false],
    ["min", false],
    ["min-icon", false],
    ["deep", true],
    ["deep-text", true],
    ["deep-button", false],
    ["off", false],
    ["off-text", false],
    ["tab-text", false],
    ["untab", true],
    ["untab-text", false],
    ["role", false],
    ["link", false],
    ["body-text", false],
  ])("a press on #%s drags: %s", (id, drags) => {
    html(markup);
    expect(pressDrags(byId(id))).toBe(drags);
  });

  it("starts a drag on a single press and toggles maximise on a double one", async () => {
    const bridge = installBridge()
      .answer("plugin:window|start_dragging", () => null)
      .answer("plugin:window|internal_toggle_maximize", () => null);
    html(markup);
    const stop = installDragRegions();
    const press = (id: string, detail: number, button = 0) =>
      byId(id).dispatchEvent(
        new MouseEvent("mousedown", { bubbles: true, cancelable: true, detail, button }),
      );
    expect(press("bar", 1)).toBe(false);
    press("bar", 2);
    press("bar", 1, 2);
    press("bar", 3);
    press("min", 1);
    stop();
    press("bar", 1);
    expect(bridge.calls.map((c) => c.cmd)).toStrictEqual([
      "plugin:window|start_dragging",
      "plugin:window|internal_toggle_maximize",
    ]);
  });
});

describe("external link clicks", () => {
  it.each([
    [
      '<a id="x" href="https://example.test/a" target="_blank"><b id="in">t</b></a>',
      "in",
      "https://example.test/a",
    ],
    ['<a id="x" href="http://example.test/" target="_blank">t</a>', "x", "http://example.test/"],
    [
      '<a id="x" href="mailto:someone@example.test" target="_blank">t</a>',
      "x",
      "mailto:someone@example.test",
    ],
    ['<a id="x" href="tel:123" target="_blank">t</a>', "x", "tel:123"],
    ['<a id="x" href="https://example.test/">t</a>', "x", null],
    ['<a id="x" href="https://example.test/" target="_self">t</a>', "x", null],
    ['<a id="x" href="file:///etc/passwd" target="_blank">t</a>', "x", null],
    ['<a id="x" target="_blank">t</a>', "x", null],
    ['<span id="x">t</span>', "x", null],
  ])("%s opens %j", (markup, id, expected) => {
    html(markup);
    expect(externalLinkTarget(byId(id))).toBe(expected);
  });

  it("hands the link to the system and cancels the click", () => {
    const bridge = installBridge().answer("plugin:shell|open", () => null);
    html('<a id="x" href="https://example.test/doc" target="_blank">doc</a><a id="y" href="#top">same</a>');
    const stop = installLinkClicks();
    const click = (id: string) =>
      byId(id).dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
    expect(click("x")).toBe(false);
    expect(click("y")).toBe(true);
    stop();
    expect(bridge.calls).toStrictEqual([
      { cmd: "plugin:shell|open", args: { path: "https://example.test/doc" } },
    ]);
  });
});
