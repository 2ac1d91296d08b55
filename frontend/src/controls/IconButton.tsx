// A button that shows an icon alone: its label is both its tooltip and its accessible name.
import type { ButtonHTMLAttributes, Ref } from "react";

export interface IconButtonProps extends Omit<
  ButtonHTMLAttributes<HTMLButtonElement>,
  "type" | "title" | "aria-label"
> {
  label: string;
  ref?: Ref<HTMLButtonElement>;
}

export function IconButton({ label, ...rest }: IconButtonProps) {
  return <button type="button" title={label} aria-label={label} {...rest} />;
}
