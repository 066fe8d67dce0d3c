import {
  Brain,
  Clock,
  FolderOpen,
  KeyRound,
  LayoutGrid,
  Mail,
  Store,
  Trophy,
  Wrench,
  type LucideIcon,
} from "lucide-react";

export type PageId =
  "overview" | "channels" | "memory" | "files" | "quests" | "tools" | "cron" | "services" | "secrets" | "gateway-stats";

export const USAGE_PAGE: PageId = "gateway-stats";

export interface NavItem {
  page: PageId;
  label: string;
  icon: LucideIcon;
}

/** The rail's entries, top to bottom. The usage page is reached through the Account menu. */
export const NAV_ITEMS: readonly NavItem[] = [
  { page: "overview", label: "Overview", icon: LayoutGrid },
  { page: "channels", label: "Channels", icon: Mail },
  { page: "memory", label: "Memory", icon: Brain },
  { page: "files", label: "Files", icon: FolderOpen },
  { page: "tools", label: "Tools", icon: Wrench },
  { page: "cron", label: "Tasks", icon: Clock },
  { page: "services", label: "Market", icon: Store },
  { page: "secrets", label: "Secrets", icon: KeyRound },
  { page: "quests", label: "Quests", icon: Trophy },
];
