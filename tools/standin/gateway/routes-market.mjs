// The Market's extra: skills that agent daemons publish to the user's library after an install. The real
// service's publication path is the daemon's business; this is the one the stand-in daemon uses.
import { fail } from "../shared/http.mjs";
import { parseJsonBody } from "./http.mjs";

const text = (v) => (typeof v === "string" ? v : "");

export const marketRoutes = [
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
