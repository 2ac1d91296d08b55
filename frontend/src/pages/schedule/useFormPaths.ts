// The schedule form's folders and files, chosen in the system's dialog: the working folder, and
// files or folders added to the task's context. A cancelled dialog changes nothing.
import { openFileDialog } from "../../api/dialogs";
import { addContextItems, type ContextItem, type ScheduleForm } from "./scheduleRules";

const pathsOf = (answer: string | string[] | null | undefined): string[] =>
  answer == null ? [] : Array.isArray(answer) ? answer : [answer];

export function useFormPaths(form: ScheduleForm, set: (fields: Partial<ScheduleForm>) => void) {
  const chooseWorkDir = async () => {
    const paths = pathsOf(await openFileDialog({ directory: true, multiple: false, title: "选择工作目录" }));
    if (paths[0]) set({ workDir: paths[0] });
  };
  const addContext = async (type: ContextItem["type"]) => {
    const title = type === "file" ? "添加文件上下文" : "添加文件夹上下文";
    const paths = pathsOf(await openFileDialog({ directory: type === "folder", multiple: true, title }));
    if (paths.length) set({ contextItems: addContextItems(form.contextItems, type, paths) });
  };

  return { chooseWorkDir, addContext };
}
