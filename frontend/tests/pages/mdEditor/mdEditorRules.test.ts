import { describe, expect, it } from "vitest";
import {
  canSave,
  discardStep,
  isSaveKey,
  stepOf,
  type Request,
} from "../../../src/pages/mdEditor/mdEditorRules";

describe("what a request does", () => {
  it.each<[Request, boolean, ReturnType<typeof stepOf>]>([
    ["opened", false, { go: "load" }],
    ["opened", true, { ask: "reload" }],
    ["close-requested", false, { go: "destroy" }],
    ["close-requested", true, { ask: "close" }],
    ["close", false, { go: "close" }],
    ["close", true, { ask: "close" }],
  ])("%s with unsaved changes %s: %o", (request, dirty, step) => {
    expect(stepOf(request, dirty)).toEqual(step);
  });

  it.each([
    ["close", "destroy"],
    ["reload", "load"],
  ] as const)("discarding for %s goes on to %s", (confirm, step) => {
    expect(discardStep(confirm)).toBe(step);
  });
});

describe("the save shortcut", () => {
  it.each([
    [{ ctrlKey: true, metaKey: false, key: "s" }, true],
    [{ ctrlKey: false, metaKey: true, key: "S" }, true],
    [{ ctrlKey: false, metaKey: false, key: "s" }, false],
    [{ ctrlKey: true, metaKey: false, key: "a" }, false],
  ])("%o is the shortcut: %s", (event, expected) => {
    expect(isSaveKey(event)).toBe(expected);
  });

  it.each([
    [true, false, true],
    [false, false, false],
    [true, true, false],
  ])("dirty %s, saving %s: saves %s", (dirty, saving, expected) => {
    expect(canSave(dirty, saving)).toBe(expected);
  });
});
