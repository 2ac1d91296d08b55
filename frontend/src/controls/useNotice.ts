// A short notice that clears itself after `ms`; a new one restarts the time, and `clear` ends
// it at once.
import { useCallback, useEffect, useRef, useState } from "react";

export function useNotice(ms: number): [string | null, (text: string) => void, () => void] {
  const [notice, setNotice] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stop = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stop, []);
  const show = useCallback(
    (text: string) => {
      stop();
      setNotice(text);
      timer.current = setTimeout(() => {
        timer.current = null;
        setNotice(null);
      }, ms);
    },
    [ms],
  );
  const clear = useCallback(() => {
    stop();
    setNotice(null);
  }, []);
  return [notice, show, clear];
}
