// The providers' marks: simple drawings in a 24 x 24 view box.
import type { ReactElement } from "react";

interface Mark {
  color: string;
  glyph: string;
  shape: "circle" | "square" | "hexagon" | "diamond";
}

const kMarks: Record<string, Mark> = {
  openai: { color: "#0f0f0f", glyph: "AI", shape: "hexagon" },
  anthropic: { color: "#d97757", glyph: "A", shape: "square" },
  deepseek: { color: "#4d6bfe", glyph: "D", shape: "circle" },
  gemini: { color: "#4285f4", glyph: "G", shape: "diamond" },
  qwen: { color: "#615ced", glyph: "Q", shape: "hexagon" },
  kimi: { color: "#16191e", glyph: "K", shape: "square" },
  glm: { color: "#3859ff", glyph: "Z", shape: "circle" },
  grok: { color: "#000000", glyph: "X", shape: "square" },
  doubao: { color: "#1e6fff", glyph: "豆", shape: "circle" },
  ernie: { color: "#2932e1", glyph: "文", shape: "circle" },
  minimax: { color: "#e2167e", glyph: "M", shape: "square" },
  stepfun: { color: "#005aff", glyph: "S", shape: "diamond" },
  hunyuan: { color: "#0052d9", glyph: "混", shape: "circle" },
  xiaomi: { color: "#ff6900", glyph: "MI", shape: "square" },
  spark: { color: "#1a6cf4", glyph: "星", shape: "hexagon" },
  longcat: { color: "#ffc300", glyph: "L", shape: "circle" },
  kat: { color: "#ff4906", glyph: "K", shape: "diamond" },
  joyai: { color: "#e1251b", glyph: "J", shape: "circle" },
  unisound: { color: "#00a0e9", glyph: "U", shape: "hexagon" },
};

const kAliases: Record<string, string> = {
  claude: "anthropic",
  google: "gemini",
  alibaba: "qwen",
  moonshot: "kimi",
  zhipu: "glm",
  xai: "grok",
  bytedance: "doubao",
  baidu: "ernie",
  iflytek: "spark",
  meituan: "longcat",
};

// The mark's key for a provider name, or null for the generic mark.
export function markKey(provider: string | undefined): string | null {
  if (!provider) return null;
  const key = provider.toLowerCase();
  const resolved = kAliases[key] ?? key;
  return resolved in kMarks ? resolved : null;
}

function shape(mark: Mark): ReactElement {
  switch (mark.shape) {
    case "circle":
      return <circle cx="12" cy="12" r="11" fill={mark.color} />;
    case "square":
      return <rect x="1" y="1" width="22" height="22" rx="5" fill={mark.color} />;
    case "hexagon":
      return <path d="M12 1l9.5 5.5v11L12 23l-9.5-5.5v-11z" fill={mark.color} />;
    case "diamond":
      return <path d="M12 1l11 11-11 11L1 12z" fill={mark.color} />;
  }
}

export function ProviderMark({ provider }: { provider: string | undefined }) {
  const key = markKey(provider);
  if (key === null) {
    return (
      <g data-mark="generic">
        <circle cx="12" cy="12" r="11" fill="#22c55e" />
        <path
          d="M7 12.5l3.2 3.2L17 9"
          fill="none"
          stroke="#fff"
          strokeWidth="2.2"
          strokeLinecap="round"
          strokeLinejoin="round"
        />
      </g>
    );
  }
  const mark = kMarks[key]!;
  return (
    <g data-mark={key}>
      {shape(mark)}
      <text
        x="12"
        y="12"
        textAnchor="middle"
        dominantBaseline="central"
        fill={mark.color === "#ffc300" ? "#1a1a1a" : "#fff"}
        fontSize={mark.glyph.length > 1 ? 8.5 : 11}
        fontWeight="700"
        fontFamily="var(--font-ui)"
      >
        {mark.glyph}
      </text>
    </g>
  );
}
