// The Market: the catalog (skills, services, roles) with the packages it downloads, the installed services,
// the skill manifest, the update manifest of the default build, and the skills that agent daemons publish to
// the user's library after an install (the real service's publication path is the daemon's business; this is
// the one the stand-in daemon uses).
import { randomUUID } from "node:crypto";
import { fail } from "../shared/http.mjs";
import { findOr404, parseJsonBody } from "./http.mjs";

const text = (v) => (typeof v === "string" ? v : "");

function catalogView(ctx, type) {
  return ctx.gw.state.catalog
    .filter((item) => item.type === type)
    .map((item) => ({ ...item, download_url: `${ctx.selfOrigin}/__packages/${encodeURIComponent(item.name)}` }));
}

export const marketRoutes = [
  ...["skill", "service", "role"].map((type) => ({
    method: "GET",
    path: `/v1/catalog/${type}s`,
    auth: true,
    handler: (ctx) => ({ json: { items: catalogView(ctx, type) } }),
  })),
  {
    method: "GET",
    path: "/v1/catalog/installed",
    auth: true,
    handler: ({ gw }) => ({ json: { items: gw.state.installed } }),
  },
  {
    method: "POST",
    path: "/v1/catalog/installed",
    auth: true,
    handler({ gw, body }) {
      const { catalog_item_id: itemId } = parseJsonBody(body);
      findOr404(gw.state.catalog, (i) => i.id === itemId && i.type === "service", "Service");
      const existing = gw.state.installed.find((i) => i.catalog_item_id === itemId);
      if (existing) return { json: existing };
      const record = { id: `ins-${randomUUID()}`, catalog_item_id: itemId };
      gw.state.installed.push(record);
      return { status: 201, json: record };
    },
  },
  {
    method: "DELETE",
    path: "/v1/catalog/installed/:id",
    auth: true,
    handler({ gw, params }) {
      findOr404(gw.state.installed, (i) => i.id === params.id, "Installation");
      gw.state.installed = gw.state.installed.filter((i) => i.id !== params.id);
      return { json: { deleted: true, id: params.id } };
    },
  },
  {
    method: "GET",
    path: "/__packages/:name",
    handler({ gw, params }) {
      const text = gw.state.packages[params.name] ?? fail(404, "Package not found");
      return { text, contentType: "text/plain; charset=utf-8" };
    },
  },
  {
    // The update endpoint of the default build: it offers the running version, so "Check for updates"
    // in the demo answers "Up to date". The desktop tests publish real updates from a server of their own.
    method: "GET",
    path: "/dashboard/latest.json",
    handler: ({ selfOrigin }) => ({
      json: {
        version: "0.2.13",
        notes: "The version you are running.",
        pub_date: "2026-12-01T00:00:00Z",
        platforms: { "linux-x86_64": { url: `${selfOrigin}/__packages/zudodure-dashboard`, signature: "" } },
      },
    }),
  },
  {
    method: "GET",
    path: "/v1/skills/manifest",
    auth: true,
    handler: ({ gw }) => ({ json: { skills: gw.state.skillManifest } }),
  },
  {
    method: "POST",
    path: "/v1/skills",
    auth: true,
    handler({ gw, body }) {
      const input = parseJsonBody(body);
      const name = text(input.name).trim();
      if (name === "") fail(422, "name is required");
      const entry = {
        name,
        description: text(input.description),
        version: text(input.version) || "1.0.0",
        size: Number.isInteger(input.size) && input.size >= 0 ? input.size : 0,
        updated_at: new Date().toISOString(),
      };
      const manifest = gw.state.skillManifest;
      const index = manifest.findIndex((s) => s.name === name);
      if (index >= 0) manifest[index] = entry;
      else manifest.push(entry);
      return { status: 201, json: entry };
    },
  },
];
