// The host's updater, through its plugin commands: `check` answers the newer version's record or
// null; `download_and_install` fetches, verifies and installs it, reporting its progress as
// "updater://progress" events while it runs.
import { invokeCommand, listenEvent } from "./bridge";
import { isObject } from "../lib/json";

export const kUpdaterProgressEvent = "updater://progress";

export type UpdateProgress =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface Update {
  version: string;
  currentVersion: string;
  date: string;
  body: string;
  rawJson: unknown;
  downloadAndInstall: (onEvent: (progress: UpdateProgress) => void) => Promise<void>;
}

export interface Updater {
  check: () => Promise<Update | null>;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

async function downloadAndInstall(onEvent: (progress: UpdateProgress) => void): Promise<void> {
  const stop = await listenEvent<UpdateProgress>(kUpdaterProgressEvent, onEvent);
  try {
    await invokeCommand("plugin:updater|download_and_install", {});
  } finally {
    stop();
  }
}

export const hostUpdater: Updater = {
  check: async () => {
    const answer = await invokeCommand<unknown>("plugin:updater|check", {});
    if (!isObject(answer)) return null;
    return {
      version: text(answer.version),
      currentVersion: text(answer.currentVersion),
      date: text(answer.date),
      body: text(answer.body),
      rawJson: answer.rawJson,
      downloadAndInstall,
    };
  },
};
