// Each document `data-theme` with its colour scheme, as the page applies them (src/theme/themes.ts
// of the front end; "system" is "light" or "dark").
export const kThemes = [
  ["light", "light"],
  ["dark", "dark"],
  ["style-pink", "light"],
  ["style-purple", "dark"],
  ["style-blue", "dark"],
  ["style-green", "light"],
  ["style-parchment", "light"],
];
