// The Secrets page against the stand-in gateway: listing, the window query's prefill, saving with its
// checks, replacing and deleting, and every failure shown in a banner (the list's own where the list goes).
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SESSION_EXPIRED_MESSAGE, unreachableMessage } from "../../lib/gateway/errors";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { SecretsPage } from "./SecretsPage";
import {
  EMPTY_TEXT,
  FIELD_NAME_PLACEHOLDER,
  FIELD_VALUE_PLACEHOLDER,
  LOADING_TEXT,
  NO_FIELDS_TEXT,
  SERVICE_PLACEHOLDER,
  SERVICE_REQUIRED_TEXT,
  deleteQuestion,
  editingNotice,
  emptyValuesText,
  requestedNotice,
  savedNotice,
} from "./texts";

const gw = withStandinGateway();

interface StoredSecret {
  name: string;
  service: string;
  fields: Record<string, string>;
}
const storedSecrets = () => gw().control<StoredSecret[]>("state/secrets", undefined, "GET");
const secretRequests = async (method: string) =>
  (await gw().requests("/v1/secrets")).filter((r) => r.method === method);

beforeEach(() => window.history.replaceState(null, "", "/"));
afterEach(() => vi.restoreAllMocks());

async function showPage() {
  render(<SecretsPage />);
  await waitFor(() => expect(screen.queryByText(LOADING_TEXT)).not.toBeInTheDocument());
}

const serviceField = () => screen.getByPlaceholderText(SERVICE_PLACEHOLDER);
const nameFields = () => screen.getAllByPlaceholderText(FIELD_NAME_PLACEHOLDER) as HTMLInputElement[];
const valueFields = () => screen.getAllByPlaceholderText(FIELD_VALUE_PLACEHOLDER) as HTMLInputElement[];
const storedRow = (name: string) =>
  screen.getAllByTestId("stored-secret").find((li) => li.textContent?.startsWith(name))!;
/** The banner's message, without the buttons beside it. */
const banner = () => screen.queryByRole("alert")?.firstChild?.textContent;
const notice = () => screen.queryByRole("status")?.textContent;

/** Types a service and name/value pairs, adding rows as needed. */
async function fillForm(service: string, pairs: [string, string][]) {
  const user = userEvent.setup();
  if (service) await user.type(serviceField(), service);
  for (const [i, [name, value]] of pairs.entries()) {
    if (i > 0) await user.click(screen.getByRole("button", { name: "+ Add field" }));
    if (name) await user.type(nameFields()[i], name);
    if (value) await user.type(valueFields()[i], value);
  }
  return user;
}

describe("the stored list", () => {
  it("shows Loading…, then each bundle's name and field names, never a value", async () => {
    render(<SecretsPage />);
    expect(screen.getByText(LOADING_TEXT)).toBeInTheDocument();
    await waitFor(() => expect(screen.getAllByTestId("stored-secret")).toHaveLength(3));
    expect(storedRow("gmail")).toHaveTextContent("IMAP_HOST, IMAP_USER, IMAP_PASSWORD, SMTP_HOST");
    expect(document.body.textContent).not.toContain("app-password");
  });

  it("says so when nothing is stored, and shows a dash for a bundle without fields", async () => {
    await gw().control("state/secrets", [], "PUT");
    await showPage();
    expect(screen.getByText(EMPTY_TEXT)).toBeInTheDocument();

    await gw().control("state/secrets", [{ name: "bare", service: "bare", fields: {} }], "PUT");
    render(<SecretsPage />);
    await waitFor(() => expect(storedRow("bare")).toHaveTextContent("bare—"));
  });

  it.each([
    ["the service's detail", { status: 500, detail: "Secret store is sealed" }, () => "Secret store is sealed"],
    ["an expired session", { status: 401, detail: "expired" }, () => SESSION_EXPIRED_MESSAGE],
    ["an unreachable gateway", { refuse: true }, () => unreachableMessage(gw().url)],
  ])("shows %s where the list goes, with Reload, never an empty list", async (_case, fault, text) => {
    await gw().control("faults", { method: "GET", path: "/v1/secrets", ...fault });
    await showPage();
    expect(banner()).toBe(`⚠ ${text()}`);
    expect(screen.queryByText(EMPTY_TEXT)).not.toBeInTheDocument();
    expect(within(screen.getByRole("alert")).getByRole("button", { name: "Reload" })).toBeInTheDocument();
  });

  it("Reload after a failed load brings the list", async () => {
    await gw().control("faults", { method: "GET", path: "/v1/secrets", refuse: true });
    await showPage();
    await userEvent.setup().click(screen.getByRole("button", { name: "Reload" }));
    await waitFor(() => expect(screen.getAllByTestId("stored-secret")).toHaveLength(3));
    expect(banner()).toBeUndefined();
  });

  it("keeps the list it has when a reload after a save fails, the failure above it", async () => {
    await showPage();
    await gw().control("faults", { method: "GET", path: "/v1/secrets", status: 503, detail: "Vault is busy" });
    const user = await fillForm("acme", [["API_KEY", "k"]]);
    await user.click(screen.getByRole("button", { name: "Save credentials" }));
    await waitFor(() => expect(banner()).toBe("⚠ Vault is busy"));
    expect(screen.getAllByTestId("stored-secret")).toHaveLength(3);
    expect(notice()).toBe(savedNotice("acme"));
  });

  it("drops an answer that arrives after the page was left", async () => {
    const stale = { secrets: [{ name: "stale-bundle", field_names: ["OLD"] }] };
    await gw().control("faults", {
      path: "/v1/secrets",
      status: 200,
      body: JSON.stringify(stale),
      contentType: "application/json",
      delayMs: 300,
    });
    const first = render(<SecretsPage />);
    first.unmount();
    await showPage();
    await new Promise((r) => setTimeout(r, 400));
    expect(screen.queryByText("stale-bundle")).not.toBeInTheDocument();
    expect(screen.getAllByTestId("stored-secret")).toHaveLength(3);
  });
});

