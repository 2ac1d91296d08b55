// What one send carries besides the text: the composer's mode, the code-mode flags and team
// mode, and the options of the media modes.
import type { SendOptions } from "../chat/chatStore";
import type { CatalogModel } from "../chat/modelCatalog";
import type { ModeState } from "../layout/modeStore";
import type { MediaModels } from "./composerModes";
import { isObject } from "../lib/json";
import { readItem, writeItem } from "../lib/storage";

export const kQuestOptionsKey = "quenlow_quest_opts";

export type TeamMode = "agent" | "experts";

export interface QuestFlags {
  spec: boolean;
  goal: boolean;
  team: TeamMode;
}

export function loadQuestFlags(): QuestFlags {
  const flags: QuestFlags = { spec: false, goal: false, team: "agent" };
  const text = readItem(kQuestOptionsKey);
  if (text === null) return flags;
  try {
    const stored: unknown = JSON.parse(text);
    if (!isObject(stored)) return flags;
    return {
      spec: stored.spec === true,
      goal: stored.goal === true,
      team: stored.team === "experts" ? "experts" : "agent",
    };
  } catch {
    return flags;
  }
}

export function storeQuestFlags(flags: QuestFlags): void {
  writeItem(kQuestOptionsKey, JSON.stringify(flags));
}

// Spec and Goal exclude each other: turning one on turns the other off.
export function toggleQuestFlag(flags: QuestFlags, which: "spec" | "goal"): QuestFlags {
  const on = !flags[which];
  if (which === "spec") return { ...flags, spec: on, goal: on ? false : flags.goal };
  return { ...flags, goal: on, spec: on ? false : flags.spec };
}

// The model of a media mode: the mode store's, else the composer's own, else "".
export function mediaModel(chosen: string, own: string | undefined): string {
  return chosen !== "" ? chosen : (own ?? "");
}

// The send options, fields in their order; those of other modes are left out.
export function buildSendOptions(mode: ModeState, flags: QuestFlags, media: MediaModels): SendOptions {
  const code = mode.workspaceMode === "code";
  const options: SendOptions = {
    mode: mode.workspaceMode,
    specEnabled: code && flags.spec,
    goalEnabled: code && flags.goal,
    teamMode: flags.team,
  };
  if (mode.workspaceMode === "video") {
    options.videoSubMode = mode.videoSubMode;
    options.videoModel = mediaModel(mode.videoModel, media.video);
  } else if (mode.workspaceMode === "image") {
    options.imageType = mode.imageType;
    if (mode.imageType === "poster") options.posterType = mode.posterType;
    options.imageModel = mediaModel(mode.imageModel, media.image);
  } else if (mode.workspaceMode === "music") {
    options.musicSubMode = mode.musicSubMode;
    options.musicModel = mediaModel(mode.musicModel, media.music);
  }
  return options;
}

// Whether the current model takes images: a model not in the list (also "auto" and the "tier:"
// keys) does; a listed one when it is multimodal and its preferences keep that on.
export function modelTakesImages(
  models: readonly CatalogModel[],
  currentModel: string,
  prefsMultimodal: (model: CatalogModel) => boolean,
): boolean {
  const model = models.find((m) => m.key === currentModel);
  if (!model) return true;
  return model.multimodal === true && prefsMultimodal(model);
}
