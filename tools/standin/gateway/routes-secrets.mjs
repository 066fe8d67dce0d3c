// The user's secrets: names and field names only ever leave the gateway, never the values.
import { fail } from "../shared/http.mjs";
import { findOr404, parseJsonBody, requireText } from "./http.mjs";

export const secretRoutes = [
  {
    method: "GET",
    path: "/v1/secrets",
    auth: true,
    handler: ({ gw }) => ({
      json: { secrets: gw.state.secrets.map((s) => ({ name: s.name, field_names: Object.keys(s.fields) })) },
    }),
  },
  {
    method: "POST",
    path: "/v1/secrets",
    auth: true,
    handler({ gw, body }) {
      const { name, service, fields } = parseJsonBody(body);
      requireText(name, "name");
      if (!fields || typeof fields !== "object" || Array.isArray(fields)) fail(422, "fields must be an object");
      if (!Object.values(fields).every((v) => typeof v === "string")) fail(422, "field values must be texts");
      gw.state.secrets = gw.state.secrets.filter((s) => s.name !== name);
      gw.state.secrets.push({ name, service: service ?? name, fields });
      return { json: { name, field_names: Object.keys(fields) } };
    },
  },
  {
    method: "DELETE",
    path: "/v1/secrets/:name",
    auth: true,
    handler({ gw, params }) {
      findOr404(gw.state.secrets, (s) => s.name === params.name, "Secret");
      gw.state.secrets = gw.state.secrets.filter((s) => s.name !== params.name);
      return undefined;
    },
  },
];
