import type { ComponentPropsWithoutRef, MouseEvent } from "react";
import type { ExtraProps } from "react-markdown";
import { useBusyAction } from "../../../components/useBusyAction";
import { openAgentFile, openExternal } from "../../../lib/desktop/commands";
import { downloadFile } from "../../../lib/files/fileTransfer";
import { useAgentId } from "../chatScope";
import { linkTitle, routeLink } from "./linkRoute";

export const FETCHING_TEXT = " (fetching…)";
export const DOWNLOAD_FAILED = "download failed";
const OPEN_FAILED = "the file could not be opened";
export const LINK_CLASS = "cursor-pointer text-link no-underline hover:underline";

type AnchorProps = ComponentPropsWithoutRef<"a"> & ExtraProps;

/** Every link of an agent's answer: downloads, opens a file of the agent or sends a web address out. */
export function ChatLink({ node: _node, href = "", title, className, children, ...attributes }: AnchorProps) {
  const agentId = useAgentId();
  const download = useBusyAction(DOWNLOAD_FAILED);
  const opening = useBusyAction(OPEN_FAILED);
  const failure = download.error ?? opening.error;
  // A refused address is shown as its text only: nothing to click, middle-click or open in a new window.
  if (href === "") return <span>{children}</span>;

  const onClick = (e: MouseEvent) => {
    // The web view never navigates away from the dashboard.
    e.preventDefault();
    if (download.busy) return;
    const route = routeLink(href);
    switch (route.kind) {
      case "none":
        return;
      case "anchor":
        document.getElementById(route.id)?.scrollIntoView?.({ block: "nearest" });
        return;
      case "gateway-file":
        opening.setError(null);
        void download.run(() => downloadFile(route.fileId));
        return;
      case "agent-file":
        // A file that is not there (or not the agent's) is said beside the link, as a failed download is.
        download.setError(null);
        void opening.run(() => openAgentFile(agentId, route.relPath));
        return;
      case "web":
        void openExternal(route.url);
    }
  };

  return (
    <>
      <a
        {...attributes}
        href={href}
        title={linkTitle(href, title)}
        onClick={onClick}
        className={className ? `${className} ${LINK_CLASS}` : LINK_CLASS}
      >
        {children}
        {download.busy && <span className="text-[11px] text-fg-muted">{FETCHING_TEXT}</span>}
      </a>
      {failure !== null && <span className="text-[11px] text-danger"> ⚠ {failure}</span>}
    </>
  );
}
