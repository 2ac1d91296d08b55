// The composer's left tools: the "+" button with its menu, the mode menu and the current mode's
// option pills.
import { PlusIcon } from "../controls/icons";
import { PlusMenu } from "./ComposerMenus";
import { ModeMenu } from "./ModeMenu";
import { ModeOptions } from "./ModeOptions";
import type { Composer } from "./useComposer";
import { IconButton } from "../controls/IconButton";

export function ComposerModeBar({ composer }: { composer: Composer }) {
  const { mode, flags } = composer;
  return (
    <div className="q-composer-tools-left">
      <IconButton
        className="q-composer-icon-button"
        aria-haspopup="menu"
        aria-expanded={composer.plusOpen}
        onClick={composer.togglePlus}
        label="添加上下文、技能"
      >
        <PlusIcon size={16} />
      </IconButton>
      {composer.plusOpen && (
        <PlusMenu
          chatMode={mode.workspaceMode === "chat"}
          codeMode={mode.workspaceMode === "code"}
          takesImages={composer.takesImages}
          skills={composer.skills}
          spec={flags.spec}
          goal={flags.goal}
          onImages={composer.chooseImages}
          onToken={composer.addToken}
          onToggleFlag={composer.toggleFlag}
          onClose={composer.closePlus}
        />
      )}
      <ModeMenu
        mode={mode.workspaceMode}
        open={composer.toolMenu === "mode"}
        onToggle={composer.onModePill}
        onChoose={composer.chooseMode}
      />
      <ModeOptions
        mode={mode}
        flags={flags}
        openMenu={composer.toolMenu}
        onToggleMenu={composer.toggleToolMenu}
        onTeamPill={composer.onTeamPill}
        onTeam={composer.chooseTeam}
        onFlagOff={composer.flagOff}
        onTemplate={composer.useTemplate}
      />
    </div>
  );
}
