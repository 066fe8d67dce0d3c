import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { updateDaemonConfig } from "../../../lib/settings/daemonConfig";
import { AGENT, renderInScope } from "../chat.testkit";
import { AgentMarkdown } from "./AgentMarkdown";
import { DOWNLOAD_FAILED, FETCHING_TEXT } from "./ChatLink";
import { routeLink, type LinkRoute } from "./linkRoute";

vi.mock("../../../lib/desktop/commands", () => ({
  openExternal: vi.fn(async () => {}),
  openAgentFile: vi.fn(async () => {}),
}));
vi.mock("../../../lib/files/fileTransfer", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../../lib/files/fileTransfer")>()),
  downloadFile: vi.fn(),
}));
import { openAgentFile, openExternal } from "../../../lib/desktop/commands";
import { downloadFile } from "../../../lib/files/fileTransfer";

const ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
const GATEWAY = "https://gw.example";

beforeEach(() => {
  localStorage.clear();
  updateDaemonConfig({ gatewayUrl: `${GATEWAY}/` });
  vi.mocked(openExternal).mockClear();
  vi.mocked(openAgentFile).mockClear();
  vi.mocked(downloadFile).mockReset();
});

describe("where a link leads", () => {
  it.each<[string, LinkRoute]>([
    // Files the agent put in the cloud, on the settings' gateway only.
    [`${GATEWAY}/v1/files/${ID}/download`, { kind: "gateway-file", fileId: ID }],
    [
      `${GATEWAY}/v1/files/${ID.slice(1)}/download`,
      { kind: "web", url: `${GATEWAY}/v1/files/${ID.slice(1)}/download` },
    ],
    [
      `https://other.example/v1/files/${ID}/download`,
      { kind: "web", url: `https://other.example/v1/files/${ID}/download` },
    ],
    // Browser captures by any path, opened below the agent's directory.
    ["/home/u/agents/a1/.playwright-mcp/shot.png", { kind: "agent-file", relPath: ".playwright-mcp/shot.png" }],
    [
      "x/.playwright-mcp/a/.playwright-mcp/b.png",
      { kind: "agent-file", relPath: ".playwright-mcp/a/.playwright-mcp/b.png" },
    ],
    ["https://h.example/.playwright-mcp/p.png", { kind: "agent-file", relPath: ".playwright-mcp/p.png" }],
    // Relative paths inside the agent's directory.
    ["report.md", { kind: "agent-file", relPath: "report.md" }],
    ["./out/data.csv", { kind: "agent-file", relPath: "./out/data.csv" }],
    // Web addresses, the scheme lowered for the native opener.
    ["https://example.com/a?b=1#c", { kind: "web", url: "https://example.com/a?b=1#c" }],
    ["HTTP://Example.com/Path", { kind: "web", url: "http://Example.com/Path" }],
    ["Https://example.com", { kind: "web", url: "https://example.com" }],
    // Other schemes that pass the renderer's filter open nothing useful, as a path.
    ["mailto:someone@example.com", { kind: "agent-file", relPath: "mailto:someone@example.com" }],
    ["http:/one-slash", { kind: "agent-file", relPath: "http:/one-slash" }],
    // Refused by the renderer's filter (arrives empty), and footnotes.
    ["", { kind: "none" }],
    ["#user-content-fn-1", { kind: "anchor", id: "user-content-fn-1" }],
  ])("%j", (href, route) => {
    expect(routeLink(href)).toEqual(route);
  });

  it("knows no gateway file without a gateway address", () => {
    updateDaemonConfig({ gatewayUrl: "" });
    expect(routeLink(`/v1/files/${ID}/download`)).toEqual({ kind: "agent-file", relPath: `/v1/files/${ID}/download` });
  });
});

function renderLink(markdown: string) {
  renderInScope(<AgentMarkdown content={markdown} />);
  return screen.getByRole("link");
}

