// What a delivered file's card does: open it in the artifact viewer window, with the system's
// application, or in the file manager. Failures are logged; the card stays as it is.
import { api } from "../../../api/commands";

const logFailure = (what: string) => (error: unknown) => console.error(what, error);

export function useDeliverableActions(filePath: string) {
  return {
    view: () => void api.artifactViewer.open({ filePath }).catch(logFailure("open artifact window failed")),
    openWithSystem: () =>
      void api.fileOps.openWithSystem({ path: filePath }).catch(logFailure("open with system failed")),
    reveal: () =>
      void api.fileOps.revealInFolder({ path: filePath }).catch(logFailure("reveal in folder failed")),
  };
}
