// Every key the front-end keeps in the web view's storage. There is no other persistence.
export const DAEMON_CONFIG_KEY = "zudodure-daemon-config";
export const GW_JWT_KEY = "zudodure-gw-jwt";
export const GW_JWT_EXPIRY_KEY = "zudodure-gw-jwt-expiry";
export const OAUTH_PROVIDERS_KEY = "zudodure-oauth-providers";
export const LOCAL_AGENT_ID_KEY = "zudodure-local-agent-id";
export const THEME_KEY = "zudodure-theme";
export const SELECTED_MODEL_KEY = "zudodure-selected-model";
export const BROWSER_HEADLESS_KEY = "zudodure-browser-headless";
/** Session storage: the chats the page holds, which a page loaded again after a crash names as lost. */
export const HELD_CHATS_KEY = "zudodure-held-chats";
/** Session storage: the telemetry client session id. */
export const TELEMETRY_SESSION_KEY = "zideve_telemetry_session";
