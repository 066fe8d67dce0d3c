// Records exchanged with the cloud gateway. The service may send more fields; only these are read. Each
// namespace reads its answers into these shapes as they arrive (readRecord.ts): a field that may be
// missing is null, never absent or of another type.

export type AgentType = "local" | "remote";

export interface Agent {
  id: string;
  type: AgentType;
  label: string;
  running: boolean;
  task_count: number;
  role_name: string | null;
}

export interface AgentQuota {
  running_remote_count: number;
  remote_agents_limit: number;
  credits_per_hour: number;
}

export type InputModality = "text" | "image" | "audio" | "video" | "file";

export interface GatewayModel {
  id: string;
  display_name: string | null;
  input_credits_per_1m: number | null;
  output_credits_per_1m: number | null;
  input_modalities: InputModality[] | null;
  supports_tools: boolean | null;
}

/** A missing figure is null (drawn as "—"). */
export interface Budget {
  plan_name: string | null;
  credits_limit: number | null;
  monthly_credits_used: number | null;
  monthly_credits_remaining: number | null;
  credits_exhausted: boolean;
}

export interface FileRecord {
  file_id: string;
  filename: string;
  content_type: string;
  size: number;
  created_by: string;
  created_at: string;
  expires_at: string;
}

export interface UploadTicket {
  file_id: string;
  upload_url: string;
}

export interface AttachmentRef {
  file_id: string;
  filename: string;
  content_type: string;
  size: number;
}

export interface MemorySession {
  session_id: string;
  message_count: number;
  updated_at: string;
  last_user_msg: string | null;
  match_snippet: string | null;
}

export interface MemoryMessage {
  message_id: string;
  run_id: string;
  role: string;
  content: string;
  token_count: number | null;
  created_at: string;
}

export type LearningNoteCategory = "fact" | "pattern" | "preference" | "skill_candidate" | "correction";

export interface LearningNote {
  note_id: string;
  category: LearningNoteCategory;
  importance: number;
  tags: string[];
  content: string;
  created_at: string;
}

export interface AgentNote {
  content: string;
  created_at: string;
}

type CatalogItemType = "skill" | "service" | "role";

/** A catalog item; a rating outside 0–5 is null. */
export interface CatalogItem {
  id: string;
  name: string;
  display_name: string;
  description: string;
  long_description: string | null;
  type: CatalogItemType;
  service_scope?: "local" | "remote";
  transport: string | null;
  author: string | null;
  author_url: string | null;
  rating: number | null;
  install_count: number;
  tags: string[];
  version: string;
  changelog: string | null;
  bundled: { skills: string[]; services: string[] } | null;
  download_url: string | null;
  package_format?: "bundle" | "single";
}

export interface InstalledService {
  id: string;
  catalog_item_id: string;
}

export interface SkillManifestEntry {
  name: string;
  description: string;
  version: string;
  size: number;
  updated_at: string;
}

export interface TaskRunMessage {
  role: string;
  tool_name: string | null;
  content: string;
}

export interface ScheduledTask {
  id: string;
  agent_id: string;
  name: string;
  prompt: string;
  schedule_display: string;
  enabled: boolean;
  state: "scheduled" | "paused";
  last_status: "ok" | "error" | null;
  next_run_at: string | null;
  last_run_at: string | null;
  created_at: string | null;
  repeat: { times: number | null; completed: number };
  model_id: string | null;
  verify: boolean;
  max_attempts: number | null;
  last_error: string | null;
  last_verified: boolean | null;
  last_attempts: number | null;
  last_critique: string | null;
  last_output: string | null;
  last_run_messages: TaskRunMessage[] | null;
}

/** What the New Task dialog sends; optional fields are left out when unset. */
export interface NewTask {
  agent_id: string;
  prompt: string;
  schedule: string;
  name?: string;
  repeat?: number;
  model_id?: string;
  /** Sent only when true. */
  verify?: boolean;
  max_attempts?: number;
}

/** A task run's outcome: what a connection's `runTask` answers and what is reported for a due task. */
export interface TaskRunResult {
  success: boolean;
  output?: string;
  error?: string;
}

export type TaskChange = { state: "scheduled" | "paused" } | { verify: boolean } | { model_id: string };

export interface SecretSummary {
  name: string;
  field_names: string[];
}

export interface Channel {
  id: string;
  type: string;
}

export interface Participant {
  /** "user" or "agent". */
  participant_type: string;
  participant_id: string;
  agent_session_id: string | null;
}

export interface Conversation {
  id: string;
  /** A `ConversationKind`, or another kind the page shows as a direct one. */
  kind: string;
  title: string | null;
  participants: Participant[];
  last_message_at: string | null;
  created_at: string;
}

export interface ChannelMessageRecord {
  id: string;
  conversation_id: string;
  sender_type: string;
  sender_id: string | null;
  direction: string;
  body: string;
  payload: Record<string, unknown>;
  status: string;
  created_at: string;
}

export interface InboxItem {
  conversation_id: string;
  agent_id: string;
  message: { id: string; body: string };
}

export interface InboxPage {
  cursor: string;
  items: InboxItem[];
}

type ConnectorStatus = "active" | "pending" | "revoked" | "not_connected";

export interface Connector {
  name: string;
  display_name: string;
  description: string;
  category: string;
  auth_kind: string;
  status: ConnectorStatus | string;
}

export interface QuestObjective {
  key: string;
  title: string;
  description: string;
  status: "pending" | "completed" | "claimed";
  progress: number;
  threshold: number;
  reward_credits: number;
}

export interface Quest {
  key: string;
  title: string;
  status: string;
  reward_credits: number;
  objectives: QuestObjective[];
}

export interface QuestTrack {
  quests: Quest[];
  last_checkin_on: string | null;
  checkin_streak: number;
  credits_earned: number;
  credits_available: number;
}

export interface ReferralSummary {
  share_url: string;
  joined: number;
  activated: number;
}
