// Types of the configuration reader for the web tests.

export interface DaemonSettings {
  host: string;
  port: number;
  token: string;
  shellExecPolicy: string;
  filesystemAccessPolicy: string;
  mcpServers: unknown[];
  gatewayUrl: string | null;
}

export const USAGE: string;
export function parseServeArgs(argv: string[]): { configPath: string };
export function daemonSettings(doc: unknown, where: string): DaemonSettings;
export function readDaemonConfig(path: string): Promise<DaemonSettings>;
