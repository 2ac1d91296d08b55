// A small label in one of the theme's tones: a pill (the default), a tag or a mark.
import type { CSSProperties, HTMLAttributes } from "react";

// "plain" has no colour of its own.
export type BadgeTone = "neutral" | "primary" | "success" | "info" | "warning" | "error" | "plain";

export interface BadgeProps extends HTMLAttributes<HTMLSpanElement> {
  tone?: BadgeTone;
  shape?: "pill" | "tag" | "mark";
  // A badge of something under way pulses.
  busy?: boolean;
}

// Each tone's background and text colour; a neutral badge takes the sheet's own.
const kToneColours: Record<Exclude<BadgeTone, "neutral">, [string, string]> = {
  primary: ["var(--color-primary-bg)", "var(--color-primary-text)"],
  success: ["var(--color-success-bg)", "var(--color-success)"],
  info: ["var(--color-info-bg)", "var(--color-info)"],
  warning: ["var(--color-warning-bg)", "var(--color-warning)"],
  error: ["var(--color-error-bg)", "var(--color-error)"],
  plain: ["none", "inherit"],
};

const toneStyle = (tone: BadgeTone) =>
  tone === "neutral"
    ? undefined
    : ({ "--q-badge-bg": kToneColours[tone][0], "--q-badge-ink": kToneColours[tone][1] } as CSSProperties);

export function Badge({ tone = "neutral", shape = "pill", busy, className, style, ...rest }: BadgeProps) {
  return (
    <span
      className={className ? `q-badge ${className}` : "q-badge"}
      style={{ ...toneStyle(tone), ...style }}
      data-tone={tone}
      data-shape={shape}
      data-busy={busy || undefined}
      {...rest}
    />
  );
}
