// The top of a page reached from the sidebar's "更多": the way back to the chat, then the page's
// head (its title, lead line and actions).
import { useNavigate } from "react-router";
import { ArrowLeftIcon } from "../controls/icons";
import "./subpage.css";

export function SubpageHead({
  title,
  lead,
  className,
  children,
}: {
  title: string;
  lead: string;
  // The head's own class.
  className: string;
  // The actions at the head's right.
  children?: React.ReactNode;
}) {
  const navigate = useNavigate();
  return (
    <>
      <button type="button" className="q-subpage-back" title="返回对话" onClick={() => navigate("/app")}>
        <ArrowLeftIcon size={14} />
        返回
      </button>
      <header className={`q-page-head ${className}`}>
        <div>
          <h1>{title}</h1>
          <p>{lead}</p>
        </div>
        {children}
      </header>
    </>
  );
}
