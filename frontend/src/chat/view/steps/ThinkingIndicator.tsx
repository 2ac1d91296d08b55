// The status bar above the composer while a reply streams: a word that changes every 2.5 s, or
// the running tool's label, and the time since the phase began.
import { useEffect, useState, type ComponentType } from "react";
import {
  BookIcon,
  BranchIcon,
  ChartIcon,
  CompassIcon,
  CpuIcon,
  LightbulbIcon,
  ListStepsIcon,
  MessageIcon,
  WrenchIcon,
  type IconProps,
} from "../../../controls/icons";
import { runningToolLabel } from "../toolLabels";
import "../chatView.css";

export const thinkingWords: readonly { word: string; label: string; icon: ComponentType<IconProps> }[] = [
  { word: "thinking", label: "思考中", icon: LightbulbIcon },
  { word: "analyzing", label: "分析中", icon: ChartIcon },
  { word: "considering", label: "考虑中", icon: MessageIcon },
  { word: "reading", label: "阅读中", icon: BookIcon },
  { word: "understanding", label: "理解中", icon: LightbulbIcon },
  { word: "processing", label: "处理中", icon: CpuIcon },
  { word: "reasoning", label: "推理中", icon: BranchIcon },
  { word: "reflecting", label: "反思中", icon: MessageIcon },
  { word: "planning", label: "规划中", icon: ListStepsIcon },
  { word: "exploring", label: "探索中", icon: CompassIcon },
];

const kTickMs = 100;
const kWordMs = 2500;

const randomWord = () => Math.floor(Math.random() * thinkingWords.length);

// The seconds shown: since `startedAt` when that lies in the past, else the indicator's own count.
export function elapsedSeconds(startedAt: number | null | undefined, counterMs: number, now: number): string {
  const since = startedAt && startedAt > 0 ? now - startedAt : 0;
  const ms = since > 0 ? since : counterMs;
  return `${(ms / 1000).toFixed(1)}s`;
}

export interface ThinkingIndicatorProps {
  mode: "tool" | "generating";
  toolName?: string;
  toolArgs?: string;
  startedAt?: number | null;
}

export function ThinkingIndicator({ mode, toolName = "", toolArgs = "", startedAt }: ThinkingIndicatorProps) {
  const [counter, setCounter] = useState(0);
  const [word, setWord] = useState(randomWord);
  useEffect(() => {
    const tick = setInterval(() => setCounter((c) => c + kTickMs), kTickMs);
    const change = setInterval(() => setWord(randomWord()), kWordMs);
    return () => {
      clearInterval(tick);
      clearInterval(change);
    };
  }, []);
  const current = thinkingWords[word]!;
  const label = (mode === "tool" ? runningToolLabel(toolName, toolArgs) : current.label).replace(
    /[.。]+$/,
    "",
  );
  const Icon = mode === "tool" ? WrenchIcon : current.icon;
  return (
    <div className="q-thinking" role="status">
      <Icon size={14} />
      <span className="q-thinking-label">
        {label}
        <span className="q-thinking-dots">...</span>
      </span>
      {startedAt && startedAt > 0 ? (
        <span className="q-thinking-time">{elapsedSeconds(startedAt, counter, Date.now())}</span>
      ) : null}
    </div>
  );
}
