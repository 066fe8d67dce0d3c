import { AgentsList } from "./AgentsList";
import { StatCards } from "./StatCards";
import { OVERVIEW_TITLE } from "./texts";

/** The start page: this device's local agent at a glance, then every agent of the account. */
export function OverviewPage() {
  return (
    <div className="flex max-w-[768px] flex-col gap-6">
      <h1 className="text-lg font-semibold text-fg">{OVERVIEW_TITLE}</h1>
      <StatCards />
      <AgentsList />
    </div>
  );
}
