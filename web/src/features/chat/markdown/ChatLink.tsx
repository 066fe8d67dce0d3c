import type { ComponentPropsWithoutRef, MouseEvent } from "react";
import type { ExtraProps } from "react-markdown";
import { useBusyAction } from "../../../components/useBusyAction";
import { openAgentFile, openExternal } from "../../../lib/desktop/commands";
import { downloadFile } from "../../../lib/files/fileTransfer";
import { useAgentId } from "../chatScope";
import { linkTitle, routeLink } from "./linkRoute";

export const FETCHING_TEXT = " (fetching…)";
export const DOWNLOAD_FAILED = "download failed";
export const LINK_CLASS = "cursor-pointer text-link no-underline hover:underline";

type AnchorProps = ComponentPropsWithoutRef<"a"> & ExtraProps;

/** Every link of an agent's answer: downloads, opens a file of the agent or sends a web address out. */
export function ChatLink({ node: _node, href = "", title, className, children, ...attributes }: AnchorProps) {
  const agentId = useAgentId();
  const download = useBusyAction(DOWNLOAD_FAILED);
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
        void download.run(() => downloadFile(route.fileId));
        return;
      case "agent-file":
        void openAgentFile(agentId, route.relPath);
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
      {download.error !== null && <span className="text-[11px] text-danger"> ⚠ {download.error}</span>}
    </>
  );
}
