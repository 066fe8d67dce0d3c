import { useEffect, useState } from "react";
import { invokeBridge, isDesktop } from "./bridge";

/** The application's version from the shell; empty outside it or when the shell cannot say. */
async function readAppVersion(): Promise<string> {
  if (!isDesktop()) return "";
  try {
    const version = await invokeBridge<unknown>("plugin:app|version");
    return typeof version === "string" ? version : "";
  } catch {
    return "";
  }
}

/** The version, asked once when the view is first shown; null until the shell has answered. */
export function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void readAppVersion().then((v) => {
      if (live) setVersion(v);
    });
    return () => {
      live = false;
    };
  }, []);
  return version;
}
