// Files and their presigned addresses: a file is announced, uploaded to a signed address, completed, and
// downloaded from another signed address.
import { createHmac, randomUUID } from "node:crypto";
import { fail } from "../shared/http.mjs";
import { parseJsonBody, requireText } from "./http.mjs";
import { FILE_LIFETIME_MS } from "./seed-account.mjs";

function fileSignature(gw, id, use) {
  return createHmac("sha256", gw.uploadSecret).update(`${use}:${id}`).digest("hex").slice(0, 24);
}

export const fileRoutes = [
  {
    method: "GET",
    path: "/v1/files",
    auth: true,
    handler: ({ gw }) => ({
      json: { files: [...gw.state.files.values()].filter((f) => f.completed).map((f) => f.record) },
    }),
  },
  {
    method: "POST",
    path: "/v1/files",
    auth: true,
    handler({ gw, body, selfOrigin }) {
      const { filename, content_type: contentType, size } = parseJsonBody(body);
      requireText(filename, "filename");
      if (!Number.isInteger(size) || size < 0) fail(422, "size must be a whole number of bytes");
      const id = randomUUID();
      const created = Date.now();
      gw.state.files.set(id, {
        record: {
          file_id: id,
          filename,
          content_type: contentType || "application/octet-stream",
          size,
          created_by: "user",
          created_at: new Date(created).toISOString(),
          expires_at: new Date(created + FILE_LIFETIME_MS).toISOString(),
        },
        bytes: null,
        completed: false,
      });
      return {
        status: 201,
        json: { file_id: id, upload_url: `${selfOrigin}/__files/${id}/upload?sig=${fileSignature(gw, id, "put")}` },
      };
    },
  },
  {
    method: "PUT",
    path: "/__files/:id/upload",
    handler({ gw, params, query, body, req }) {
      const file = gw.state.files.get(params.id);
      if (!file || query.get("sig") !== fileSignature(gw, params.id, "put")) fail(403, "Upload address is not valid");
      file.bytes = body;
      file.uploadedType = req.headers["content-type"] ?? null;
      return { json: { ok: true } };
    },
  },
  {
    method: "POST",
    path: "/v1/files/:id/complete",
    auth: true,
    handler({ gw, params }) {
      const file = gw.state.files.get(params.id) ?? fail(404, "File not found");
      if (file.bytes === null) fail(409, "The upload has not arrived yet");
      file.completed = true;
      file.record.size = file.bytes.length;
      return { json: file.record };
    },
  },
  {
    method: "GET",
    path: "/v1/files/:id/download",
    auth: true,
    handler({ gw, params, selfOrigin }) {
      const file = gw.state.files.get(params.id);
      if (!file?.completed) fail(404, "File not found");
      return {
        json: { download_url: `${selfOrigin}/__files/${params.id}/content?sig=${fileSignature(gw, params.id, "get")}` },
      };
    },
  },
  {
    method: "GET",
    path: "/__files/:id/content",
    handler({ gw, params, query }) {
      const file = gw.state.files.get(params.id);
      if (!file?.completed || query.get("sig") !== fileSignature(gw, params.id, "get"))
        fail(403, "Download link is not valid");
      return {
        text: file.bytes,
        contentType: file.record.content_type,
        headers: { "Content-Disposition": `attachment; filename="${file.record.filename.replace(/"/g, "")}"` },
      };
    },
  },
  {
    method: "DELETE",
    path: "/v1/files/:id",
    auth: true,
    handler({ gw, params }) {
      if (!gw.state.files.delete(params.id)) fail(404, "File not found");
      return undefined;
    },
  },
];
