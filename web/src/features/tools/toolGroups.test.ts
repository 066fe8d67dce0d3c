import { describe, expect, it } from "vitest";
import type { DaemonToolInfo } from "../../lib/daemon/records";
import { groupDisplayName, groupKeysInOrder, groupMatchingTools, toolDisplayName, toolGroupKey } from "./toolGroups";

const tool = (name: string, toolset: string, description = ""): DaemonToolInfo => ({
  name,
  description,
  toolset,
  available: true,
  requires_env: [],
});

describe("naming", () => {
  it.each([
    // name, toolset, group key, group display name, tool display name
    ["github__create_issue", "gateway", "service:github", "Github", "create_issue"],
    ["slack__post__now", "gateway", "service:slack", "Slack", "post__now"],
    ["a__b", "gateway", "service:a", "A", "b"],
    ["__hidden", "gateway", "gateway", "gateway", "__hidden"],
    ["_x__y", "gateway", "service:_x", "_x", "y"],
    ["gateway_status", "gateway", "gateway", "gateway", "gateway_status"],
    ["github__create_issue", "mcp", "mcp", "mcp", "github__create_issue"],
    ["read_file", "file", "file", "file", "read_file"],
    ["terminal", "terminal", "terminal", "terminal", "terminal"],
    ["ébauche__x", "gateway", "service:ébauche", "Ébauche", "x"],
  ])("%s in %s → group %s shown as %s, tool shown as %s", (name, toolset, key, groupName, toolName) => {
    expect(toolGroupKey(tool(name, toolset))).toBe(key);
    expect(groupDisplayName(key)).toBe(groupName);
    expect(toolDisplayName(tool(name, toolset))).toBe(toolName);
  });

  it("a key that only looks like a service key in the middle stays as it is", () => {
    expect(groupDisplayName("x service:y")).toBe("x service:y");
  });
});

describe("grouping", () => {
  const tools = [
    tool("web_search", "web", "Search the web"),
    tool("read_file", "file", "Read a file"),
    tool("zeta__ping", "gateway", "Ping zeta"),
    tool("cronjob", "cron", "Schedule a prompt"),
    tool("write_file", "file", "Write a FILE"),
    tool("github__create_issue", "gateway", "Open an issue"),
    tool("gateway_status", "gateway", "Report connectors"),
    tool("github__list_issues", "gateway", "List issues"),
  ];
  const keysOf = (search: string, filter: string[] = []) =>
    groupMatchingTools(tools, search, new Set(filter)).map((g) => [g.key, g.tools.map((t) => t.name)]);

  it("puts service groups first, then the others, each by display name; tools keep the daemon's order", () => {
    expect(keysOf("")).toEqual([
      ["service:github", ["github__create_issue", "github__list_issues"]],
      ["service:zeta", ["zeta__ping"]],
      ["cron", ["cronjob"]],
      ["file", ["read_file", "write_file"]],
      ["gateway", ["gateway_status"]],
      ["web", ["web_search"]],
    ]);
  });

  it.each([
    ["github", [["service:github", ["github__create_issue", "github__list_issues"]]]],
    ["FILE", [["file", ["read_file", "write_file"]]]],
    ["file", [["file", ["read_file", "write_file"]]]],
    ["write a file", [["file", ["write_file"]]]],
    [" file", [["file", ["read_file", "write_file"]]]],
    ["file ", []],
    ["zzz", []],
  ])("search %j matches the name (prefix included) or description, case aside, untrimmed", (search, groups) => {
    expect(keysOf(search)).toEqual(groups);
  });

  it("the filter keeps only its groups, and a key without tools matches nothing", () => {
    expect(keysOf("", ["file", "service:zeta"])).toEqual([
      ["service:zeta", ["zeta__ping"]],
      ["file", ["read_file", "write_file"]],
    ]);
    expect(keysOf("read", ["file", "web"])).toEqual([["file", ["read_file"]]]);
    expect(keysOf("", ["vanished"])).toEqual([]);
  });

  it("the chips list every group of the whole list, in display order, whatever matches", () => {
    expect(groupKeysInOrder(tools)).toEqual(["service:github", "service:zeta", "cron", "file", "gateway", "web"]);
    expect(groupKeysInOrder([])).toEqual([]);
  });
});
