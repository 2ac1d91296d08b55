// Views whose content comes with their own pages; each shows an empty frame
// until then.
function Placeholder({ name }: { name: string }) {
  return <div className="q-page" data-page={name} />;
}

export const CodeCanvasPage = () => <Placeholder name="canvas" />;
export const WritingPage = () => <Placeholder name="writing" />;
