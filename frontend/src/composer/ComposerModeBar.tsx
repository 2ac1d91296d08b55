// The composer's left tools: the "+" button with its menu, the mode menu and the current mode's
// option pills.
import { PlusIcon } from "../controls/icons";
import { PlusMenu } from "./ComposerMenus";
import { ModeMenu } from "./ModeMenu";
import { ModeOptions } from "./ModeOptions";
import type { Composer } from "./useComposer";
import { IconButton } from "../controls/IconButton";

export function ComposerModeBar({ composer }: { composer: Composer }) {
  const { mode } = composer;
  return (
    <div className="q-inline-row q-composer-tools-left">
      <IconButton
        className="q-composer-icon-button"
        aria-haspopup="menu"
        aria-expanded={composer.plusOpen}
        onClick={composer.togglePlus}
        label="添加上下文、技能"
      >
        <PlusIcon size={16} />
      </IconButton>
      {composer.plusOpen && <PlusMenu composer={composer} />}
      <ModeMenu
        mode={mode.workspaceMode}
        open={composer.toolMenu === "mode"}
        onToggle={composer.onModePill}
        onChoose={composer.chooseMode}
      />
      <ModeOptions composer={composer} />
    </div>
  );
}
