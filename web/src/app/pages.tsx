import type { ComponentType } from "react";
import { ChannelsPage } from "../features/channels/ChannelsPage";
import { FilesPage } from "../features/files/FilesPage";
import { MarketplacePage } from "../features/market/MarketplacePage";
import { MemoryPage } from "../features/memory/MemoryPage";
import { QuestsPage } from "../features/quests/QuestsPage";
import { OverviewPage } from "../features/overview/OverviewPage";
import { SecretsPage } from "../features/secrets/SecretsPage";
import { TasksPage } from "../features/tasks/TasksPage";
import type { PageId } from "../features/nav/navItems";
import { UsagePage } from "../features/usage/UsagePage";
import { ToolsPage } from "../features/tools/ToolsPage";

const PAGE_TITLES: Record<PageId, string> = {
  overview: "Overview",
  channels: "Channels",
  memory: "Memory",
  files: "Files",
  quests: "Quests",
  tools: "Tools",
  cron: "Tasks",
  services: "Market",
  secrets: "Secrets",
  "gateway-stats": "Usage & credits",
};

/** The pages that are built; the others show their title only. */
const PAGE_VIEWS: Partial<Record<PageId, ComponentType>> = {
  overview: OverviewPage,
  channels: ChannelsPage,
  memory: MemoryPage,
  files: FilesPage,
  quests: QuestsPage,
  services: MarketplacePage,
  secrets: SecretsPage,
  tools: ToolsPage,
  cron: TasksPage,
  "gateway-stats": UsagePage,
};

/** The page's name as the user knows it. */
export function pageTitle(page: PageId): string {
  return PAGE_TITLES[page];
}

/** The main area's view of a page. */
export function PageView({ page }: { page: PageId }) {
  const View = PAGE_VIEWS[page];
  return (
    <div data-testid={`page-${page}`} className="h-full">
      {View ? <View /> : <h1 className="text-lg font-semibold text-fg">{PAGE_TITLES[page]}</h1>}
    </div>
  );
}
