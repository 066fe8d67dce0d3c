import { invokeBridge, isDesktop } from "./bridge";

// The shell's file-open dialog and reading a picked file's bytes. Outside the desktop shell there are no
// files to pick.

/** The chosen paths; empty when the dialog was cancelled or outside the shell. */
export async function pickFiles(title: string): Promise<string[]> {
  if (!isDesktop()) return [];
  const answer = await invokeBridge<unknown>("plugin:dialog|open", { multiple: true, title });
  const paths = Array.isArray(answer) ? answer : [answer];
  return paths.filter((p): p is string => typeof p === "string" && p !== "");
}

/** A file's bytes by path; rejects with the shell's error text. */
export async function readFileBytes(path: string): Promise<Uint8Array<ArrayBuffer>> {
  const bytes = await invokeBridge<unknown>("plugin:fs|read_file", { path });
  if (!Array.isArray(bytes)) throw new Error("unreadable file contents");
  return new Uint8Array(bytes as number[]);
}
