import { gfmFromMarkdown } from "mdast-util-gfm";
import { gfm } from "micromark-extension-gfm";
import type { Processor } from "unified";

/**
 * GitHub Flavored Markdown for the parser only: tables, task lists, strikethrough, autolinks and
 * footnotes. (remark-gfm, made of the same two parts, also registers the GFM serializer and with it the
 * whole Markdown serializer, about a thirtieth of the script, which a renderer never calls.)
 */
export function gfmSyntax(this: Processor): void {
  const data = this.data();
  (data.micromarkExtensions ??= []).push(gfm());
  (data.fromMarkdownExtensions ??= []).push(gfmFromMarkdown());
}
