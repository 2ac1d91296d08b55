// Time texts from the back end. Its database writes UTC without a zone
// ("2026-03-01 08:15:00"); such a text is read as UTC, not as local time.
// Texts with a zone ("…Z", "…+08:00") keep it. Answers milliseconds since the
// epoch, or NaN for anything else.

const kTimeText =
  /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?\s*(Z|[+-]\d{2}:?\d{2})?$/i;

export function parseDbTime(text: string | null | undefined): number {
  if (typeof text !== "string") return NaN;
  const m = kTimeText.exec(text.trim());
  if (!m) return NaN;
  const [, y, mo, d, h = "0", mi = "0", s = "0", frac = "", zone] = m;
  const ms = Number(frac.padEnd(3, "0").slice(0, 3) || "0");
  const month = Number(mo) - 1;
  const utc = Date.UTC(Number(y), month, Number(d), Number(h), Number(mi), Number(s), ms);
  // Date.UTC rolls over out-of-range fields; such a text is no time.
  const check = new Date(utc);
  const inRange = Number(h) <= 23 && Number(mi) <= 59 && Number(s) <= 59;
  if (!inRange || check.getUTCMonth() !== month || check.getUTCDate() !== Number(d)) return NaN;
  if (!zone || zone.toUpperCase() === "Z") return utc;
  const sign = zone.startsWith("-") ? -1 : 1;
  const digits = zone.slice(1).replace(":", "");
  const offset = Number(digits.slice(0, 2)) * 60 + Number(digits.slice(2, 4));
  return utc - sign * offset * 60_000;
}
