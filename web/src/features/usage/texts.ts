// Texts of the Usage & credits page, as the user sees them.

export const TITLE = "Usage & Credits";
export const usageOn = (gatewayUrl: string) => "Your own usage on " + (gatewayUrl || "the gateway");
export const REFRESH = "↻";
export const REFRESH_TIP = "Refresh";
export const LOADING_TEXT = "Loading your usage…";
export const MISSING = "—";

export const PLAN = "Plan";
export const BALANCE = "Credit balance (wallet)";
export const spendable = (dollars: string) => "≈ $" + dollars + " spendable";
export const UNAVAILABLE = "unavailable";
export const USED = "Plan usage this month";
export const ofCap = (cap: string) => "of " + cap + " monthly cap";
export const NO_CAP = "no monthly cap";
export const REMAINING = "Plan cap remaining";
export const UNLIMITED = "Unlimited";
export const CAP_REACHED = "cap reached";

export const BAR_TITLE = "Monthly plan usage";
export const CAP_REACHED_LINE =
  "You have reached your plan's monthly usage cap. New requests will be blocked until your plan resets or your limit is raised.";

export const NOT_CONFIGURED = "Gateway is not configured.";
export const SESSION_EXPIRED = "Your session expired — please sign in to the app again.";
export const LOAD_FAILED = "Failed to load usage";
