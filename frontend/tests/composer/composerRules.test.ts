// The composer's pure rules: the placeholder of each mode, what a send and a key press do, and
// the media category a chosen model fills.
import { describe, expect, it } from "vitest";
import type { CatalogModel } from "../../src/chat/modelCatalog";
import {
  canSend,
  kCompanyPlaceholder,
  kGoalPlaceholder,
  keyAction,
  kNoMenus,
  kPlaceholder,
  mediaCategoryOf,
  placeholderOf,
  sendStep,
  type KeyAction,
  type SendInput,
  type SendStep,
} from "../../src/composer/composerRules";
import type { WorkspaceMode } from "../../src/layout/modeStore";

describe("placeholderOf", () => {
  it.each<[WorkspaceMode, boolean, string]>([
    ["chat", false, kPlaceholder],
    ["chat", true, kPlaceholder],
    ["code", false, kPlaceholder],
    ["code", true, kGoalPlaceholder],
    ["image", true, kPlaceholder],
    ["company", false, kCompanyPlaceholder],
    ["company", true, kCompanyPlaceholder],
  ])("%s with goal %s", (mode, goal, expected) => {
    expect(placeholderOf(mode, goal)).toBe(expected);
  });
});

describe("sendStep", () => {
  const input = (fields: Partial<SendInput>): SendInput => ({
    text: "你好",
    attachments: 0,
    disabled: false,
    streaming: false,
    mode: "chat",
    ...fields,
  });
  it.each<[string, Partial<SendInput>, SendStep]>([
    ["a text", {}, "send"],
    ["images alone", { text: "  ", attachments: 1 }, "send"],
    ["blanks alone", { text: " \n " }, "none"],
    ["a disabled composer", { disabled: true }, "none"],
    ["a disabled composer while streaming", { disabled: true, streaming: true }, "none"],
    ["a streaming chat", { streaming: true }, "blocked"],
    ["nothing while streaming", { text: "", streaming: true }, "none"],
    ["company mode with a goal", { mode: "company" }, "company"],
    ["company mode with images alone", { mode: "company", text: "", attachments: 2 }, "held"],
    ["company mode while streaming", { mode: "company", streaming: true }, "blocked"],
  ])("%s", (_, fields, expected) => {
    expect(sendStep(input(fields))).toBe(expected);
  });
});

describe("canSend", () => {
  it.each<[boolean, string, number, boolean]>([
    [false, "x", 0, true],
    [false, "  ", 0, false],
    [false, "", 1, true],
    [true, "x", 1, false],
  ])("disabled %s, text %j, %i images", (disabled, text, images, expected) => {
    expect(canSend(disabled, text, images)).toBe(expected);
  });
});

describe("keyAction", () => {
  const open = { mention: true, slash: false };
  it.each<[string, boolean, boolean, boolean, typeof kNoMenus, KeyAction]>([
    ["Enter", false, false, false, kNoMenus, "send"],
    ["Enter", true, false, false, kNoMenus, null],
    ["Enter", false, true, false, kNoMenus, null],
    ["Enter", false, false, true, open, "send"],
    ["Escape", false, false, true, open, "cancelVoice"],
    ["Escape", false, false, false, open, "closeMenus"],
    ["Escape", false, false, false, { mention: false, slash: true }, "closeMenus"],
    ["Escape", false, false, false, kNoMenus, null],
    ["a", false, false, true, open, null],
  ])("%s (shift %s, composing %s, recording %s)", (key, shift, composing, recording, menus, expected) => {
    expect(keyAction({ key, shift, composing, recording, menus })).toBe(expected);
  });
});

describe("mediaCategoryOf", () => {
  const model = (key: string, category?: string): CatalogModel => ({
    key,
    sortOrder: 0,
    enabled: true,
    category,
  });
  const models = [
    model("c"),
    model("i", "image"),
    model("v", "video"),
    model("m", "music"),
    model("x", "3d"),
  ];
  it.each<[string, string | null]>([
    ["i", "image"],
    ["v", "video"],
    ["m", "music"],
    ["c", null],
    ["x", null],
    ["missing", null],
  ])("%s fills %s", (key, expected) => {
    expect(mediaCategoryOf(models, key)).toBe(expected);
  });
});
