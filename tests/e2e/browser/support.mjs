// Headless Debian Chromium and a loopback file server for the built front-end (ZUDODURE_WEB_DIST, by
// default web/dist). Playwright gives every launch a fresh, throw-away profile directory.
import { createServer } from "node:http";
import { existsSync, readFileSync, statSync } from "node:fs";
import { extname, join, resolve, sep } from "node:path";
import { chromium } from "playwright-core";

const repo = resolve(import.meta.dirname, "../../..");
export const distDir = resolve(process.env.ZUDODURE_WEB_DIST ?? join(repo, "web/dist"));

export function requireDist() {
  if (!existsSync(join(distDir, "index.html")))
    throw new Error(`no built front-end in ${distDir}: run \`npm run build\` in web/ or set ZUDODURE_WEB_DIST`);
}

export function launchChromium() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

const CONTENT_TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

// Serves dist/ as it lies; anything absent is a plain 404, so a test sees exactly what the build made.
export async function serveDist() {
  const server = createServer((request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = resolve(distDir, "." + (urlPath === "/" ? "/index.html" : urlPath));
    if (!file.startsWith(distDir + sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((ok) => server.close(ok)),
  };
}
