// Origins of the two cloud gateways this build talks to by default. Both come from the one build-option
// source (CMake hands them to the front-end build); a release build passes the real origins.
export const BUILTIN_GATEWAY_URL: string = __ZUDODURE_GATEWAY_URL__;
export const BUILTIN_MCP_GATEWAY_URL: string = __ZUDODURE_MCP_GATEWAY_URL__;

/** Removes one trailing "/" (only one), so origin + "/v1/..." never doubles the slash. */
export function stripTrailingSlash(origin: string): string {
  return origin.endsWith("/") ? origin.slice(0, -1) : origin;
}
