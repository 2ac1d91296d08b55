// Inline SVG icons, each a table of its shapes on a 24-unit grid drawn in the text colour; each
// takes a size in pixels (16 when not given).
import { createElement, type ReactElement, type SVGProps } from "react";

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, "width" | "height"> {
  size?: number;
}

export function Icon({ size = 16, children, ...rest }: IconProps & { children?: React.ReactNode }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      {...rest}
    >
      {children}
    </svg>
  );
}

// The icon drawn by `shapes`.
const icon =
  (...shapes: ReactElement[]) =>
  (p: IconProps) =>
    createElement(Icon, p, ...shapes);

export const SpinnerIcon = (p: IconProps) => (
  <Icon {...p} style={{ animation: "quenlow-spin 1s linear infinite", ...p.style }}>
    <path d="M21 12a9 9 0 1 1-6.2-8.56" />
  </Icon>
);
export const GlobeIcon = icon(
  <circle cx="12" cy="12" r="10" />,
  <path d="M2 12h20" />,
  <path d="M12 2a15.3 15.3 0 0 1 4 10 15.3 15.3 0 0 1-4 10 15.3 15.3 0 0 1-4-10 15.3 15.3 0 0 1 4-10z" />,
);
export const MinimizeIcon = icon(<path d="M5 12h14" />);
export const MaximizeIcon = icon(<rect x="5" y="5" width="14" height="14" rx="1" />);
export const CloseIcon = icon(<path d="M6 6l12 12" />, <path d="M18 6L6 18" />);
export const CheckIcon = icon(<path d="M5 12l5 5L20 7" />);
export const BanIcon = icon(<circle cx="12" cy="12" r="9" />, <path d="M5.6 5.6l12.8 12.8" />);
export const ShieldIcon = icon(<path d="M12 22s8-4 8-10V5l-8-3-8 3v7c0 6 8 10 8 10z" />);
export const GridIcon = icon(
  <rect x="3" y="3" width="7" height="7" rx="1" />,
  <rect x="14" y="3" width="7" height="7" rx="1" />,
  <rect x="3" y="14" width="7" height="7" rx="1" />,
  <rect x="14" y="14" width="7" height="7" rx="1" />,
);
export const CopyIcon = icon(
  <rect x="9" y="9" width="13" height="13" rx="2" />,
  <path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1" />,
);
export const ChevronDownIcon = icon(<path d="M6 9l6 6 6-6" />);
export const ChevronRightIcon = icon(<path d="M9 6l6 6-6 6" />);
export const DownloadIcon = icon(
  <path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4" />,
  <path d="M7 10l5 5 5-5" />,
  <path d="M12 15V3" />,
);
export const ZoomInIcon = icon(
  <circle cx="11" cy="11" r="8" />,
  <path d="M21 21l-4.35-4.35" />,
  <path d="M11 8v6" />,
  <path d="M8 11h6" />,
);
export const TerminalIcon = icon(<path d="M4 17l6-6-6-6" />, <path d="M12 19h8" />);
export const WarningIcon = icon(
  <path d="M10.29 3.86L1.82 18a2 2 0 0 0 1.71 3h16.94a2 2 0 0 0 1.71-3L13.71 3.86a2 2 0 0 0-3.42 0z" />,
  <path d="M12 9v4" />,
  <path d="M12 17h.01" />,
);
export const AlertCircleIcon = icon(
  <circle cx="12" cy="12" r="10" />,
  <path d="M12 8v4" />,
  <path d="M12 16h.01" />,
);
export const RefreshIcon = icon(
  <path d="M21 12a9 9 0 0 1-15.5 6.2L3 16" />,
  <path d="M3 12a9 9 0 0 1 15.5-6.2L21 8" />,
  <path d="M21 3v5h-5" />,
  <path d="M3 21v-5h5" />,
);
export const WrenchIcon = icon(
  <path d="M14.7 6.3a1 1 0 0 0 0 1.4l1.6 1.6a1 1 0 0 0 1.4 0l3.77-3.77a6 6 0 0 1-7.94 7.94l-6.91 6.91a2.12 2.12 0 0 1-3-3l6.91-6.91a6 6 0 0 1 7.94-7.94l-3.76 3.76z" />,
);
export const MoreIcon = icon(
  <circle cx="5" cy="12" r="1" />,
  <circle cx="12" cy="12" r="1" />,
  <circle cx="19" cy="12" r="1" />,
);
export const ListStepsIcon = icon(
  <path d="M8 6h13" />,
  <path d="M8 12h13" />,
  <path d="M8 18h13" />,
  <path d="M3 6h.01" />,
  <path d="M3 12h.01" />,
  <path d="M3 18h.01" />,
);
export const FileIcon = icon(
  <path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z" />,
  <path d="M14 2v6h6" />,
);
export const FolderIcon = icon(
  <path d="M22 19a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h5l2 3h9a2 2 0 0 1 2 2z" />,
);
export const SparkIcon = icon(<path d="M12 3l1.9 5.8L20 10l-6.1 1.2L12 17l-1.9-5.8L4 10l6.1-1.2z" />);
export const LightbulbIcon = icon(
  <path d="M9 18h6" />,
  <path d="M10 22h4" />,
  <path d="M12 2a7 7 0 0 0-4 12.7V17h8v-2.3A7 7 0 0 0 12 2z" />,
);
export const ChartIcon = icon(<path d="M3 3v18h18" />, <path d="M7 15l4-4 3 3 5-6" />);
export const MessageIcon = icon(
  <path d="M21 11.5a8.38 8.38 0 0 1-9 8.5 8.5 8.5 0 0 1-4-1L3 20l1-5a8.5 8.5 0 1 1 17-3.5z" />,
);
export const BookIcon = icon(
  <path d="M4 19.5A2.5 2.5 0 0 1 6.5 17H20V2H6.5A2.5 2.5 0 0 0 4 4.5z" />,
  <path d="M4 19.5A2.5 2.5 0 0 0 6.5 22H20v-5" />,
);
export const CpuIcon = icon(
  <rect x="4" y="4" width="16" height="16" rx="2" />,
  <rect x="9" y="9" width="6" height="6" />,
  <path d="M9 1v3M15 1v3M9 20v3M15 20v3M20 9h3M20 14h3M1 9h3M1 14h3" />,
);
export const BranchIcon = icon(
  <circle cx="6" cy="6" r="3" />,
  <circle cx="6" cy="18" r="3" />,
  <circle cx="18" cy="8" r="3" />,
  <path d="M6 9v6" />,
  <path d="M18 11a6 6 0 0 1-6 6H9" />,
);
export const CompassIcon = icon(
  <circle cx="12" cy="12" r="10" />,
  <path d="M16.24 7.76l-2.12 6.36-6.36 2.12 2.12-6.36z" />,
);

