// The settings that nothing carries out yet, as data: each shows its control off and disabled
// with its badge ("暂未开放", the sandbox's "当前系统不可用"). `DisabledCard` shows a table of them.
export const kNotOpenBadge = "暂未开放";
export const kSandboxUnavailable = "当前系统不可用";

export type DisabledControl =
  | { kind: "switch"; label?: string }
  | { kind: "select"; value: string }
  | { kind: "buttons"; labels: readonly string[] };

export interface DisabledOption {
  title: string;
  description: string;
  control: DisabledControl;
  badge?: string;
}

const toggle: DisabledControl = { kind: "switch" };

export const kConnectionOptions: readonly DisabledOption[] = [
  { title: "远程访问", description: "通过移动端远程控制桌面", control: toggle },
  { title: "浏览器扩展", description: "启用浏览器自动化功能", control: toggle },
  { title: "防止睡眠", description: "工具执行时阻止系统进入睡眠", control: toggle },
];

// The sandbox does not exist on this system: its switch stays off and cannot be turned on.
export const kSandboxOptions: readonly DisabledOption[] = [
  {
    title: "启用",
    badge: kSandboxUnavailable,
    description: "开启虚拟化隔离沙箱",
    control: { kind: "switch", label: "启用沙箱" },
  },
];

export const kExperimentOptions: readonly DisabledOption[] = [
  {
    title: "进程折叠",
    description: "工具执行中的中间进程折叠方式",
    control: { kind: "select", value: "默认" },
  },
  {
    title: "旧版消息迁移",
    description: "检测并修复旧版对话格式",
    control: { kind: "buttons", labels: ["检查"] },
  },
];

export const kThemeColourOption: DisabledOption = {
  title: "主题色",
  description: "选择界面配色风格",
  control: { kind: "select", value: "默认" },
};

export const kOutputPreviewOptions: readonly DisabledOption[] = [
  {
    title: "产出预览",
    description: "画布/HTML 产出的默认展示位置",
    control: { kind: "select", value: "窗口" },
  },
];

export const kToolCallOptions: readonly DisabledOption[] = [
  { title: "提示补全", description: "输入时显示智能补全建议", control: toggle },
  { title: "工具调用默认展开", description: "工具执行时默认展开内部过程", control: toggle },
  { title: "IM 频道工具调用可见", description: "即时消息频道中显示工具执行状态", control: toggle },
  { title: "重复工具自动批准", description: "同一会话中相同工具调用自动放行", control: toggle },
];

export const kCloseWindowOption: DisabledOption = {
  title: "关闭窗口",
  description: "点击关闭按钮时的行为",
  control: { kind: "select", value: "询问" },
};

// Its description holds the privacy policy's link, which the tab adds.
export const kPrivacyOption: DisabledOption = {
  title: "隐私设置",
  description: "使用数据上报",
  control: { kind: "select", value: "同意" },
};

export const kCacheOptions: readonly DisabledOption[] = [
  {
    title: "缓存管理",
    description: "清空模型响应与对话缓存",
    control: { kind: "buttons", labels: ["清空缓存"] },
  },
];

export const kDataOptions: readonly DisabledOption[] = [
  {
    title: "数据管理",
    description: "导出或导入应用数据",
    control: { kind: "buttons", labels: ["导出", "导入"] },
  },
];
