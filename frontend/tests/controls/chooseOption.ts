// Test steps for the page's drop-down (SelectMenu): its button, its options and a choice.
import { fireEvent, screen, within } from "@testing-library/react";

type Scope = Pick<typeof screen, "getByRole">;

// The drop-down named `label` (its button), within `scope`.
export const selectButton = (label: string, scope: Scope = screen) =>
  scope.getByRole("button", { name: label }) as HTMLButtonElement;

// Opens the drop-down named `label` and answers its options.
export function openOptions(label: string, scope: Scope = screen): HTMLElement[] {
  fireEvent.click(selectButton(label, scope));
  return within(screen.getByRole("listbox", { name: label })).getAllByRole("option");
}

// Opens the drop-down named `label` and chooses the option named `option`.
export function chooseOption(label: string, option: string, scope: Scope = screen): void {
  fireEvent.click(selectButton(label, scope));
  fireEvent.click(within(screen.getByRole("listbox", { name: label })).getByRole("option", { name: option }));
}
