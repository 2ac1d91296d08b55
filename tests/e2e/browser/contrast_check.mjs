// The colour-contrast rule of axe-core over what the page shows, in every colour theme: every text
// at 4.5:1 or more against its background, 3:1 for large text. The suites call it at each page and
// each open dialog they reach; any violation fails the test with the elements, colours and ratios.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { kThemes } from "./themes.mjs";

export { kThemes };

const kAxeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// The rule's own options (axe-core's defaults, which `configure` replaces as a whole), with
// one-character texts (a weekday's circle, a count) judged like any other.
const kOptions = {
  ignoreUnicode: true,
  ignoreLength: true,
  ignorePseudo: false,
  boldValue: 700,
  boldTextPt: 14,
  largeTextPt: 18,
  contrastRatio: { normal: { expected: 4.5 }, large: { expected: 3 } },
  pseudoSizeThreshold: 0.25,
  shadowOutlineEmMax: 0.2,
  textStrokeEmMin: 0.03,
};

// Runs in the page: axe's colour-contrast rule once per theme over the document, or over the
// element `scope` selects, with transitions off so that each theme's colours apply at once; the
// page's own theme is put back after. A scoped element is judged in a copy in its place, so that
// a notice which goes by itself stays for every theme. Answers one text per element that fails.
async function contrastFailures([themes, scope]) {
  const root = document.documentElement;
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  let original = null;
  let copy = null;
  if (scope) {
    original = document.querySelector(scope);
    if (!original) return [`${scope} went before it could be checked`];
    copy = original.cloneNode(true);
    original.after(copy);
    // Hidden, the original adds nothing to the copy's (translucent) background.
    original.style.visibility = "hidden";
  }
  // A notice or menu that is still fading in is judged once it has arrived.
  const fading = () =>
    document.getAnimations().some((a) => a.playState === "running" && a.effect?.getTiming().iterations !== Infinity);
  for (let frames = 0; fading() && frames < 120; frames++) await frame();
  const own = { theme: root.getAttribute("data-theme"), scheme: root.style.colorScheme };
  // axe cannot judge text on a gradient: the frame's (the sidebar's, the settings menu's) is
  // judged at its start, the end that differs most from the container colour.
  const still = document.createElement("style");
  still.textContent =
    "*, *::before, *::after { transition: none !important; } " +
    ":root { --agents-layout-bg: var(--color-fill-tertiary) !important; }";
  document.head.append(still);
  const failures = [];
  try {
    for (const [theme, scheme] of themes) {
      root.setAttribute("data-theme", theme);
      root.style.colorScheme = scheme;
      getComputedStyle(root).color;
      await frame();
      const result = await window.axe.run(copy ? { include: [copy] } : document, {
        runOnly: { type: "rule", values: ["color-contrast"] },
        iframes: false,
        resultTypes: ["violations", "incomplete"],
      });
      for (const node of result.incomplete.flatMap((item) => item.nodes)) {
        // The rule itself failed, or the one element asked about could not be judged.
        const broken = node.none.concat(node.any).find((check) => check.id === "error-occurred");
        if (broken) failures.push(`[${theme}] ${node.target.join(" ")}: ${broken.data?.message}`);
        else if (copy) failures.push(`[${theme}] ${node.target.join(" ")} not judged: ${node.any[0]?.data?.messageKey}`);
      }
      for (const node of result.violations.flatMap((violation) => violation.nodes)) {
        const data = node.any[0]?.data ?? {};
        const element = copy ?? document.querySelector(node.target.join(" "));
        const text = (element?.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 40);
        failures.push(
          `[${theme}] ${node.target.join(" ")} "${text}": ${data.fgColor} on ${data.bgColor} is ` +
            `${data.contrastRatio}:1, needs ${data.expectedContrastRatio} (${data.fontSize}, ${data.fontWeight})`,
        );
      }
    }
  } finally {
    copy?.remove();
    original?.style.removeProperty("visibility");
    if (own.theme === null) root.removeAttribute("data-theme");
    else root.setAttribute("data-theme", own.theme);
    root.style.colorScheme = own.scheme;
    // The page's own theme is in place before transitions come back, so nothing fades from the
    // last theme checked into the next screenshot.
    for (const element of document.querySelectorAll("*")) getComputedStyle(element).backgroundColor;
    still.remove();
  }
  return failures;
}

// Checks the page as it stands in every theme (only the element `scope` selects, when given: a
// notice that goes by itself); `where` names the state in the failure.
export async function checkContrast(page, where, scope = "") {
  if (!(await page.evaluate(() => "axe" in window))) {
    await page.evaluate(kAxeSource);
    await page.evaluate((options) => window.axe.configure({ checks: [{ id: "color-contrast", options }] }), kOptions);
  }
  if (scope) await page.locator(scope).first().waitFor({ state: "attached" });
  const failures = await page.evaluate(contrastFailures, [kThemes, scope]);
  if (failures.length > 0) throw new Error(`text below its contrast on ${where}:\n${failures.join("\n")}`);
}
