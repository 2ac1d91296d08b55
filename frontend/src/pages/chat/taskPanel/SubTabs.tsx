// The row of sub-tabs of the knowledge and LAN tabs; the chosen one is highlighted.
import { TabRow, type Tab } from "../../../controls/TabRow";

export function SubTabs<K extends string>(props: {
  tabs: readonly Tab<K>[];
  value: K;
  onChange: (key: K) => void;
}) {
  return <TabRow {...props} className="q-tp-subtabs" tabClassName="q-tp-subtab" />;
}
