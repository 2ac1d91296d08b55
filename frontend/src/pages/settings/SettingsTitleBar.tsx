// The settings page's title bar: back to the workbench, the feedback pill and the window
// buttons; its empty parts move the window.
import { useNavigate } from "react-router";
import { TitleButtons, WindowButtons, type TitleButtonSpec } from "../../controls/TitleButtons";
import { FeedbackIcon, ArrowLeftIcon } from "../../controls/icons";
import { kDragRegionAttr } from "../../controls/dragRegions";
import "../../layout/layout.css";

const dragRegion = { [kDragRegionAttr]: "" };

export function SettingsTitleBar({
  feedbackOpen,
  onToggleFeedback,
}: {
  feedbackOpen: boolean;
  onToggleFeedback: () => void;
}) {
  const navigate = useNavigate();
  const buttons: TitleButtonSpec[] = [
    {
      key: "back",
      kind: "pill",
      label: "返回",
      icon: <ArrowLeftIcon size={13} />,
      onClick: () => navigate("/app"),
    },
    {
      key: "feedback",
      kind: "pill",
      label: "问题反馈",
      icon: <FeedbackIcon size={13} />,
      pressed: feedbackOpen,
      onClick: onToggleFeedback,
    },
  ];
  return (
    <header className="q-titlebar q-settings-titlebar" {...dragRegion}>
      <div className="q-titlebar-group" {...dragRegion}>
        <TitleButtons buttons={buttons} />
      </div>
      <div className="q-titlebar-spacer" {...dragRegion} />
      <div className="q-titlebar-group" {...dragRegion}>
        <WindowButtons />
      </div>
    </header>
  );
}
