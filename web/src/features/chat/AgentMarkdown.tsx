import { memo, type MouseEvent, type ReactNode } from "react";
import ReactMarkdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { openExternal } from "../../lib/desktop/commands";
import { splitMarkdownBlocks } from "./markdownBlocks";

// Agent answers are Markdown written by a model. The window has no content-security policy and its bridge
// reaches the native side, so nothing in an answer may run or navigate: raw HTML is shown as text (no
// rehype-raw), and a link keeps its address only for web and mail schemes or plain relative paths.

const ALLOWED_SCHEMES = /^(https?|mailto)$/i;

/** The address a link or image may carry; "" for anything with another scheme (javascript:, data:, file:…). */
export function safeUrl(url: string): string {
  const colon = url.indexOf(":");
  if (colon === -1) return url;
  // A ":" after the first "/", "?" or "#" belongs to a relative path, not to a scheme.
  const firstDelimiter = url.search(/[/?#]/);
  if (firstDelimiter !== -1 && firstDelimiter < colon) return url;
  return ALLOWED_SCHEMES.test(url.slice(0, colon)) ? url : "";
}

const WEB_ADDRESS = /^https?:\/\//i;

function AgentLink({ href, children }: { href?: string; children?: ReactNode }) {
  // A refused address is shown as its text only: there is nothing to click.
  if (!href) return <span>{children}</span>;
  const onClick = (e: MouseEvent) => {
    // The web view never navigates away from the dashboard.
    e.preventDefault();
    if (WEB_ADDRESS.test(href)) void openExternal(href);
  };
  return (
    <a href={href} onClick={onClick} className="cursor-pointer text-link no-underline hover:underline">
      {children}
    </a>
  );
}

const COMPONENTS: Components = {
  a: ({ href, children }) => <AgentLink href={href}>{children}</AgentLink>,
};

const MarkdownBlock = memo(function MarkdownBlock({ text }: { text: string }) {
  return (
    <ReactMarkdown remarkPlugins={[remarkGfm]} urlTransform={safeUrl} components={COMPONENTS}>
      {text}
    </ReactMarkdown>
  );
});

const PROSE =
  "prose prose-sm max-w-none text-fg prose-p:my-1 prose-headings:text-fg prose-strong:text-fg prose-li:text-fg " +
  "prose-pre:rounded prose-pre:bg-surface prose-pre:p-2 prose-pre:text-fg prose-code:text-[12px] " +
  "prose-code:text-cat-lightblue prose-code:before:content-none prose-code:after:content-none";

/** One text part of an answer, rendered block by block so a growing answer re-renders only its tail. */
export function AgentMarkdown({ content }: { content: string }) {
  const blocks = splitMarkdownBlocks(content);
  return (
    <div className={PROSE}>
      {blocks.map((block, i) => (
        <MarkdownBlock key={i} text={block} />
      ))}
    </div>
  );
}
