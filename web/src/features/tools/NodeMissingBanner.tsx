import { openExternal } from "../../lib/desktop/commands";
import { INSTALL_NODE, NODE_DOWNLOAD_URL, NODE_MISSING_TEXT, NODE_MISSING_TITLE } from "./texts";

/** Shown while no Node.js runtime was found; it stays until the page is shown again with Node present. */
export function NodeMissingBanner() {
  return (
    <div role="alert" className="flex items-start gap-3 rounded-lg border border-warn-line bg-warn-bg p-3 text-warn">
      <span aria-hidden="true">⚠</span>
      <div className="min-w-0 flex-1">
        <div className="text-sm font-semibold">{NODE_MISSING_TITLE}</div>
        <p className="mt-1 text-xs text-warn-muted">{NODE_MISSING_TEXT}</p>
      </div>
      <button
        type="button"
        onClick={() => void openExternal(NODE_DOWNLOAD_URL)}
        className="shrink-0 rounded-md border border-warn-line px-3 py-1 text-xs font-medium hover:bg-warn-bg-strong"
      >
        {INSTALL_NODE}
      </button>
    </div>
  );
}
