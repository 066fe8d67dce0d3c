#!/usr/bin/env node
// Starts the stand-in cloud gateway: node tools/standin/gateway/main.mjs [--port 8787] [--mcp-port 8788]
// Port 0 picks a free port; the line printed once listening names both addresses.
import { parseArgs } from "node:util";
import { createGateway } from "./server.mjs";

const { values } = parseArgs({
  options: {
    port: { type: "string", default: "8787" },
    "mcp-port": { type: "string", default: "8788" },
    host: { type: "string", default: "127.0.0.1" },
  },
});

const gateway = createGateway({ host: values.host });
const urls = await gateway.listen({ port: Number(values.port), mcpPort: Number(values["mcp-port"]) });
console.log(`stand-in gateway listening: main ${urls.main} mcp ${urls.mcp}`);

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => {
    void gateway.close().then(() => process.exit(0));
  });
}
