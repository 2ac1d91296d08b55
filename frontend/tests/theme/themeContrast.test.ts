// Every text colour of every theme against the backgrounds the views put it on: 4.5:1 or more.
import { describe, expect, it } from "vitest";
import { block } from "./themeSheet";

type Rgb = [number, number, number];

// "#abc", "#aabbcc" or "rgba(r, g, b, a)" laid over `under`.
function colour(value: string, under: Rgb = [255, 255, 255]): Rgb {
  const rgba = /^rgba\((\d+), (\d+), (\d+), ([\d.]+)\)$/.exec(value);
  if (rgba) {
    const a = Number(rgba[4]);
    return [0, 1, 2].map((i) => Number(rgba[i + 1]) * a + under[i]! * (1 - a)) as Rgb;
  }
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(value);
  if (!hex) throw new Error(`unreadable colour ${value}`);
  const digits = hex[1]!.length === 3 ? [...hex[1]!].map((d) => d + d).join("") : hex[1]!;
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16)) as Rgb;
}

function luminance([r, g, b]: Rgb): number {
  const channel = (v: number) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

function ratio(a: Rgb, b: Rgb): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light! + 0.05) / (dark! + 0.05);
}

const base = block(":root");
const kThemes: [string, Map<string, string>][] = [
  ["light", base],
  ...["dark", "style-pink", "style-purple", "style-blue", "style-green", "style-parchment"].map(
    (id): [string, Map<string, string>] => [id, new Map([...base, ...block(`:root[data-theme="${id}"]`)])],
  ),
];

// A background: a token, or a token laid over another ("fill over container").
type Ground = string | [string, string];
const kPage: Ground[] = [
  "--color-bg-container",
  "--color-bg-layout",
  "--color-bg-elevated",
  ["--color-fill-secondary", "--color-bg-container"],
  ["--color-fill-tertiary", "--color-bg-layout"],
];
// Text and the backgrounds it stands on.
const kPairs: [string, Ground[]][] = [
  ["--color-text", kPage],
  ["--color-text-secondary", kPage],
  ["--color-text-tertiary", [...kPage, "--color-primary-bg"]],
  ["--color-text-quaternary", kPage],
  ["--color-primary-text", ["--color-bg-container", "--color-bg-layout", "--color-primary-bg"]],
  ["--color-link", ["--color-bg-container", "--color-bg-layout"]],
  ["--color-text-on-primary", ["--color-primary", "--color-primary-hover"]],
  ...["error", "success", "warning", "info"].map((status): [string, Ground[]] => [
    `--color-${status}`,
    ["--color-bg-container", "--color-bg-layout", `--color-${status}-bg`],
  ]),
  // Text on a solid red fill (a danger button, a count badge) takes the page's background.
  ["--color-bg-container", ["--color-error", "--color-error-hover"]],
];

describe("every theme's text colours", () => {
  const cases = kThemes.flatMap(([theme, props]) =>
    kPairs.flatMap(([text, grounds]) =>
      grounds.map((ground) => ({
        theme,
        props,
        text,
        ground,
        name: Array.isArray(ground) ? ground.join(" over ") : ground,
      })),
    ),
  );

  it.each(cases)("$theme: $text on $name reads at 4.5:1", ({ props, text, ground }) => {
    const value = (name: string) => {
      const found = props.get(name);
      if (found === undefined) throw new Error(`no ${name}`);
      return found;
    };
    const behind = Array.isArray(ground)
      ? colour(value(ground[0]), colour(value(ground[1])))
      : colour(value(ground));
    expect(ratio(colour(value(text), behind), behind)).toBeGreaterThanOrEqual(4.5);
  });

  it("the notices' white text reads on the spotlight background", () => {
    for (const [theme, props] of kThemes) {
      const behind = colour(props.get("--color-bg-spotlight")!, colour(props.get("--color-bg-container")!));
      expect(ratio([255, 255, 255], behind), theme).toBeGreaterThanOrEqual(4.5);
    }
  });
});

// Marks that are not text (the focus ring, a switch's knob) stand out at 3:1 or more (WCAG's
// non-text contrast).
describe("every theme's focus ring and switches", () => {
  // A token's colour in `props`, following var() to the token it names.
  const tokenOf = (props: Map<string, string>, name: string): string => {
    const found = props.get(name);
    if (found === undefined) throw new Error(`no ${name}`);
    const named = /^var\((--[\w-]+)\)$/.exec(found);
    return named ? tokenOf(props, named[1]!) : found;
  };
  const over = (props: Map<string, string>, ground: Ground): Rgb =>
    Array.isArray(ground)
      ? colour(tokenOf(props, ground[0]), colour(tokenOf(props, ground[1])))
      : colour(tokenOf(props, ground));

  const ringCases = kThemes.flatMap(([theme, props]) =>
    [...kPage, "--color-primary-bg", ["--color-fill", "--color-bg-container"] as Ground].map((ground) => ({
      theme,
      props,
      ground,
      name: Array.isArray(ground) ? ground.join(" over ") : ground,
    })),
  );
  it.each(ringCases)("$theme: the focus ring on $name stands at 3:1", ({ props, ground }) => {
    const behind = over(props, ground);
    expect(ratio(colour(tokenOf(props, "--color-focus-ring"), behind), behind)).toBeGreaterThanOrEqual(3);
  });

  // Off: the tertiary-text knob on the fill track; on: the container-coloured knob on the
  // text-coloured track; each track over the page.
  const switchCases = kThemes.flatMap(([theme, props]) =>
    [
      {
        state: "off",
        knob: "--color-text-tertiary",
        track: ["--color-fill", "--color-bg-container"] as Ground,
      },
      { state: "on", knob: "--color-bg-container", track: "--color-text" as Ground },
    ].map((state) => ({ theme, props, ...state })),
  );
  it.each(switchCases)(
    "$theme: a switch's knob when $state stands at 3:1 on its track",
    ({ props, knob, track }) => {
      const behind = over(props, track);
      expect(ratio(colour(tokenOf(props, knob), behind), behind)).toBeGreaterThanOrEqual(3);
    },
  );
});
