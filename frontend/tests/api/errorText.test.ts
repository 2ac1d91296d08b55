import { describe, expect, test } from "vitest";
import { errorText } from "../../src/api/errorText";

describe("errorText", () => {
  test.each([
    ["导出失败", "导出失败"],
    [new Error("对话不存在"), "对话不存在"],
    [{ message: "会话已过期" }, "会话已过期"],
    [
      "写入文件失败: /home/u/a-file/周报.html: Not a directory (os error 20)",
      "写入文件失败: /home/u/a-file/周报.html: 路径中有一项不是文件夹",
    ],
    ["No such file or directory (os error 2)", "文件或文件夹不存在"],
    ["Permission denied (os error 13); No space left on device (os error 28)", "没有权限; 磁盘空间不足"],
    // A number without a Chinese text keeps the system's words.
    ["Text file busy (os error 99)", "Text file busy (os error 99)"],
    // The system's words alone, as a failed export answers them; inside other text they stay.
    ["Not a directory", "路径中有一项不是文件夹"],
    ["No such file or directory", "文件或文件夹不存在"],
    ["Is a directory", "这是一个文件夹"],
    ["the folder Is a directory", "the folder Is a directory"],
    [42, "42"],
  ])("%j reads %j", (error, shown) => {
    expect(errorText(error)).toBe(shown);
  });
});
