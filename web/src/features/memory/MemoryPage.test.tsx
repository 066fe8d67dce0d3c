import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { MemoryPage } from "./MemoryPage";

const standin = withStandinGateway();

const tab = (name: RegExp) => screen.getByRole("tab", { name });
const listLoads = async () =>
  (await standin().requests("/v1/memory/sessions")).filter((r) => !r.path.includes("/messages")).length;

describe("MemoryPage", () => {
  it("shows Conversations first and only the chosen tab, loading a tab afresh each time it is shown", async () => {
    render(<MemoryPage />);
    expect(screen.getByRole("heading", { name: "Memory" })).toBeInTheDocument();
    expect(tab(/Conversations/)).toHaveTextContent("◉Conversations");
    expect(tab(/Context Memories/)).toHaveTextContent("◈Context Memories");
    expect(tab(/Conversations/)).toHaveAttribute("aria-selected", "true");
    await waitFor(() => expect(screen.getAllByTestId("session-card")).toHaveLength(15));
    expect(screen.queryByTestId("context-tab")).not.toBeInTheDocument();

    fireEvent.click(tab(/Context Memories/));
    expect(screen.queryByTestId("conversations-tab")).not.toBeInTheDocument();
    await waitFor(() => expect(screen.getAllByTestId("learning-note")).toHaveLength(10));

    fireEvent.click(tab(/Conversations/));
    await waitFor(() => expect(screen.getAllByTestId("session-card")).toHaveLength(15));
    expect(await listLoads()).toBe(2);
  });
});
