// Escape closes what is open: the hook listens only while active and calls the latest callback.
import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useEscape } from "../../src/lib/useEscape";

function Probe({ active, onEscape }: { active: boolean; onEscape: () => void }) {
  useEscape(active, onEscape);
  return null;
}

describe("useEscape", () => {
  it("calls back on Escape while active, not on other keys, not while inactive", () => {
    const onEscape = vi.fn();
    const view = render(<Probe active={false} onEscape={onEscape} />);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onEscape).not.toHaveBeenCalled();
    view.rerender(<Probe active onEscape={onEscape} />);
    fireEvent.keyDown(window, { key: "Enter" });
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onEscape).toHaveBeenCalledTimes(1);
    view.unmount();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onEscape).toHaveBeenCalledTimes(1);
  });

  it("calls the callback of the latest render", () => {
    const first = vi.fn();
    const second = vi.fn();
    const view = render(<Probe active onEscape={first} />);
    view.rerender(<Probe active onEscape={second} />);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });
});
