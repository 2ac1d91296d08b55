// A Chinese text cut after each full stop, question or exclamation mark, the marks kept: the
// pieces a line may break between when no sentence should leave a word alone on a line.
export const sentences = (text: string): string[] =>
  text.split(/(?<=[。？！])/).filter((piece) => piece !== "");
