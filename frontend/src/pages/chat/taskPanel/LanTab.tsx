// The "局域网" tab: LAN collaboration, which nothing in the system supplies yet, so each sub-tab
// shows its empty state.
import { MessageIcon, MergeIcon, NetworkIcon, PeopleIcon } from "../../../controls/icons";
import type { LanSub } from "./panelState";
import type { Tab } from "../../../controls/TabRow";
import { SubTabs } from "./SubTabs";

const kLanTabs: readonly (Tab<LanSub> & { empty: string })[] = [
  { key: "peers", label: "节点", icon: NetworkIcon, empty: "局域网协作未启用。" },
  { key: "chat", label: "群聊", icon: MessageIcon, empty: "暂无群聊消息。" },
  { key: "roles", label: "职位", icon: PeopleIcon, empty: "暂无职位分配。" },
  { key: "changes", label: "合并", icon: MergeIcon, empty: "暂无待合并变更。" },
];

export function LanTab({ sub, setSub }: { sub: LanSub; setSub: (key: LanSub) => void }) {
  const shown = kLanTabs.find((tab) => tab.key === sub) ?? kLanTabs[0]!;
  return (
    <div className="q-tp-lan">
      <SubTabs tabs={kLanTabs} value={sub} onChange={setSub} />
      <p className="q-tp-empty">{shown.empty}</p>
    </div>
  );
}