// The workbench frame: title bar, sidebar, composer and chat page.
export const SidebarIcon = icon(<rect x="3" y="4" width="18" height="16" rx="2" />, <path d="M9 4v16" />);
export const PanelRightIcon = icon(<rect x="3" y="4" width="18" height="16" rx="2" />, <path d="M15 4v16" />);
export const NewTaskIcon = icon(
  <path d="M12 20h9" />,
  <path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z" />,
);
export const PlusIcon = icon(<path d="M12 5v14" />, <path d="M5 12h14" />);
export const SearchIcon = icon(<circle cx="11" cy="11" r="7" />, <path d="M20 20l-3.5-3.5" />);
export const BellIcon = icon(
  <path d="M18 8a6 6 0 0 0-12 0c0 7-3 9-3 9h18s-3-2-3-9" />,
  <path d="M13.7 21a2 2 0 0 1-3.4 0" />,
);
export const FeedbackIcon = icon(
  <path d="M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z" />,
  <path d="M12 7v4" />,
  <path d="M12 14h.01" />,
);
export const UpdateIcon = icon(<path d="M12 3v12" />, <path d="M7 10l5 5 5-5" />, <path d="M5 21h14" />);
export const PinIcon = icon(<path d="M12 17v5" />, <path d="M9 3h6l-1 6 4 4v2H6v-2l4-4z" />);
export const EditIcon = icon(<path d="M12 20h9" />, <path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z" />);
export const ArchiveIcon = icon(
  <rect x="2" y="4" width="20" height="5" rx="1" />,
  <path d="M4 9v10a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9" />,
  <path d="M10 13h4" />,
);
export const TagIcon = icon(
  <path d="M20.6 13.4l-7.2 7.2a2 2 0 0 1-2.8 0L2 12V2h10l8.6 8.6a2 2 0 0 1 0 2.8z" />,
  <path d="M7 7h.01" />,
);
export const ExportIcon = icon(
  <path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4" />,
  <path d="M17 8l-5-5-5 5" />,
  <path d="M12 3v12" />,
);
export const WorkflowIcon = icon(
  <rect x="3" y="3" width="6" height="6" rx="1" />,
  <rect x="15" y="15" width="6" height="6" rx="1" />,
  <path d="M9 6h5a2 2 0 0 1 2 2v7" />,
);
export const ClockIcon = icon(<circle cx="12" cy="12" r="9" />, <path d="M12 7v5l3 2" />);
export const PlugIcon = icon(
  <path d="M9 2v6" />,
  <path d="M15 2v6" />,
  <path d="M6 8h12v4a6 6 0 0 1-12 0z" />,
  <path d="M12 18v4" />,
);
export const SettingsIcon = icon(
  <circle cx="12" cy="12" r="3" />,
  <path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z" />,
);
export const SortIcon = icon(<path d="M3 6h18" />, <path d="M6 12h12" />, <path d="M10 18h4" />);
export const LogoutIcon = icon(
  <path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4" />,
  <path d="M16 17l5-5-5-5" />,
  <path d="M21 12H9" />,
);
export const PaletteIcon = icon(
  <path d="M12 22a10 10 0 1 1 10-10c0 2.8-2.2 4-4 4h-2a2 2 0 0 0-1.5 3.3A1.6 1.6 0 0 1 12 22z" />,
  <path d="M7.5 10.5h.01" />,
  <path d="M12 7.5h.01" />,
  <path d="M16.5 10.5h.01" />,
);
export const ArrowUpIcon = icon(<path d="M12 19V5" />, <path d="M5 12l7-7 7 7" />);
export const StopIcon = icon(
  <rect x="7" y="7" width="10" height="10" rx="2" fill="currentColor" stroke="none" />,
);
export const ImageIcon = icon(
  <rect x="3" y="3" width="18" height="18" rx="2" />,
  <circle cx="8.5" cy="8.5" r="1.5" />,
  <path d="M21 15l-5-5L5 21" />,
);
export const AtIcon = icon(
  <circle cx="12" cy="12" r="4" />,
  <path d="M16 8v5a3 3 0 0 0 6 0v-1a10 10 0 1 0-4 8" />,
);
export const SlashIcon = icon(<path d="M16 4L8 20" />);
export const MicIcon = icon(
  <rect x="9" y="2" width="6" height="12" rx="3" />,
  <path d="M19 10a7 7 0 0 1-14 0" />,
  <path d="M12 17v5" />,
);
export const SkillIcon = icon(<path d="M13 2L3 14h9l-1 8 10-12h-9z" />);
export const CompressIcon = icon(
  <path d="M4 14h6v6" />,
  <path d="M20 10h-6V4" />,
  <path d="M14 10l7-7" />,
  <path d="M3 21l7-7" />,
);
export const TodoIcon = icon(
  <path d="M9 11l3 3L22 4" />,
  <path d="M21 12v7a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h11" />,
);
export const BoxIcon = icon(
  <path d="M21 8l-9-5-9 5v8l9 5 9-5z" />,
  <path d="M3 8l9 5 9-5" />,
  <path d="M12 13v8" />,
);
export const BrainIcon = icon(
  <path d="M9 4a3 3 0 0 0-3 3 3 3 0 0 0-2 5 3 3 0 0 0 2 5 3 3 0 0 0 6 1V5a2 2 0 0 0-3-1z" />,
  <path d="M15 4a3 3 0 0 1 3 3 3 3 0 0 1 2 5 3 3 0 0 1-2 5 3 3 0 0 1-6 1" />,
);
export const PackageIcon = icon(
  <path d="M16.5 9.4L7.5 4.2" />,
  <path d="M21 16V8a2 2 0 0 0-1-1.7l-7-4a2 2 0 0 0-2 0l-7 4A2 2 0 0 0 3 8v8a2 2 0 0 0 1 1.7l7 4a2 2 0 0 0 2 0l7-4a2 2 0 0 0 1-1.7z" />,
  <path d="M3.3 7L12 12l8.7-5" />,
  <path d="M12 22V12" />,
);
export const MusicIcon = icon(
  <path d="M9 18V5l12-2v13" />,
  <circle cx="6" cy="18" r="3" />,
  <circle cx="18" cy="16" r="3" />,
);
export const VideoIcon = icon(
  <rect x="2" y="6" width="14" height="12" rx="2" />,
  <path d="M16 10l6-4v12l-6-4z" />,
);
export const BuildingIcon = icon(
  <rect x="4" y="3" width="16" height="18" rx="1" />,
  <path d="M9 7h2M13 7h2M9 11h2M13 11h2M9 15h2M13 15h2M10 21v-3h4v3" />,
);
export const TemplateIcon = icon(
  <rect x="4" y="3" width="16" height="18" rx="2" />,
  <path d="M8 8h8M8 12h8M8 16h5" />,
);
export const PlayIcon = icon(<path d="M7 4l13 8-13 8z" />);

// The chat page's task panel: files by kind, the expert roles, the LAN tab.
export const PdfFileIcon = icon(
  <path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z" />,
  <path d="M14 2v6h6" />,
  <path d="M8 13h2a1.5 1.5 0 0 1 0 3H8v-3zM8 16v2" />,
);
export const SheetFileIcon = icon(
  <path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z" />,
  <path d="M14 2v6h6" />,
  <path d="M8 13h8M8 17h8M12 13v4" />,
);
export const PeopleIcon = icon(
  <circle cx="9" cy="7" r="4" />,
  <path d="M2 21v-2a4 4 0 0 1 4-4h6a4 4 0 0 1 4 4v2" />,
  <path d="M16 3.1a4 4 0 0 1 0 7.8M22 21v-2a4 4 0 0 0-3-3.9" />,
);
export const HourglassIcon = icon(
  <path d="M6 2h12M6 22h12" />,
  <path d="M7 2v4a5 5 0 0 0 10 0V2M7 22v-4a5 5 0 0 1 10 0v4" />,
);
export const CodeIcon = icon(<path d="M16 18l6-6-6-6M8 6l-6 6 6 6" />);
export const ShieldCheckIcon = icon(
  <path d="M12 22s8-4 8-10V5l-8-3-8 3v7c0 6 8 10 8 10z" />,
  <path d="M9 12l2 2 4-4" />,
);
export const EyeIcon = icon(
  <path d="M1 12s4-8 11-8 11 8 11 8-4 8-11 8-11-8-11-8z" />,
  <circle cx="12" cy="12" r="3" />,
);
export const PointerIcon = icon(<path d="M3 3l7 18 2.5-7.5L20 11z" />);
export const PulseIcon = icon(<path d="M22 12h-4l-3 9L9 3l-3 9H2" />);
export const NetworkIcon = icon(
  <rect x="9" y="2" width="6" height="6" rx="1" />,
  <rect x="2" y="16" width="6" height="6" rx="1" />,
  <rect x="16" y="16" width="6" height="6" rx="1" />,
  <path d="M12 8v4M5 16v-4h14v4" />,
);
export const MergeIcon = icon(
  <circle cx="6" cy="6" r="3" />,
  <circle cx="6" cy="18" r="3" />,
  <circle cx="18" cy="12" r="3" />,
  <path d="M6 9v6M9 6h3a3 3 0 0 1 3 3v0" />,
);

// The settings page, its tabs and the agent views.
export const SlidersIcon = icon(
  <path d="M4 21v-7" />,
  <path d="M4 10V3" />,
  <path d="M12 21v-9" />,
  <path d="M12 8V3" />,
  <path d="M20 21v-5" />,
  <path d="M20 12V3" />,
  <path d="M1 14h6" />,
  <path d="M9 8h6" />,
  <path d="M17 16h6" />,
);
export const UserIcon = icon(<circle cx="12" cy="8" r="4" />, <path d="M4 21a8 8 0 0 1 16 0" />);
export const BotIcon = icon(
  <rect x="4" y="8" width="16" height="12" rx="3" />,
  <path d="M12 4v4" />,
  <circle cx="12" cy="3" r="1" />,
  <path d="M9 13v1" />,
  <path d="M15 13v1" />,
  <path d="M2 14h2" />,
  <path d="M20 14h2" />,
);
export const MonitorIcon = icon(
  <rect x="2" y="4" width="20" height="13" rx="2" />,
  <path d="M8 21h8" />,
  <path d="M12 17v4" />,
);
export const KeyboardIcon = icon(
  <rect x="2" y="6" width="20" height="12" rx="2" />,
  <path d="M6 10h.01M10 10h.01M14 10h.01M18 10h.01M8 14h8" />,
);
export const FlaskIcon = icon(
  <path d="M9 3h6" />,
  <path d="M10 3v6L4.5 19a1.5 1.5 0 0 0 1.3 2h12.4a1.5 1.5 0 0 0 1.3-2L14 9V3" />,
  <path d="M7 15h10" />,
);
export const BinIcon = icon(
  <path d="M3 6h18" />,
  <path d="M8 6V4h8v2" />,
  <path d="M6 6l1 14h10l1-14" />,
  <path d="M10 11v5M14 11v5" />,
);
export const ArrowLeftIcon = icon(<path d="M19 12H5" />, <path d="M12 19l-7-7 7-7" />);
