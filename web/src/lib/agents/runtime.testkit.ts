import type { AttachmentRef } from "../api/types";
import { updateRuntime } from "./runtimeStore";
import type { AgentRuntime, ApprovalStatus, SuggestionStatus } from "./runtimeTypes";
import * as ops from "./runtimeUpdates";

// Test set-up of chat state: the pure changes the run driver is built from, applied to the store by name,
// so a test can lay out a chat without a connection. Product code changes a chat through its driver.

const apply = (agentId: string, change: (rt: AgentRuntime) => AgentRuntime) => updateRuntime(agentId, change);

export const chatSeed = {
  /** Sets fields of the agent's runtime (creating it). */
  set: (agentId: string, fields: Partial<AgentRuntime> = {}) => apply(agentId, (rt) => ({ ...rt, ...fields })),
  clearMessages: (agentId: string) => apply(agentId, ops.clearMessages),
  addUserMessage: (agentId: string, id: string, text: string, attachments: AttachmentRef[] = []) =>
    apply(agentId, (rt) => ops.addUserMessage(rt, id, text, attachments, Date.now())),
  addSystemMessage: (agentId: string, id: string, text: string) =>
    apply(agentId, (rt) => ops.addSystemMessage(rt, id, text, Date.now())),
  addAgentMessage: (agentId: string, id: string, runId: string) =>
    apply(agentId, (rt) => ops.addAgentMessage(rt, id, runId, Date.now())),
  appendTextDelta: (agentId: string, runId: string, delta: string) =>
    apply(agentId, (rt) => ops.appendTextDelta(rt, runId, delta)),
  appendThinkingDelta: (agentId: string, runId: string, delta: string) =>
    apply(agentId, (rt) => ops.appendThinkingDelta(rt, runId, delta, Date.now())),
  finalizeThinking: (agentId: string, runId: string) =>
    apply(agentId, (rt) => ops.finalizeThinking(rt, runId, Date.now())),
  addToolCall: (agentId: string, runId: string, toolName: string, callId: string, args?: string) =>
    apply(agentId, (rt) => ops.addToolCall(rt, runId, toolName, callId, args, Date.now())),
  setToolResult: (agentId: string, runId: string, callId: string, result: string) =>
    apply(agentId, (rt) => ops.setToolResult(rt, runId, callId, result, Date.now())),
  closeOpenParts: (agentId: string, runId: string) => apply(agentId, (rt) => ops.closeOpenParts(rt, runId, Date.now())),
  finalizeAgentMessage: (agentId: string, runId: string, finalText?: string | null) =>
    apply(agentId, (rt) => ops.finalizeAgentMessage(rt, runId, finalText)),
  addShellApproval: (agentId: string, runId: string, approvalId: string, command: string, message: string) =>
    apply(agentId, (rt) => ops.addShellApproval(rt, runId, approvalId, command, message)),
  addFsApproval: (
    agentId: string,
    runId: string,
    approvalId: string,
    operation: string,
    path: string,
    message: string,
  ) => apply(agentId, (rt) => ops.addFsApproval(rt, runId, approvalId, operation, path, message)),
  addSkillSuggestion: (
    agentId: string,
    runId: string,
    suggestionId: string,
    name: string,
    description: string,
    instructions: string,
  ) => apply(agentId, (rt) => ops.addSkillSuggestion(rt, runId, suggestionId, name, description, instructions)),
  resolveShellApproval: (agentId: string, approvalId: string, status: ApprovalStatus) =>
    apply(agentId, (rt) => ops.resolveShellApproval(rt, approvalId, status)),
  resolveFsApproval: (agentId: string, approvalId: string, status: ApprovalStatus) =>
    apply(agentId, (rt) => ops.resolveFsApproval(rt, approvalId, status)),
  resolveSkillSuggestion: (agentId: string, suggestionId: string, status: SuggestionStatus) =>
    apply(agentId, (rt) => ops.resolveSkillSuggestion(rt, suggestionId, status)),
};
