// Page-wide signals: DOM events on the window named with the product prefix.

export const kSessionExpired = "quenlow:session-expired";

export function dispatchPageEvent(name: string): void {
  window.dispatchEvent(new Event(name));
}

// A scheduled task was created, changed, run or deleted.
export const kScheduledTasksChanged = "quenlow:scheduled-tasks-changed";
