// The text of a rejection, for showing to the user: hosts reject with the
// command's error text; the page's own failures are Error objects. The system's
// own words for a failed file operation ("Not a directory (os error 20)") are
// shown in Chinese.
export function errorText(error: unknown): string {
  return inChinese(rawText(error));
}

function rawText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error !== null && typeof error === "object" && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  return String(error);
}

// The errors a file operation meets most: their number, the system's words and the Chinese.
const kSystemErrors: readonly [number, string, string][] = [
  [1, "Operation not permitted", "不允许该操作"],
  [2, "No such file or directory", "文件或文件夹不存在"],
  [5, "Input/output error", "读写出错"],
  [13, "Permission denied", "没有权限"],
  [16, "Device or resource busy", "文件正被占用"],
  [17, "File exists", "已存在同名项"],
  [18, "Invalid cross-device link", "不能跨磁盘移动"],
  [20, "Not a directory", "路径中有一项不是文件夹"],
  [21, "Is a directory", "这是一个文件夹"],
  [22, "Invalid argument", "参数无效"],
  [24, "Too many open files", "打开的文件过多"],
  [26, "Text file busy", "文件正被占用"],
  [27, "File too large", "文件过大"],
  [28, "No space left on device", "磁盘空间不足"],
  [30, "Read-only file system", "磁盘只读"],
  [36, "File name too long", "名称过长"],
  [39, "Directory not empty", "文件夹不为空"],
  [40, "Too many levels of symbolic links", "链接循环"],
  [122, "Disk quota exceeded", "超出磁盘配额"],
];

const kByNumber = new Map(kSystemErrors.map(([number, , chinese]) => [number, chinese]));
const kByWords = new Map(kSystemErrors.map(([, words, chinese]) => [words, chinese]));

const kSystemError = /[A-Z][^:()\n]*\(os error (\d+)\)/g;

// Each "… (os error N)" in the text, and a text that is the system's words alone (as some
// commands answer a failed write: "Not a directory").
function inChinese(text: string): string {
  const whole = kByWords.get(text);
  if (whole !== undefined) return whole;
  return text.replace(kSystemError, (found, number: string) => kByNumber.get(Number(number)) ?? found);
}
