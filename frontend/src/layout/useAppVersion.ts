// The program's version as the host reports it; "unknown" until it answers, or when it cannot.
import { useEffect, useState } from "react";
import { getAppVersion } from "../api/appInfo";

export function useAppVersion(): string {
  const [appVersion, setAppVersion] = useState("unknown");
  useEffect(() => {
    getAppVersion()
      .then((version) => setAppVersion(typeof version === "string" && version !== "" ? version : "unknown"))
      .catch(() => {});
  }, []);
  return appVersion;
}