describe("the window query", () => {
  it("fills the form with the asked-for service and field names, and says who asked", async () => {
    window.history.replaceState(null, "", "/?page=secrets&service=%20gmail%20&fields=IMAP_HOST,,%20IMAP_PASSWORD%20");
    await showPage();
    expect(serviceField()).toHaveValue("gmail");
    expect(nameFields().map((f) => f.value)).toEqual(["IMAP_HOST", "IMAP_PASSWORD"]);
    expect(valueFields().map((f) => f.value)).toEqual(["", ""]);
    expect(notice()).toBe(requestedNotice("gmail"));
  });

  it("names credentials when only fields are given, and leaves the service empty", async () => {
    window.history.replaceState(null, "", "/?page=secrets&fields=API_KEY");
    await showPage();
    expect(notice()).toBe(
      "An agent requested credentials. Enter the values below — they go straight to the gateway and are never seen by the model.",
    );
    expect(serviceField()).toHaveValue("");
    expect(nameFields().map((f) => f.value)).toEqual(["API_KEY"]);
  });

  it.each(["/?page=files&service=gmail&fields=A", "/?page=secrets&service=%20&fields=,", "/"])(
    "fills nothing for %s",
    async (url) => {
      window.history.replaceState(null, "", url);
      await showPage();
      expect(notice()).toBeUndefined();
      expect(serviceField()).toHaveValue("");
      expect(nameFields().map((f) => f.value)).toEqual([""]);
    },
  );
});

describe("saving", () => {
  it("stores the bundle, clears the form, says so and lists it", async () => {
    await showPage();
    const user = await fillForm(" acme ", [
      ["API_USER", "me"],
      ["API_KEY", " k-1 "],
    ]);
    await user.click(screen.getByRole("button", { name: "Save credentials" }));

    await waitFor(() => expect(notice()).toBe(savedNotice("acme")));
    const [post] = await secretRequests("POST");
    expect(JSON.parse(post.body)).toEqual({
      name: "acme",
      service: "acme",
      fields: { API_USER: "me", API_KEY: " k-1 " },
    });
    expect(serviceField()).toHaveValue("");
    expect(nameFields().map((f) => f.value)).toEqual([""]);
    await waitFor(() => expect(storedRow("acme")).toHaveTextContent("API_USER, API_KEY"));
  });

  it("stores the later of two rows with the same name", async () => {
    await showPage();
    const user = await fillForm("dup", [
      ["IMAP_HOST", "first.example"],
      [" IMAP_HOST ", "second.example"],
    ]);
    await user.click(screen.getByRole("button", { name: "Save credentials" }));
    await waitFor(() => expect(notice()).toBe(savedNotice("dup")));
    expect((await storedSecrets()).find((s) => s.name === "dup")?.fields).toEqual({ IMAP_HOST: "second.example" });
  });

  it.each<[string, string, [string, string][], string]>([
    ["no service", "", [["A", "1"]], SERVICE_REQUIRED_TEXT],
    ["a blank service", "   ", [["A", "1"]], SERVICE_REQUIRED_TEXT],
    [
      "values without names",
      "svc",
      [
        ["", "1"],
        ["  ", "2"],
      ],
      NO_FIELDS_TEXT,
    ],
    [
      "named fields without values",
      "gmail",
      [
        ["IMAP_HOST", "imap.example"],
        ["IMAP_PASSWORD", ""],
        ["SMTP_PASSWORD", ""],
      ],
      emptyValuesText(["IMAP_PASSWORD", "SMTP_PASSWORD"]),
    ],
  ])("refuses %s and sends nothing", async (_case, service, pairs, text) => {
    await showPage();
    const user = await fillForm(service, pairs);
    await user.click(screen.getByRole("button", { name: "Save credentials" }));
    expect(banner()).toBe(`⚠ ${text}`);
    expect(await secretRequests("POST")).toEqual([]);
    expect((await storedSecrets()).find((s) => s.name === "gmail")?.fields.IMAP_PASSWORD).toBe("app-password");
  });

  it("keeps the form and shows the failure when the gateway refuses; saving ends", async () => {
    await gw().control("faults", {
      method: "POST",
      path: "/v1/secrets",
      status: 422,
      detail: "fields must be an object",
      delayMs: 150,
    });
    await showPage();
    const user = await fillForm("acme", [["K", "v"]]);
    await user.click(screen.getByRole("button", { name: "Save credentials" }));
    expect(screen.getByRole("button", { name: "Saving…" })).toBeDisabled();
    await waitFor(() => expect(banner()).toBe("⚠ fields must be an object"));
    expect(screen.getByRole("button", { name: "Save credentials" })).toBeEnabled();
    expect(serviceField()).toHaveValue("acme");
  });
});

