// The option pills of the current mode in the composer's tool row: the video sub-mode, the
// image type (with the poster type), the music sub-mode, the company template, and in code
// mode the team pill and the Spec and Goal chips.
import {
  ChevronDownIcon,
  CloseIcon,
  PeopleIcon,
  ImageIcon,
  MusicIcon,
  TemplateIcon,
  VideoIcon,
} from "../controls/icons";
import { modeStore, type ModeState, type MusicSubMode, type VideoSubMode } from "../layout/modeStore";
import {
  imageTypes,
  kTemplateTitle,
  musicSubModes,
  posterTypes,
  rowOf,
  teamModes,
  toolPillsOf,
  videoSubModes,
} from "./composerModes";
import { OptionEntry, OptionMenu } from "./ModeMenu";
import type { QuestFlags, TeamMode } from "./sendOptions";
import { Badge } from "../controls/Badge";

export type ToolMenu = "mode" | "team" | "video" | "image" | "music";

export interface ModeOptionsProps {
  mode: ModeState;
  flags: QuestFlags;
  openMenu: ToolMenu | null;
  onToggleMenu: (menu: ToolMenu) => void;
  onTeamPill: () => void;
  onTeam: (team: TeamMode) => void;
  onFlagOff: (which: "spec" | "goal") => void;
  onTemplate: () => void;
}

export function ModeOptions(props: ModeOptionsProps) {
  const { mode, flags, openMenu } = props;
  const choose = (menu: ToolMenu, set: () => void) => {
    set();
    props.onToggleMenu(menu);
  };
  return (
    <>
      {toolPillsOf(mode.workspaceMode).map((pill) => {
        switch (pill) {
          case "videoSubMode":
            return (
              <OptionMenu
                key={pill}
                label="视频模式"
                icon={<VideoIcon size={13} />}
                rows={videoSubModes}
                value={mode.videoSubMode}
                open={openMenu === "video"}
                onToggle={() => props.onToggleMenu("video")}
                onChoose={(id) => choose("video", () => modeStore.setVideoSubMode(id as VideoSubMode))}
              />
            );
          case "imageType":
            return (
              <OptionMenu
                key={pill}
                label="图片类型"
                icon={<ImageIcon size={13} />}
                rows={imageTypes}
                value={mode.imageType}
                open={openMenu === "image"}
                onToggle={() => props.onToggleMenu("image")}
                onChoose={(id) => choose("image", () => modeStore.setImageType(id))}
                extra={
                  rowOf(imageTypes, mode.imageType).id === "poster" && (
                    <div role="group" aria-label="海报类型">
                      <div className="q-menu-divider" role="separator" />
                      <div className="q-composer-menu-heading">海报类型</div>
                      {posterTypes.map((row) => (
                        <OptionEntry
                          key={row.id}
                          row={row}
                          checked={row.id === rowOf(posterTypes, mode.posterType).id}
                          onChoose={() => choose("image", () => modeStore.setPosterType(row.id))}
                        />
                      ))}
                    </div>
                  )
                }
              />
            );
          case "musicSubMode":
            return (
              <OptionMenu
                key={pill}
                label="音乐模式"
                icon={<MusicIcon size={13} />}
                rows={musicSubModes}
                value={mode.musicSubMode}
                open={openMenu === "music"}
                onToggle={() => props.onToggleMenu("music")}
                onChoose={(id) => choose("music", () => modeStore.setMusicSubMode(id as MusicSubMode))}
              />
            );
          case "template":
            return (
              <button
                key={pill}
                type="button"
                className="q-outline-button q-composer-pill q-option-pill"
                title={kTemplateTitle}
                onClick={props.onTemplate}
              >
                <TemplateIcon size={13} />
                <span>模板</span>
              </button>
            );
          case "team":
            return <TeamPill key={pill} {...props} />;
          case "questChips":
            return <QuestChips key={pill} flags={flags} onFlagOff={props.onFlagOff} />;
        }
      })}
    </>
  );
}

function TeamPill(props: ModeOptionsProps) {
  const current = rowOf(teamModes, props.flags.team);
  const open = props.openMenu === "team";
  return (
    <div className="q-option-anchor">
      <button
        type="button"
        className="q-outline-button q-composer-pill q-option-pill"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={`协作方式：${current.label}`}
        onClick={props.onTeamPill}
      >
        <PeopleIcon size={13} />
        <span>{current.label}</span>
        {current.mark && (
          <Badge shape="mark" tone="primary">
            {current.mark}
          </Badge>
        )}
        <ChevronDownIcon size={12} />
      </button>
      {open && (
        <>
          <div className="q-menu-layer" onClick={() => props.onToggleMenu("team")} />
          <div className="q-popover q-composer-menu q-option-menu" role="menu" aria-label="协作方式">
            {teamModes.map((row) => (
              <OptionEntry
                key={row.id}
                row={row}
                mark={row.mark}
                checked={row.id === current.id}
                onChoose={() => props.onTeam(row.id)}
              />
            ))}
          </div>
        </>
      )}
    </div>
  );
}

// The chips of the quest flags that are on; a click turns its flag off.
const kQuestChips: readonly { flag: "spec" | "goal"; label: string; hint: string }[] = [
  { flag: "spec", label: "Spec", hint: "Spec 驱动：先制定方案，确认后再执行（点击关闭）" },
  { flag: "goal", label: "Goal", hint: "目标模式：设定目标，持续推进直至完成（点击关闭）" },
];

function QuestChips({
  flags,
  onFlagOff,
}: {
  flags: QuestFlags;
  onFlagOff: (which: "spec" | "goal") => void;
}) {
  return (
    <>
      {kQuestChips
        .filter((chip) => flags[chip.flag])
        .map((chip) => (
          <button
            key={chip.flag}
            type="button"
            className="q-quest-chip"
            title={chip.hint}
            onClick={() => onFlagOff(chip.flag)}
          >
            {chip.label}
            <CloseIcon size={10} />
          </button>
        ))}
    </>
  );
}
