// Answers of awkward shapes, as a model might send them: Markdown nested as deep as the text allows, a long
// table, a very tall text; and the chat that receives them, from a cloud agent (the stand-in gateway's chat
// script) or the local agent (the stand-in daemon's scripted answer). Shared by desktop tests and benchmarks.
import { fillField, storedDaemonBase, testGatewayUrl, waitFor } from "./harness.mjs";

/** Markdown nested `levels` deep by one construct, with a word at the bottom. */
export const deepShapes = {
  /** `>>>>… deep`: one quote inside the other. */
  quotes: (levels) => ">".repeat(levels) + " deep",
  /** `- - - … deep`: a list in each item. */
  list: (levels) => "- ".repeat(levels) + "deep",
  /** `*` runs around a word: emphasis in strong in emphasis… */
  emphasis: (levels) => "*".repeat(levels) + "deep" + "*".repeat(levels),
  /** Images in each other's descriptions. */
  images: (levels) => "![".repeat(levels) + "deep" + "](u)".repeat(levels),
  /** Brackets in brackets, each a possible link text. */
  links: (levels) => "[".repeat(levels) + "deep" + "](u)".repeat(levels),
};

/** `unit` repeated to exactly `chars` characters: one paragraph when it holds no line break. */
export const repeated = (unit) => (chars) => unit.repeat(Math.ceil(chars / unit.length)).slice(0, chars);

/**
 * One paragraph of markers that can each open and close with nothing between them to match, as `repeated`
 * makes them: emphasis and link openers, underscores and openers, emphasis and strong runs around letters.
 */
export const MARKER_PARAGRAPHS = ["*[", "_[", "*a**"];

/** A table of `rows` data rows under a header of three columns. */
export function longTable(rows) {
  const lines = ["| # | name | note |", "|---|---|---|"];
  for (let i = 1; i <= rows; i++) lines.push(`|${i}|r${i}|*${i % 7}*|`);
  return lines.join("\n");
}

/** About `chars` characters of paragraphs (of about 400 characters), numbered so their order shows. */
export function tallText(chars) {
  const paragraphs = [];
  let length = 0;
  for (let i = 1; length < chars; i++) {
    const paragraph = `Paragraph ${i}: ` + "words of a long answer ".repeat(17);
    paragraphs.push(paragraph);
    length += paragraph.length + 2;
  }
  return paragraphs.join("\n\n") + "\n\nThe end of the long answer.";
}

// ---- the chat with a cloud agent or the local agent, its next answer scripted ----------------------------

const CLOUD_AGENT = { id: "agt-research-0001", label: "Research Assistant" };

/** Opens the seeded cloud agent's chat from its card on the Overview page (the page shown after sign-in). */
export async function openCloudChat(app) {
  const row = `//div[@data-testid="agent-row" and @data-agent-id="${CLOUD_AGENT.id}"]`;
  await waitFor(() => app.execute(`return !!document.querySelector('[data-agent-id="${CLOUD_AGENT.id}"]');`), {
    timeout: 30000,
    what: "the cloud agent's card",
  });
  await app.click(await app.findXPath(`${row}/button`));
  await app.click(await app.findXPath(`${row}//button[@role="menuitem" and normalize-space()="Open"]`));
  await waitFor(
    () =>
      app.execute(`return document.querySelector('[data-testid="chat-title"]')?.textContent === arguments[0];`, [
        CLOUD_AGENT.label,
      ]),
    { what: "the cloud agent's chat" },
  );
}

/** Makes the next answer of the shown chat's agent (`kind` "cloud" or "local") `text`, in one piece. */
export async function scriptAnswer(app, kind, text) {
  const [url, body] =
    kind === "cloud"
      ? [
          `${testGatewayUrl}/__control/chat-script`,
          {
            events: [
              { type: "text_delta", delta: text },
              { type: "done", output_text: "" },
            ],
            delayMs: 0,
          },
        ]
      : [`${await storedDaemonBase(app)}/__control/answer`, { text }];
  const answer = await fetch(url, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!answer.ok) throw new Error(`scripting the answer failed: ${answer.status}`);
}

/** Types `text` into the composer, once it takes a message, and sends it. */
export async function sendMessage(app, text) {
  await waitFor(
    () => app.execute(`return document.querySelector('[data-testid="composer"] textarea')?.disabled === false;`),
    { timeout: 60000, what: "the composer to take a message" },
  );
  await fillField(app, '[data-testid="composer"] textarea', text);
  await app.click(await app.find('[data-testid="composer"] button[aria-label="Send"]'));
}