describe("editing the form", () => {
  it("adds and removes rows, never the last one", async () => {
    await showPage();
    const user = userEvent.setup();
    const remove = () => screen.getAllByRole("button", { name: "Remove field" });
    expect(remove()[0]).toBeDisabled();
    await user.click(screen.getByRole("button", { name: "+ Add field" }));
    await user.type(nameFields()[1], "SECOND");
    expect(remove().map((b) => (b as HTMLButtonElement).disabled)).toEqual([false, false]);
    await user.click(remove()[0]);
    expect(nameFields().map((f) => f.value)).toEqual(["SECOND"]);
    expect(remove()[0]).toBeDisabled();
  });

  it("Replace puts the stored names in with empty values; Clear empties the form but keeps the error", async () => {
    await showPage();
    const user = userEvent.setup();
    await user.click(within(storedRow("gmail")).getByRole("button", { name: "Replace" }));
    expect(serviceField()).toHaveValue("gmail");
    expect(nameFields().map((f) => f.value)).toEqual(["IMAP_HOST", "IMAP_USER", "IMAP_PASSWORD", "SMTP_HOST"]);
    expect(valueFields().every((f) => f.value === "")).toBe(true);
    expect(notice()).toBe(editingNotice("gmail"));

    await user.click(screen.getByRole("button", { name: "Save credentials" }));
    expect(banner()).toBe(`⚠ ${emptyValuesText(["IMAP_HOST", "IMAP_USER", "IMAP_PASSWORD", "SMTP_HOST"])}`);
    await user.click(screen.getByRole("button", { name: "Clear" }));
    expect(serviceField()).toHaveValue("");
    expect(nameFields().map((f) => f.value)).toEqual([""]);
    expect(notice()).toBeUndefined();
    expect(banner()).toContain("Enter a value for");
  });
});

describe("deleting", () => {
  it("asks first and sends nothing on no", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await showPage();
    await userEvent.click(within(storedRow("notion")).getByRole("button", { name: "Delete" }));
    expect(confirm).toHaveBeenCalledWith(deleteQuestion("notion"));
    await new Promise((r) => setTimeout(r, 50));
    expect(await secretRequests("DELETE")).toEqual([]);
    expect(screen.getAllByTestId("stored-secret")).toHaveLength(3);
  });

  it("waits for the desktop's answer, then deletes and reloads the list", async () => {
    let answer!: (yes: boolean) => void;
    vi.spyOn(window, "confirm").mockReturnValue(new Promise<boolean>((r) => (answer = r)) as unknown as boolean);
    await showPage();
    await userEvent.click(within(storedRow("notion")).getByRole("button", { name: "Delete" }));
    expect(await secretRequests("DELETE")).toEqual([]);
    answer(true);
    await waitFor(() => expect(screen.getAllByTestId("stored-secret")).toHaveLength(2));
    expect((await secretRequests("DELETE")).map((r) => r.path)).toEqual(["/v1/secrets/notion"]);
  });

  it("shows a failed deletion in the banner", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await gw().control("faults", {
      method: "DELETE",
      path: "/v1/secrets/notion",
      status: 404,
      detail: "Secret not found",
    });
    await showPage();
    await userEvent.click(within(storedRow("notion")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(banner()).toBe("⚠ Secret not found"));
  });
});
