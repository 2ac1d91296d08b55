// A result document's file, read and parsed, as the dashboard shows it.
import { useCallback, useEffect, useState } from "react";
import { api } from "../api/commands";
import { errorText } from "../api/errorText";
import { readResultDocument, type ResultDocument } from "./resultDocument";

export type LoadState =
  { state: "loading" } | { state: "failed"; error: string } | { state: "shown"; document: ResultDocument };

// The file's document, read again whenever the path changes or `reload` is called.
export function useResultDocument(filePath: string) {
  const [load, setLoad] = useState<LoadState>({ state: "loading" });
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    setLoad({ state: "loading" });
    api.fileOps.readFileContent({ path: filePath }).then(
      (text) => {
        if (!live) return;
        const read = readResultDocument(text);
        setLoad(
          read.ok ? { state: "shown", document: read.document } : { state: "failed", error: read.error },
        );
      },
      (failure: unknown) => live && setLoad({ state: "failed", error: errorText(failure) }),
    );
    return () => {
      live = false;
    };
  }, [filePath, attempt]);
  const reload = useCallback(() => setAttempt((n) => n + 1), []);
  return { load, reload };
}
