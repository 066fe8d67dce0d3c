// Types of the in-process gateway for the web tests, which drive it without a server.

export interface GatewayApp {
  /** The gateway's state; `urls` are the origins it names in the addresses it hands out. */
  gw: { urls: { main: string; mcp: string } };
  /** Answers one request of the main gateway or the connector gateway (Node's request and response, or look-alikes). */
  handle(gateway: "main" | "mcp", req: object, res: object): Promise<void>;
  /** Ends every open channel stream. */
  endStreams(): void;
}

export function createGatewayApp(options?: { host?: string }): GatewayApp;
