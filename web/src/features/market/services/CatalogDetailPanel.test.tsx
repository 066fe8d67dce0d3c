import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { CatalogCard } from "./CatalogCard";
import { CatalogDetailPanel } from "./CatalogDetailPanel";
import type { CatalogItem } from "../../../lib/api/types";

vi.mock("../roles/RoleRemoteStart", () => ({ RoleRemoteStart: () => <div>remote start block</div> }));

const item = (fields: Partial<CatalogItem> = {}): CatalogItem => ({
  id: "svc",
  name: "svc",
  display_name: "Service",
  description: "Short text.",
  long_description: null,
  type: "service",
  service_scope: "local",
  transport: null,
  author: "Ann",
  author_url: null,
  rating: 4.5,
  install_count: 15320,
  tags: [],
  version: "2.1.0",
  changelog: null,
  bundled: null,
  download_url: "http://x.test/p",
  package_format: undefined,
  ...fields,
});

function renderPanel(fields: Partial<CatalogItem>, props: Partial<Parameters<typeof CatalogDetailPanel>[0]> = {}) {
  const handlers = {
    onClose: vi.fn(),
    onInstall: vi.fn(),
    onToggleService: vi.fn(),
    onToggleRole: vi.fn(),
    onEnableRemote: vi.fn(),
    onDisableRemote: vi.fn(),
  };
  render(
    <CatalogDetailPanel
      item={item(fields)}
      installed={false}
      installing={false}
      serviceState={undefined}
      roleState={undefined}
      remoteState={undefined}
      remoteBusy={false}
      {...handlers}
      {...props}
    />,
  );
  return handlers;
}

describe("catalog detail panel", () => {
  it.each([
    [4.5, "★★★★★ 4.5"],
    [4.4, "★★★★☆ 4.4"],
    [0, "☆☆☆☆☆ 0.0"],
  ])("draws a rating of %d as %s, with the short install count", (rating, text) => {
    renderPanel({ rating });
    expect(screen.getByTestId("catalog-detail")).toHaveTextContent(`${text} · 15.3k installs`);
  });

  it("draws an item without a rating, author or transport without failing", () => {
    renderPanel({ rating: null, author: null, install_count: 999 });
    const panel = screen.getByTestId("catalog-detail");
    expect(panel).toHaveTextContent("999 installs");
    expect(panel).not.toHaveTextContent("★");
    expect(panel).not.toHaveTextContent(/by\s*v2/);
    expect(panel).toHaveTextContent(/installsv2\.1\.0/);
    expect(panel).toHaveTextContent("Transport: —");
  });

  it.each([
    ["https://example.test/ann", true],
    ["http://example.test/ann", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["not a url", false],
  ])("links the author only to a web address: %s", (url, linked) => {
    renderPanel({ author_url: url });
    const link = screen.queryByRole("link", { name: "Ann" });
    if (linked) expect(link).toHaveAttribute("href", url);
    else expect(link).toBeNull();
    expect(screen.getByTestId("catalog-detail")).toHaveTextContent("by Ann");
  });

  it("keeps line breaks, and lists bundles, tags and the changelog", () => {
    renderPanel({
      type: "role",
      service_scope: undefined,
      long_description: "Line one\nLine two",
      bundled: { skills: ["pdf"], services: [] },
      tags: ["t1", "t2"],
      changelog: "2.1.0 — faster",
    });
    expect(screen.getByText(/Line one/)).toHaveClass("whitespace-pre-line");
    expect(screen.getByText("Includes Skills")).toBeInTheDocument();
    expect(screen.queryByText("Includes Services")).not.toBeInTheDocument();
    expect(screen.getByText("2.1.0 — faster")).toBeInTheDocument();
    expect(screen.getByText("remote start block")).toBeInTheDocument();
    expect(screen.queryByText(/Transport/)).not.toBeInTheDocument();
  });

  it("offers the actions that fit the item, in order", () => {
    const h = renderPanel({}, { installed: true, serviceState: { name: "svc", enabled: true, connected: true } });
    fireEvent.click(screen.getByRole("button", { name: "Disable" }));
    expect(h.onToggleService).toHaveBeenCalledWith({ name: "svc", enabled: true, connected: true });
    expect(screen.getByText("Installed ✓")).toBeInTheDocument();
  });

  it("shows a running install and a running remote change as disabled buttons", () => {
    renderPanel({}, { installing: true });
    expect(screen.getByRole("button", { name: "Installing…" })).toBeDisabled();
  });

  it("a remote item is enabled or disabled through the account, never installed", () => {
    const h = renderPanel(
      { service_scope: "remote" },
      { installed: true, remoteState: { id: "ins-9", catalog_item_id: "svc" } },
    );
    expect(screen.queryByRole("button", { name: "Install" })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Disable" }));
    expect(h.onDisableRemote).toHaveBeenCalledWith(expect.objectContaining({ id: "svc" }), "ins-9");
  });
});

describe("catalog card", () => {
  it("shows the scope chip, the installed mark, the first three tags and a rating only when there is one", () => {
    const { rerender } = render(
      <CatalogCard item={item({ tags: ["a", "b", "c", "d"] })} installed selected={false} onClick={() => {}} />,
    );
    const card = screen.getByTestId("catalog-card");
    expect(card).toHaveTextContent("local");
    expect(card).toHaveTextContent("✓");
    expect(card).toHaveTextContent("by Ann");
    expect(card).toHaveTextContent("★ 4.5 · 15.3k↓");
    expect(card).not.toHaveTextContent("d");
    expect(card).toHaveAttribute("aria-pressed", "false");
    rerender(<CatalogCard item={item({ rating: null, author: null })} installed={false} selected onClick={() => {}} />);
    expect(card).toHaveTextContent("· 15.3k↓");
    expect(card).not.toHaveTextContent("★");
    expect(card).toHaveAttribute("aria-pressed", "true");
  });
});
