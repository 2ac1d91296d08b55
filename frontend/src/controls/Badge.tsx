// A small label in one of the theme's tones: a pill (the default), a tag or a mark.
import type { HTMLAttributes } from "react";

// "plain" has no colour of its own.
export type BadgeTone = "neutral" | "primary" | "success" | "info" | "warning" | "error" | "plain";

export interface BadgeProps extends HTMLAttributes<HTMLSpanElement> {
  tone?: BadgeTone;
  shape?: "pill" | "tag" | "mark";
  // A badge of something under way pulses.
  busy?: boolean;
}

export function Badge({ tone = "neutral", shape = "pill", busy, className, ...rest }: BadgeProps) {
  return (
    <span
      className={className ? `q-badge ${className}` : "q-badge"}
      data-tone={tone}
      data-shape={shape}
      data-busy={busy || undefined}
      {...rest}
    />
  );
}
