// The system tab's one read: the platform the host runs on.
import { useEffect, useState } from "react";
import { api } from "../../../api/commands";

// The host's `os`, null until it has answered; a failed read leaves the bare "本地运行".
export function useHostOs(): string | null {
  const [os, setOs] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    api.shell
      .getDeviceInfo()
      .then((info) => live && setOs(typeof info?.os === "string" ? info.os : null))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  return os;
}
