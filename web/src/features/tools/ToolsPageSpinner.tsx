import { BrailleSpinner } from "../../components/BrailleSpinner";

const TOOLS_SPINNER_INTERVAL_MS = 80;

export function ToolsPageSpinner() {
  return <BrailleSpinner intervalMs={TOOLS_SPINNER_INTERVAL_MS} className="text-sm text-accent" />;
}
