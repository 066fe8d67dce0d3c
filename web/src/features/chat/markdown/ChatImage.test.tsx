import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { renderInScope } from "../chat.testkit";
import { AgentMarkdown } from "./AgentMarkdown";
import { LOAD_IMAGE_PREFIX } from "./ChatImage";

vi.mock("../../../lib/desktop/commands", () => ({ openExternal: vi.fn(async () => {}), openAgentFile: vi.fn() }));

const images = () => [...document.querySelectorAll("img")].map((img) => img.getAttribute("src"));

describe("images in an answer", () => {
  it.each([
    ["another server", "https://tracker.example/p.png?q=secret", "tracker.example"],
    ["plain http", "http://10.0.0.1:8080/x.gif", "10.0.0.1:8080"],
    ["an address without a scheme naming a host", "//cdn.example/i.png", "cdn.example"],
  ])("from %s waits for a click before it loads", (_name, src, host) => {
    renderInScope(<AgentMarkdown content={`Look: ![the chart](${src})`} />);
    expect(images()).toEqual([]);
    const placeholder = screen.getByRole("button", { name: new RegExp(`${LOAD_IMAGE_PREFIX}${host}`) });
    expect(placeholder).toHaveTextContent("the chart");
    expect(placeholder).toHaveAttribute("title", src);
    fireEvent.click(placeholder);
    expect(images()).toEqual([src]);
    expect(document.querySelector("img")).toHaveAttribute("referrerpolicy", "no-referrer");
  });

  it("from the dashboard's own origin loads at once", () => {
    renderInScope(<AgentMarkdown content={`![logo](/logos/github.png) ![rel](chart.png)`} />);
    expect(images()).toEqual(["/logos/github.png", "chart.png"]);
  });

  it("with a refused scheme shows its description only", () => {
    renderInScope(<AgentMarkdown content={`![pixel](data:image/png;base64,AAAA) ![](javascript:x)`} />);
    expect(images()).toEqual([]);
    expect(screen.queryByRole("button")).toBeNull();
    expect(screen.getByText("pixel")).toBeInTheDocument();
  });
});
