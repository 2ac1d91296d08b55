// A frame that runs deliverable HTML (a delivered file, the canvas preview): the host's frame
// document on an origin of its own, sandboxed without same-origin access, so the HTML's scripts
// run but reach neither this page, its storage nor the bridge. The frame says when it listens;
// it then gets the HTML once and replaces itself with it. New HTML means a new frame.
import { useLayoutEffect, useRef } from "react";
import { deliverableFrameUrl } from "../api/bridge";

interface FrameProps {
  html: string;
  title: string;
  className?: string;
}

function LoadedFrame({ html, title, className, src }: FrameProps & { src: string }) {
  const frame = useRef<HTMLIFrameElement>(null);
  // The frame says it is ready once. A layout effect listens in the task that inserts the frame,
  // before its document can load; a passive effect could run after that message and lose it.
  useLayoutEffect(() => {
    const onMessage = (event: MessageEvent) => {
      const target = frame.current?.contentWindow;
      if (!target || event.source !== target) return;
      if ((event.data as { quenlowDeliverableReady?: unknown } | null)?.quenlowDeliverableReady !== true)
        return;
      window.removeEventListener("message", onMessage);
      // The frame's origin is opaque: it cannot be named as the target.
      target.postMessage({ quenlowDeliverable: html }, "*");
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [html]);
  return <iframe ref={frame} className={className} title={title} sandbox="allow-scripts" src={src} />;
}

export function DeliverableFrame(props: FrameProps) {
  const src = deliverableFrameUrl();
  if (src === undefined) return <iframe className={props.className} title={props.title} sandbox="" />;
  return <LoadedFrame key={props.html} {...props} src={src} />;
}
