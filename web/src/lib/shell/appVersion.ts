import { invokeBridge, isDesktop } from "../desktop/bridge";

/** The application's version from the shell; empty outside it or when the shell cannot say. */
export async function readAppVersion(): Promise<string> {
  if (!isDesktop()) return "";
  try {
    const version = await invokeBridge<unknown>("plugin:app|version");
    return typeof version === "string" ? version : "";
  } catch {
    return "";
  }
}
