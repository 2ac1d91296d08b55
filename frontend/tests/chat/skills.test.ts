// Skill labels and chips.
import { afterEach, describe, expect, it } from "vitest";
import { loadSkillList, skillChipHtml, skillLabel, skillList } from "../../src/chat/skills";
import { installBridge } from "../fakes/fakeBridge";
import { skillRecord } from "./fixtures/records";

const skill = (id: string, name: string) => skillRecord(id, name);

afterEach(() => skillList.set([]));

describe("skillLabel", () => {
  it.each([
    ["a built-in id", [], "canvas", "生成式 UI"],
    ["an installed skill by id", [skill("canvas", "My Canvas")], "canvas", "My Canvas"],
    ["an installed skill by name", [skill("s1", "Report")], "Report", "Report"],
    ["an installed skill without a name falls back", [skill("docx", "")], "docx", "Word 技能"],
    ["an unknown id shows itself", [], "nope", "nope"],
    ["no inherited key counts as built in", [], "toString", "toString"],
  ])("%s", (_name, list, value, label) => {
    skillList.set(list);
    expect(skillLabel(value)).toBe(label);
  });

  it("the chip escapes its label once", () => {
    skillList.set([skill("x", 'A&B <"c">')]);
    expect(skillChipHtml("x")).toBe('<span class="q-skill-chip">A&amp;B &lt;&quot;c&quot;&gt;</span>');
  });

  it("loadSkillList keeps the list when the command fails", async () => {
    const bridge = installBridge();
    bridge.answer("list_skills", () => [skill("a", "A")]);
    await loadSkillList();
    expect(skillList.get().map((s) => s.id)).toEqual(["a"]);
    bridge.answer("list_skills", () => {
      throw "boom";
    });
    const original = console.error;
    console.error = () => {};
    await loadSkillList();
    console.error = original;
    expect(skillList.get().map((s) => s.id)).toEqual(["a"]);
  });
});
