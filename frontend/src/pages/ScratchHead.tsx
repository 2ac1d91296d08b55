// The head of a scratch page (the code canvas, the writing page): its title, typed in place, and
// its one action.
export function ScratchHead(props: {
  title: string;
  // What the title field is called (its placeholder too).
  titleLabel: string;
  onTitle: (title: string) => void;
  action: string;
  onAction?: () => void;
}) {
  return (
    <header className="q-scratch-head">
      <input
        className="q-scratch-title"
        value={props.title}
        placeholder={props.titleLabel}
        aria-label={props.titleLabel}
        onChange={(event) => props.onTitle(event.target.value)}
      />
      <button type="button" className="q-scratch-button" onClick={props.onAction}>
        {props.action}
      </button>
    </header>
  );
}
