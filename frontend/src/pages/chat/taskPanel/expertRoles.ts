// The expert roles the experts tab knows: label, colour and icon by role id; any other role is
// drawn with the generic people icon, the expert's own name and grey.
import type { ComponentType } from "react";
import {
  CompassIcon,
  type IconProps,
  CodeIcon,
  EyeIcon,
  PeopleIcon,
  PointerIcon,
  PulseIcon,
  ShieldCheckIcon,
} from "../../../controls/icons";

export interface ExpertRole {
  id: string;
  label: string;
  colour: string;
  icon: ComponentType<IconProps>;
}

export const expertRoleCatalog: readonly ExpertRole[] = [
  { id: "researcher", label: "调研员", colour: "#3b82f6", icon: CompassIcon },
  { id: "fullstack", label: "全栈工程师", colour: "#10b981", icon: CodeIcon },
  { id: "qa", label: "QA 工程师", colour: "#f59e0b", icon: ShieldCheckIcon },
  { id: "code_reviewer", label: "代码审查员", colour: "#8b5cf6", icon: EyeIcon },
  { id: "ui_operator", label: "UI 操作者", colour: "#ec4899", icon: PointerIcon },
  { id: "diagnostician", label: "故障诊断", colour: "#ef4444", icon: PulseIcon },
  { id: "reviewer", label: "审查员", colour: "#8b5cf6", icon: EyeIcon },
];

export const kUnknownRoleColour = "#6b7280";

// The row of `role`, or the generic look named after the expert.
export function expertLook(role: string | undefined, name: string): Omit<ExpertRole, "id"> {
  const row = expertRoleCatalog.find((r) => r.id === role);
  return row ?? { label: name, colour: kUnknownRoleColour, icon: PeopleIcon };
}
