// A short notice: the dark pill at the bottom centre of the window, shown while `text` is set.
export function NoticePill({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <div className="q-notice-pill" role="status">
      {text}
    </div>
  );
}
