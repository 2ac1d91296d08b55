// The theme style sheet read as its rules: what the rules naming a selector declare, in their
// order (a rule may name several selectors, as the dark schemes' shared block does).
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const css = readFileSync(join(here, "../../src/theme/theme.css"), "utf8");

interface Rule {
  selectors: string[];
  declarations: [string, string][];
}

function declarations(body: string): [string, string][] {
  return body
    .split(";")
    .map((decl) => [decl, decl.indexOf(":")] as const)
    .filter(([, colon]) => colon > 0)
    .map(([decl, colon]) => [decl.slice(0, colon).trim(), decl.slice(colon + 1).trim()]);
}

const kRules: Rule[] = [...css.replace(/\/\*[\s\S]*?\*\//g, "").matchAll(/([^{}]+)\{([^{}]*)\}/g)].map(
  (match) => ({
    selectors: match[1]!.split(",").map((s) => s.trim()),
    declarations: declarations(match[2]!),
  }),
);

function merged(rules: Rule[], selector: string): Map<string, string> {
  if (rules.length === 0) throw new Error(`no block ${selector}`);
  return new Map(rules.flatMap((rule) => rule.declarations));
}

// Every declaration of the rules that name `selector`; a later rule's value wins.
export const block = (selector: string): Map<string, string> =>
  merged(
    kRules.filter((rule) => rule.selectors.includes(selector)),
    selector,
  );

// What the rules naming `selector` alone declare: the theme's own block.
export const ownBlock = (selector: string): Map<string, string> =>
  merged(
    kRules.filter((rule) => rule.selectors.length === 1 && rule.selectors[0] === selector),
    selector,
  );
