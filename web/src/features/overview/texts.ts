// Texts of the Overview page and its agent dialogs.

export const OVERVIEW_TITLE = "Overview";

export const STAT_STATUS = "Agent Status";
export const STAT_CONTEXT = "Context Used";
export const STAT_PROMPT = "Prompt Tokens";
export const STAT_COMPLETION = "Completion Tokens";
export const RUN_PREFIX = "Run: ";
export const IDLE = "Idle";
export const LAST_RUN = "last run";
export const RUNNING_VALUE = "…";
export const contextSubLine = (window: string) => `of ${window} tokens`;

export const AGENTS_TITLE = "Agents";
export const ADD_AGENT_BUTTON = "+ Add agent";
export const LOADING_AGENTS = "Loading agents…";
export const NO_AGENTS = "No agents yet. Add one to start assigning tasks.";
export const DISMISS = "dismiss";

export const DOT_RUNNING = "running";
export const DOT_OFFLINE = "offline";
export const taskCountText = (n: number) => `${n} task${n === 1 ? "" : "s"}`;
export const ROLE_TIP_PREFIX = "Role: ";

export const MENU_OPEN = "Open";
export const MENU_RUN = "Run";
export const MENU_STOP = "Stop";
export const MENU_DELETE = "Delete";
export const TIP_OPEN_NOT_RUNNING = "Run the agent before opening its chat";
export const TIP_ALREADY_RUNNING = "Already running";
export const TIP_NOT_RUNNING = "Not running";
export const TIP_DELETE_RUNNING = "Stop the agent before deleting it";

export const CANCEL = "Cancel";

export const ADD_TITLE = "Add Agent";
export const TYPE_LABEL = "Type";
export const LABEL_LABEL = "Label";
export const LABEL_PLACEHOLDER = { local: "My Desktop", remote: "Remote worker 1" } as const;
export const ROLE_LABEL = "Role (optional)";
export const NO_ROLE = "No role — general-purpose agent";
export const ADD_SUBMIT = "Add agent";
export const ADD_BUSY = "Adding…";

export const DELETE_TITLE = "Delete agent";
export const DELETE_LEAD = "Delete ";
export const DELETE_ARCHIVED = "? It will be archived and hidden from the dashboard";
export const DELETE_LOCAL_TAIL = ", and its local data (workspace, logs, and memory) will be removed from this device.";
export const DELETE_REMOTE_TAIL = ".";
export const DELETE_FINAL = "This can't be undone.";
export const DELETE_SUBMIT = "Delete";
export const DELETE_BUSY = "Deleting…";

export const RUN_REMOTE_TITLE = "Run remote agent";
export const exceedsText = (limit: number) =>
  `This exceeds your plan's ${limit} free remote agent${limit === 1 ? "" : "s"}.`;
export const COSTS_LEAD = "Running it costs ";
export const hourlyText = (hourly: number) => `~${hourly} credits/hour`;
export const dailyText = (daily: number) => ` (~${daily} credits/day) while it's on.`;
export const QUOTA_UNCHECKED = "Your plan's free remote agent allowance could not be checked.";
export const QUOTA_UNCHECKED_COST = "Running it may cost credits while it's on.";
export const RUN_ANYWAY = "Run anyway";
export const RUN_BUSY = "Starting…";
