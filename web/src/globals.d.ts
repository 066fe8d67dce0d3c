// Build-time constants injected by vite.config.ts.
declare const __ZUDODURE_GATEWAY_URL__: string;
declare const __ZUDODURE_MCP_GATEWAY_URL__: string;
