// The connector gateway: connector services under /v1/connectors and the vendor consent page.
import { fail } from "../shared/http.mjs";
import { escapeHtml } from "./http.mjs";

const connectorOf = (gw, name) => gw.state.connectors.find((c) => c.name === name) ?? fail(404, "Connector not found");

export const connectorRoutes = [
  { method: "GET", path: "/v1/connectors", auth: true, handler: ({ gw }) => ({ json: gw.state.connectors }) },
  {
    method: "POST",
    path: "/v1/connectors/:name/enable",
    auth: true,
    handler({ gw, params, selfOrigin }) {
      const connector = connectorOf(gw, params.name);
      if (connector.auth_kind === "none") {
        connector.status = "active";
        return { json: { status: "active" } };
      }
      if (connector.auth_kind === "api_key")
        fail(400, "This connector needs an API key — add it through the gateway API");
      connector.status = "pending";
      return {
        json: { status: "pending", authorize_url: `${selfOrigin}/__consent/${encodeURIComponent(connector.name)}` },
      };
    },
  },
  {
    method: "POST",
    path: "/v1/connectors/:name/disable",
    auth: true,
    handler({ gw, params }) {
      connectorOf(gw, params.name).status = "not_connected";
      return { json: { status: "not_connected" } };
    },
  },
  {
    method: "GET",
    path: "/__consent/:name",
    handler({ gw, params, query }) {
      const connector = connectorOf(gw, params.name);
      const decision = query.get("decision");
      const name = escapeHtml(connector.display_name);
      if (decision === "allow" || decision === "deny") {
        if (connector.status === "pending") connector.status = decision === "allow" ? "active" : "not_connected";
        const outcome = decision === "allow" ? `${name} is connected.` : `${name} was not connected.`;
        return {
          contentType: "text/html; charset=utf-8",
          text: `<!doctype html><p>${outcome} You can close this window.</p>`,
        };
      }
      return {
        contentType: "text/html; charset=utf-8",
        text: `<!doctype html><meta charset="utf-8"><title>Authorize ${name}</title>
<h1>Authorize Zideve AI in ${name}</h1>
<p><a id="allow" href="?decision=allow">Approve</a> · <a id="deny" href="?decision=deny">Deny</a></p>
<p><small>Stand-in gateway — offline demo consent page.</small></p>`,
      };
    },
  },
];