describe("clicking a link in an answer", () => {
  it.each([
    ["[site](HTTP://example.com/x)", "web"],
    ["[shot](/tmp/w/.playwright-mcp/page.png)", "agent"],
    ["[notes](notes/today.md)", "agent"],
    ["[mail](mailto:a@b.example)", "agent"],
  ])("%s goes to the opener meant for it", (markdown, opener) => {
    fireEvent.click(renderLink(markdown));
    if (opener === "web") {
      expect(openExternal).toHaveBeenCalledWith("http://example.com/x");
      expect(openAgentFile).not.toHaveBeenCalled();
    } else {
      expect(openAgentFile).toHaveBeenCalledWith(AGENT, expect.any(String));
      expect(openExternal).not.toHaveBeenCalled();
    }
  });

  it("a refused scheme arrives empty and does nothing", () => {
    renderInScope(<AgentMarkdown content="[run](javascript:alert(1)) and [file](file:///etc/passwd)" />);
    for (const link of screen.getAllByText(/run|file/)) fireEvent.click(link);
    expect(openExternal).not.toHaveBeenCalled();
    expect(openAgentFile).not.toHaveBeenCalled();
  });

  it("shows its target on hover, after the title the answer gave it", () => {
    renderInScope(
      <AgentMarkdown content={'[docs](https://docs.example/a) and [api](https://api.example "The API")'} />,
    );
    const [docs, api] = screen.getAllByRole("link");
    expect(docs).toHaveAttribute("title", "https://docs.example/a");
    expect(api).toHaveAttribute("title", "The API\nhttps://api.example");
  });

  it("downloads a gateway file once at a time, saying so meanwhile", async () => {
    let finish!: () => void;
    vi.mocked(downloadFile).mockReturnValue(new Promise<void>((resolve) => (finish = resolve)));
    const link = renderLink(`[report.pdf](${GATEWAY}/v1/files/${ID}/download)`);
    fireEvent.click(link);
    expect(downloadFile).toHaveBeenCalledWith(ID);
    expect(link).toHaveTextContent(`report.pdf${FETCHING_TEXT}`);
    fireEvent.click(link);
    expect(downloadFile).toHaveBeenCalledTimes(1);
    expect(openExternal).not.toHaveBeenCalled();
    await act(async () => finish());
    expect(link).toHaveTextContent(/^report\.pdf$/);
  });

  it("shows a failed download after the link until the next one starts", async () => {
    vi.mocked(downloadFile).mockRejectedValueOnce(new Error("Gateway request failed (404)"));
    vi.mocked(downloadFile).mockRejectedValueOnce(new Error(""));
    vi.mocked(downloadFile).mockReturnValueOnce(new Promise(() => {}));
    const link = renderLink(`[f](${GATEWAY}/v1/files/${ID}/download)`);
    await act(async () => fireEvent.click(link));
    expect(link.parentElement).toHaveTextContent("f ⚠ Gateway request failed (404)");
    await act(async () => fireEvent.click(link));
    expect(link.parentElement).toHaveTextContent(`f ⚠ ${DOWNLOAD_FAILED}`);
    await act(async () => fireEvent.click(link));
    expect(link.parentElement).not.toHaveTextContent("⚠");
  });

  it("shows why a file of the agent could not be opened beside the link, until it opens", async () => {
    vi.mocked(openAgentFile).mockRejectedValueOnce("file not found: No such file or directory");
    vi.mocked(openAgentFile).mockResolvedValueOnce();
    const link = renderLink("[screenshot](/w/.playwright-mcp/gone.png)");
    await act(async () => fireEvent.click(link));
    expect(openAgentFile).toHaveBeenCalledWith(AGENT, ".playwright-mcp/gone.png");
    expect(link.parentElement).toHaveTextContent("screenshot ⚠ file not found: No such file or directory");
    await act(async () => fireEvent.click(link));
    expect(link.parentElement).not.toHaveTextContent("⚠");
  });
});
