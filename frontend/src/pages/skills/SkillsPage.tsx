// The skills market's frame: the title, the 全部 / 已安装 filter and the empty state. The skills
// the agent uses are listed and mounted from the composer.
import { useState } from "react";
import "../subpage.css";
import "./skills.css";

type SkillsFilter = "all" | "installed";

const kFilters: readonly { value: SkillsFilter; label: string }[] = [
  { value: "all", label: "全部" },
  { value: "installed", label: "已安装" },
];

export function SkillsPage() {
  const [skillsFilter, setSkillsFilter] = useState<SkillsFilter>("all");
  return (
    <div className="q-page q-subpage q-skills-page" data-page="skills">
      <div className="q-skills-column">
        <header className="q-page-head q-skills-head">
          <div>
            <h1>技能市场</h1>
            <p>安装技能扩展 AI 的能力边界。</p>
          </div>
          <div className="q-skills-filter" role="group" aria-label="筛选">
            {kFilters.map((filter) => (
              <button
                key={filter.value}
                type="button"
                className={skillsFilter === filter.value ? "is-active" : ""}
                aria-pressed={skillsFilter === filter.value}
                onClick={() => setSkillsFilter(filter.value)}
              >
                {filter.label}
              </button>
            ))}
          </div>
        </header>
        <p className="q-skills-empty">暂无可用技能</p>
      </div>
    </div>
  );
}
