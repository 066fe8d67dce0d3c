import { useState } from "react";
import { ContextMemoriesTab } from "./ContextMemoriesTab";
import { ConversationsTab } from "./ConversationsTab";
import { CONTEXT_ICON, CONTEXT_TAB, CONVERSATIONS_ICON, CONVERSATIONS_TAB, MEMORY_TITLE } from "./texts";

type MemoryTab = "conversations" | "context";

const TABS: readonly { id: MemoryTab; label: string; icon: string }[] = [
  { id: "conversations", label: CONVERSATIONS_TAB, icon: CONVERSATIONS_ICON },
  { id: "context", label: CONTEXT_TAB, icon: CONTEXT_ICON },
];

/** What the cloud service remembers: stored conversations, and the context every run receives. */
export function MemoryPage() {
  const [tab, setTab] = useState<MemoryTab>("conversations");
  return (
    <div className="flex max-w-4xl flex-col gap-3" data-testid="memory-page">
      <h1 className="text-lg font-semibold text-fg">{MEMORY_TITLE}</h1>
      <div role="tablist" className="flex gap-1 border-b border-line">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={t.id === tab}
            onClick={() => setTab(t.id)}
            className={`-mb-px border-b-2 px-3 py-1.5 text-sm ${
              t.id === tab ? "border-accent text-fg" : "border-transparent text-fg-muted hover:text-fg"
            }`}
          >
            <span aria-hidden="true" className="mr-1.5">
              {t.icon}
            </span>
            {t.label}
          </button>
        ))}
      </div>
      {/* Only the chosen tab exists, so each showing loads it afresh. */}
      {tab === "conversations" ? <ConversationsTab /> : <ContextMemoriesTab />}
    </div>
  );
}
