// Company mode's send: starts an AI company on the account server with the text as its goal,
// says so in the company notice and, once founded, goes to the company page.
import { useEffect, useRef } from "react";
import { useNavigate } from "react-router";
import { companyApi, failureNotice } from "../company/companyApi";
import { useNotice } from "../controls/useNotice";
import { kCompanyFailed, kCompanyFounded } from "./composerModes";

export const kCompanyRouteDelayMs = 400;

export function useCompanyStart(): { notice: string | null; start: (goal: string) => void } {
  const navigate = useNavigate();
  const [notice, show] = useNotice(3200);
  const running = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const start = (goal: string) => {
    if (goal === "" || running.current) return;
    running.current = true;
    companyApi
      .startCompanyAutopilot(goal)
      .then(() => {
        show(kCompanyFounded);
        timer.current = setTimeout(() => navigate("/company"), kCompanyRouteDelayMs);
      })
      .catch((error: unknown) => show(failureNotice(error, kCompanyFailed)))
      .finally(() => {
        running.current = false;
      });
  };
  return { notice, start };
}
