import { gatewayFileId } from "../../../lib/files/fileTransfer";

// Where a link in an agent's answer leads. The web view itself never navigates: files the agent put in the
// cloud are downloaded, web addresses go to the system browser, and anything else is a path inside the
// agent's own directory, which the native side opens (and refuses when it leaves that directory).

export type LinkRoute =
  | { kind: "none" }
  | { kind: "anchor"; id: string }
  | { kind: "gateway-file"; fileId: string }
  | { kind: "agent-file"; relPath: string }
  | { kind: "web"; url: string };

/** Browsers put screenshots and downloads here; agents often link them by an absolute path. */
const PLAYWRIGHT_DIR = ".playwright-mcp/";
const WEB_SCHEME = /^(https?):\/\//i;

export function routeLink(href: string): LinkRoute {
  if (href === "") return { kind: "none" };
  // A footnote and its reference point at each other within the answer.
  if (href.startsWith("#")) return { kind: "anchor", id: href.slice(1) };
  const fileId = gatewayFileId(href);
  if (fileId !== null) return { kind: "gateway-file", fileId };
  const playwright = href.indexOf(PLAYWRIGHT_DIR);
  if (playwright !== -1) return { kind: "agent-file", relPath: href.slice(playwright) };
  // The native opener takes the scheme in lower case only ("HTTP://" would be refused).
  const web = WEB_SCHEME.exec(href);
  if (web) return { kind: "web", url: web[1].toLowerCase() + href.slice(web[1].length) };
  return { kind: "agent-file", relPath: href };
}

/** The hover text of a link: its target, after the title the answer gave it, if any. */
export function linkTitle(href: string, title?: string | null): string | undefined {
  if (href === "") return title || undefined;
  return title ? `${title}\n${href}` : href;
}
