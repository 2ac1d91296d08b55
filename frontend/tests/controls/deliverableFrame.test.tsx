// The deliverable frame hands its HTML only to its own frame, and only once that frame listens.
import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DeliverableFrame } from "../../src/controls/DeliverableFrame";
import { installBridge } from "../fakes/fakeBridge";

const ready = { quenlowDeliverableReady: true };

function frameOf(title: string) {
  const frame = screen.getByTitle(title) as HTMLIFrameElement;
  const target = frame.contentWindow!;
  const posted = vi.spyOn(target, "postMessage").mockImplementation(() => {});
  return { frame, target, posted };
}

const say = (source: MessageEventSource | null, data: unknown) =>
  act(() => {
    window.dispatchEvent(new MessageEvent("message", { source, data }));
  });

describe("DeliverableFrame", () => {
  it("loads the host's frame sandboxed with scripts and no same-origin access", () => {
    const bridge = installBridge();
    render(<DeliverableFrame title="预览" html="<p>x</p>" />);
    const frame = screen.getByTitle("预览");
    expect(frame.getAttribute("src")).toBe(bridge.deliverableFrameUrl);
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
  });

  it("posts the HTML once its own frame says it listens, and to no one else", () => {
    installBridge();
    render(<DeliverableFrame title="预览" html="<h1>标题</h1>" />);
    const { target, posted } = frameOf("预览");
    say(window, ready);
    say(target, { other: true });
    expect(posted).not.toHaveBeenCalled();
    say(target, ready);
    say(target, ready);
    expect(posted.mock.calls).toEqual([[{ quenlowDeliverable: "<h1>标题</h1>" }, "*"]]);
  });

  it("starts a new frame for new HTML", () => {
    installBridge();
    const { rerender } = render(<DeliverableFrame title="预览" html="<p>一</p>" />);
    const first = screen.getByTitle("预览");
    rerender(<DeliverableFrame title="预览" html="<p>二</p>" />);
    const { frame, target, posted } = frameOf("预览");
    expect(frame).not.toBe(first);
    say(target, ready);
    expect(posted.mock.calls).toEqual([[{ quenlowDeliverable: "<p>二</p>" }, "*"]]);
  });

  it("runs nothing outside the application", () => {
    render(<DeliverableFrame title="预览" html="<script>1</script>" />);
    const frame = screen.getByTitle("预览");
    expect(frame.getAttribute("sandbox")).toBe("");
    expect(frame.hasAttribute("src")).toBe(false);
  });
});
