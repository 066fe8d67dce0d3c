import type { MemoryMessage } from "../../lib/api/types";
import { CutText } from "./CutText";
import { formatMemoryTime } from "./memoryFormat";
import { roleStyle } from "./roleStyles";

const MESSAGE_CUT = 280;

/** One stored message: its role in the role's colour, its token count, its time and its text as stored. */
export function MemoryMessageRow({ message }: { message: MemoryMessage }) {
  const style = roleStyle(message.role);
  return (
    <div className="flex gap-2" data-testid="memory-message">
      <span aria-hidden="true" className={`w-0.5 shrink-0 rounded-full ${style.bar}`} />
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2 text-[11px]">
          <span className={`font-semibold ${style.text}`} data-testid="message-role">
            {style.label}
          </span>
          {message.token_count !== null && message.token_count !== undefined && (
            <span className="text-fg-faint">{`${message.token_count}t`}</span>
          )}
          <span className="text-fg-faint">{formatMemoryTime(message.created_at)}</span>
        </div>
        <CutText
          text={message.content}
          max={MESSAGE_CUT}
          className="whitespace-pre-wrap break-words font-mono text-xs text-fg"
        />
      </div>
    </div>
  );
}
