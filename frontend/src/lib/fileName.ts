// A text as a file name: each character that a file name cannot hold on some system becomes "_".
export const safeFileName = (name: string): string => name.replace(/[\\/:*?"<>|]/g, "_");
