import type { PageId } from "../features/nav/navItems";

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

/** The main area's view of a page. Pages not built yet show their title only. */
export function PageView({ page }: { page: PageId }) {
  return (
    <div data-testid={`page-${page}`}>
      <h1 className="text-lg font-semibold text-fg">{PAGE_TITLES[page]}</h1>
    </div>
  );
}
