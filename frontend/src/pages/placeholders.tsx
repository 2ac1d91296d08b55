// Views whose content comes with their own pages; each shows an empty frame
// until then.
function Placeholder({ name }: { name: string }) {
  return <div className="q-page" data-page={name} />;
}

export const SkillsPage = () => <Placeholder name="skills" />;
export const McpPage = () => <Placeholder name="mcp" />;
export const SchedulePage = () => <Placeholder name="schedule" />;
export const CodeCanvasPage = () => <Placeholder name="canvas" />;
export const WritingPage = () => <Placeholder name="writing" />;
