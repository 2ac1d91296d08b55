// The writing page's export: the document as one HTML file, written where the system's save
// dialog answers; a cancelled dialog writes nothing. The notice says where it went or why not.
import { api } from "../../api/commands";
import { saveFileDialog } from "../../api/dialogs";
import { errorText } from "../../api/errorText";
import { exportFileName, exportedHtml, selfContainedBody } from "./writingExport";

// The calls the export makes: the save dialog, then the write.
export const kWritingHost = { saveFileDialog, writeFileContent: api.fileOps.writeFileContent };
export function useWritingExport(notify: (text: string) => void) {
  return async (title: string, editor: HTMLElement | null) => {
    const html = exportedHtml(title, editor ? selfContainedBody(editor) : "");
    try {
      const path = await kWritingHost.saveFileDialog({
        title: "导出 HTML",
        defaultPath: exportFileName(title),
        filters: [{ name: "HTML", extensions: ["html"] }],
      });
      if (!path) return;
      await kWritingHost.writeFileContent({ path, content: html });
      notify(`已导出到 ${path}`);
    } catch (error) {
      notify(`导出失败：${errorText(error)}`);
    }
  };
}
