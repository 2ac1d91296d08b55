// Copies text to the clipboard; a failure is not reported (the buttons confirm all the same).
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // no clipboard here
  }
}
