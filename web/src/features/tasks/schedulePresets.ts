/** Schedules offered under the New Task dialog's field: the two forms the cloud service reads. */
export const SCHEDULE_PRESETS = ["every 30m", "every 1h", "every 6h", "every 1d", "0 9 * * *", "0 * * * *"] as const;

export const DEFAULT_SCHEDULE = "every 1h";
