// Texts of the Tasks page, its cards and the New Task dialog.

export const TASKS_TITLE = "Tasks";
export const ALL_AGENTS = "All agents";
export const REFRESH = "↻";
export const REFRESH_TIP = "Refresh";
export const NEW_TASK_BUTTON = "+ New Task";
export const NEW_TASK_TIP = "New task";
export const NEW_TASK_NO_AGENTS_TIP = "Add an agent first (Overview page)";
export const chipText = (label: string, count: number) => `${label} (${count})`;
export const CHIP_LABELS = { all: "All", active: "Active", paused: "Paused" } as const;
export const LOADING_TASKS = " Loading tasks…";
export const RETRY = "Retry";
export const EMPTY_MARK = "◷";
export const NO_AGENTS = "No agents yet.";
export const NO_AGENTS_HINT = "Add an agent on the Overview page, then create tasks for it.";
export const NO_TASKS = "No tasks yet. Create one to get started.";
export const noFilteredTasks = (filter: string) => `No ${filter} tasks.`;
export const UNKNOWN_AGENT = "Unknown agent";

export const RUNS_RECURRING = "∞ recurring";
export const runsText = (completed: number, times: number) => `${completed}/${times} runs`;
export const NO_TIME = "—";
export const JUST_NOW = "just now";
export const IN_UNDER_A_MINUTE = "in <1 min";

export const CAPTION_SCHEDULE = "Schedule";
export const CAPTION_NEXT_RUN = "Next run";
export const CAPTION_RUNS = "Runs";
export const CAPTION_LAST_RUN = "Last run";
export const CAPTION_AGENT = "Agent";
export const CAPTION_CREATED = "Created";
export const VERIFY_RESULT = "Verify result";
export const verifyNote = (attempts: number) => `(up to ${attempts} attempts, judged + retried)`;
export const MODEL_CAPTION = "Model (LLM endpoint)";
export const NO_MODEL = "— none (task can’t run) —";
export const MODEL_SAVING = "saving…";
export const LAST_ERROR = "Last error";
export const VERIFIED = "✓ Verified";
export const verifiedAfter = (attempts: number) => ` after ${attempts} attempts`;
export const VERIFIED_TAIL = " — the answer was judged to satisfy the task.";
export const unverifiedText = (attempts: number | string) =>
  `⚠ Unverified after ${attempts} attempts — best attempt delivered below.`;
export const SEVERAL = "several";
export const CRITIQUE_LEAD = "Verifier critique: ";
export const RESULT_CAPTION = "Result";
export const NO_OUTPUT =
  "Run completed, but the model returned no text output. Try a different model — see the transcript below for what happened.";
export const PROMPT_CAPTION = "Prompt";
export const RUN_NOW = "▶ Run now";
export const RUN_NOW_TIP = "Run on the agent's next poll";
export const PAUSE = "⏸ Pause";
export const RESUME = "▶ Resume";
export const DELETE = "🗑 Delete";
export const DELETE_TIP = "Delete";
export const ACTION_RUNNING = "…";
export const deleteQuestion = (name: string) => `Delete task "${name}"?`;

export const TRANSCRIPT_TITLE = "Run transcript";
export const transcriptTurns = (n: number) => `(${n} turns)`;
export const EMPTY_CONTENT = "—";

export const DIALOG_TITLE = "New Task";
export const AGENT_LABEL = "Agent *";
export const NO_AGENT_OPTION = "No agents — add one on the Overview page";
export const MODEL_LABEL = "Model (LLM endpoint) *";
export const NO_MODELS_OPTION = "No models — check gateway connection";
export const MODEL_HINT = "The LLM this scheduled task runs against.";
export const NAME_LABEL = "Name (optional)";
export const NAME_PLACEHOLDER = "Daily summary";
export const PROMPT_LABEL = "Prompt *";
export const PROMPT_PLACEHOLDER = "Summarise what I've been working on today and save key notes to memory.";
export const SCHEDULE_LABEL = "Schedule *";
export const REPEAT_LABEL = "Repeat (blank = forever)";
export const REPEAT_PLACEHOLDER = "e.g. 5 — run 5 times then stop";
export const REPEAT_NOT_WHOLE = "Repeat must be a whole number of runs, 1 or more (or blank to run forever).";
export const VERIFY_LABEL = "Verify result (an LLM judge checks each answer; failing answers are retried)";
export const MAX_ATTEMPTS_LABEL = "Max attempts per run";
export const MAX_ATTEMPTS_OPTIONS = [
  { value: "1", text: "1 (judge only, no retry)" },
  { value: "2", text: "2" },
  { value: "3", text: "3" },
] as const;
export const BILLING_NOTE = "Each attempt + judge call is billed.";
export const PICK_MODEL = "Pick a model for this task.";
export const CANCEL = "Cancel";
export const CREATE = "Create";
export const CREATING = "Creating…";
