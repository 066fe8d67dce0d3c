// Route matching for the stand-ins: "/mcps/:name/enable" patterns with percent-decoded params.
// A path whose percent-encoding does not decode matches no route.

/** "/mcps/:name/enable" → a matcher that answers the decoded params, or null. */
function compilePattern(pattern) {
  const names = [];
  const source = pattern
    .split("/")
    .map((seg) => {
      if (!seg.startsWith(":")) return seg.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
      names.push(seg.slice(1));
      return "([^/]+)";
    })
    .join("/");
  const re = new RegExp(`^${source}$`);
  return (pathname) => {
    const m = re.exec(pathname);
    if (!m) return null;
    const params = {};
    try {
      names.forEach((n, i) => {
        params[n] = decodeURIComponent(m[i + 1]);
      });
    } catch {
      return null;
    }
    return params;
  };
}

export function compileRoutes(routes) {
  return routes.map((r) => ({ ...r, match: compilePattern(r.path) }));
}

/** The route for a method and path: { route, params }, or { allowed } listing the methods of a known path. */
export function findRoute(table, method, pathname) {
  const allowed = [];
  for (const route of table) {
    const params = route.match(pathname);
    if (!params) continue;
    if (route.method === method) return { route, params };
    allowed.push(route.method);
  }
  return { allowed };
}
