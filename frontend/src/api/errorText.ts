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

// The errors a file operation meets most, by their number.
const kSystemErrors: Record<number, string> = {
  1: "不允许该操作",
  2: "文件或文件夹不存在",
  5: "读写出错",
  13: "没有权限",
  16: "文件正被占用",
  17: "已存在同名项",
  18: "不能跨磁盘移动",
  20: "路径中有一项不是文件夹",
  21: "这是一个文件夹",
  22: "参数无效",
  24: "打开的文件过多",
  26: "文件正被占用",
  27: "文件过大",
  28: "磁盘空间不足",
  30: "磁盘只读",
  36: "名称过长",
  39: "文件夹不为空",
  40: "链接循环",
  122: "超出磁盘配额",
};

const kSystemError = /[A-Z][^:()\n]*\(os error (\d+)\)/g;

function inChinese(text: string): string {
  return text.replace(kSystemError, (whole, number: string) => kSystemErrors[Number(number)] ?? whole);
}
