// The files tab's reads: a folder's entries, listed once when it is first opened, the bound
// folder's own entries, and the plain-text preview of the opened file. Nothing is written.
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../../api/commands";
import type { DirEntry } from "./fileTree";

export const kUnreadable = "（无法读取文件内容）";

// The folder's entries in the order given; a failure gives none.
async function listFolder(path: string): Promise<DirEntry[]> {
  try {
    const entries = await api.fileOps.listDirectory({ path });
    return Array.isArray(entries) ? entries : [];
  } catch {
    return [];
  }
}

// A folder of the tree: whether it is open, and its entries once listed.
export function useFolder(path: string) {
  const [open, setOpen] = useState(false);
  const [children, setChildren] = useState<DirEntry[] | null>(null);
  const asked = useRef(false);

  const toggle = () => {
    setOpen(!open);
    if (asked.current) return;
    asked.current = true;
    void listFolder(path).then(setChildren);
  };
  return { open, children, toggle };
}

// The root's entries, listed again whenever the bound folder changes; none while loading.
export function useRootEntries(root: string): DirEntry[] | null {
  const [entries, setEntries] = useState<DirEntry[] | null>(null);
  const lastRoot = useRef<string | null>(null);
  useEffect(() => {
    if (lastRoot.current === root) return;
    lastRoot.current = root;
    setEntries(null);
    if (root === "") {
      setEntries([]);
      return;
    }
    void listFolder(root).then((list) => {
      // An answer for a folder that is no longer bound is dropped.
      if (lastRoot.current === root) setEntries(list);
    });
  }, [root]);
  return entries;
}

// The opened file and its text; only the latest opening shows, and none outside a bound folder.
export function useFilePreview(bound: boolean) {
  const [selectedPath, setSelectedPath] = useState("");
  const [preview, setPreview] = useState("");
  const openRequest = useRef(0);

  const openFile = useCallback(
    async (path: string) => {
      const request = ++openRequest.current;
      setSelectedPath(path);
      if (!bound) {
        setPreview("");
        return;
      }
      let text = "";
      try {
        text = await api.fileOps.readFileContent({ path });
      } catch {
        text = "";
      }
      if (openRequest.current === request)
        setPreview(typeof text === "string" && text !== "" ? text : kUnreadable);
    },
    [bound],
  );
  return { selectedPath, preview, openFile };
}
