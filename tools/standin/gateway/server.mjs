// The stand-in cloud gateway: two loopback HTTP servers (the main gateway and the connector gateway)
// over one in-memory state, with a test-only control path. Test equipment and the offline demo back end.
import { createServer } from "node:http";
import { createGatewayApp } from "./app.mjs";

export function createGateway({ host = "127.0.0.1" } = {}) {
  const { gw, handle, endStreams } = createGatewayApp({ host });

  const servers = {
    main: createServer((req, res) => void handle("main", req, res)),
    mcp: createServer((req, res) => void handle("mcp", req, res)),
  };

  async function listen({ port = 8787, mcpPort = 8788 } = {}) {
    const bind = (server, p) =>
      new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(p, host, () => resolve(server.address().port));
      });
    gw.urls.main = `http://${host}:${await bind(servers.main, port)}`;
    gw.urls.mcp = `http://${host}:${await bind(servers.mcp, mcpPort)}`;
    return { ...gw.urls };
  }

  async function close() {
    endStreams();
    await Promise.all(
      Object.values(servers).map(
        (s) =>
          new Promise((resolve) => {
            s.close(() => resolve());
            s.closeAllConnections?.();
          }),
      ),
    );
  }

  return { gw, listen, close };
}
