import type { PageId } from "../features/nav/navItems";

/** "secrets" when the window was opened with ?page=secrets (a link from elsewhere); else the Overview. */
export function startPage(href: string = window.location.href): PageId {
  try {
    return new URL(href).searchParams.get("page") === "secrets" ? "secrets" : "overview";
  } catch {
    return "overview";
  }
}
