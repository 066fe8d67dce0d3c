import { describe, expect, it } from "vitest";
import { baseName, contentTypeFor } from "./attachments";

describe("contentTypeFor", () => {
  it.each([
    ["photo.PNG", "image/png"],
    ["scan.jpeg", "image/jpeg"],
    ["report.PDF", "application/pdf"],
    ["archive.tar.zip", "application/zip"],
    ["deck.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"],
    ["Makefile", "application/octet-stream"],
    ["pdf", "application/pdf"],
    ["notes.toString", "application/octet-stream"],
    ["weird.", "application/octet-stream"],
  ])("%s is sent as %s", (name, type) => expect(contentTypeFor(name)).toBe(type));
});

describe("baseName", () => {
  it.each([
    ["/home/u/a.txt", "a.txt"],
    ["C:\\Users\\u\\b.pdf", "b.pdf"],
    ["plain", "plain"],
    ["/home/u/dir/", "/home/u/dir/"],
  ])("%s → %s", (path, name) => expect(baseName(path)).toBe(name));
});
