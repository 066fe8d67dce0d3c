// The stand-in agent daemon: one loopback HTTP server with the health probe, the HTTP API, the
// WebSocket at /ws and a test-only control path. Test equipment and the offline demo back end.
import { createServer } from "node:http";
import { WebSocketServer } from "ws";
import { createDaemonApp, upgradeRefusal } from "./app.mjs";

/**
 * @param options { host, port, and what `createDaemonApp` takes }
 */
export function createDaemon({ host = "127.0.0.1", port = 0, ...options }) {
  const { daemon, handle, accept, end } = createDaemonApp(options);
  const server = createServer(handle);

  const wss = new WebSocketServer({ noServer: true });
  server.on("upgrade", (req, socket, head) => {
    const status = upgradeRefusal(req.url, req.headers.origin);
    if (status) {
      socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
      return;
    }
    wss.handleUpgrade(req, socket, head, accept);
  });

  return {
    daemon,
    server,
    /** Starts listening; answers the bound host and port (a configured port 0 gets a free one). */
    listen() {
      return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, host, () => {
          server.off("error", reject);
          const address = server.address();
          resolve({ host: address.address, port: address.port });
        });
      });
    },
    close() {
      end();
      wss.close();
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
