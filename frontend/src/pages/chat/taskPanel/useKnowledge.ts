// The knowledge tab's state and calls: the bound folder's wiki and cards, loaded again when the
// folder changes and when a generation ends; a generation started here and its progress.
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../../api/commands";
import type { CardSummary, KnowledgeProgress } from "../../../api/contract.gen";
import { errorText } from "../../../api/errorText";
import { kKnowledgeProgress, listenUntilStopped } from "../../../api/events";
import type { BoundWorkspace } from "./workspace";

export interface KnowledgeView {
  wiki: string | null; // null: not generated
  cards: CardSummary[];
}

const kNothing: KnowledgeView = { wiki: null, cards: [] };

// The folder's cards and wiki; a wiki that cannot be read counts as not generated, cards that
// cannot be listed as none (and then the wiki is not read).
async function loadKnowledge(workspace: BoundWorkspace): Promise<KnowledgeView> {
  if (!workspace.bound) return kNothing;
  let cards: CardSummary[];
  try {
    const answer = await api.knowledge.listCards({ workspace: workspace.root });
    cards = Array.isArray(answer) ? answer : [];
  } catch {
    return kNothing;
  }
  const wiki = await api.knowledge.readWiki({ workspace: workspace.root }).catch(() => "");
  return { wiki: typeof wiki === "string" && wiki !== "" ? wiki : null, cards };
}

export function useKnowledge(workspace: BoundWorkspace) {
  const [view, setView] = useState<KnowledgeView>(kNothing);
  const loads = useRef(0);
  const { bound, root } = workspace;
  const reload = useCallback(() => {
    const turn = ++loads.current;
    void loadKnowledge({ bound, root }).then((next) => {
      // Only the latest load is shown (the folder may have changed meanwhile).
      if (loads.current === turn) setView(next);
    });
  }, [bound, root]);
  useEffect(reload, [reload]);

  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState("");

  useEffect(
    () =>
      listenUntilStopped<KnowledgeProgress>(kKnowledgeProgress, (progress) => {
        setMessage(progress.message);
        if (progress.done) {
          setBusy(false);
          reload();
        }
      }),
    [reload],
  );

  const generate = async () => {
    if (!workspace.bound) return;
    setBusy(true);
    setMessage("正在生成知识…");
    try {
      await api.knowledge.generate({ workspace: workspace.root });
    } catch (error) {
      setMessage(`生成失败：${errorText(error)}`);
      setBusy(false);
    }
  };

  return { view, busy, message, generate };
}
