import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { Modal, type ModalProps } from "./Modal";

type Props = Omit<ModalProps, "className" | "children">;

/** A page with a button that opens the dialog, a control behind it, and the dialog's content. */
function Page({ content, props = {} }: { content: ReactNode; props?: Props }) {
  const [open, setOpen] = useState(false);
  return (
    <div>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <button type="button">Behind</button>
      {open && (
        <Modal
          label="Dialog"
          className="box"
          backdropClassName="backdrop"
          backdropTestId="backdrop"
          {...props}
          onCancel={props.onCancel ?? (() => setOpen(false))}
        >
          {content}
        </Modal>
      )}
    </div>
  );
}

const FORM = (
  <>
    <button type="button">Type</button>
    <input aria-label="Label" />
    <select aria-label="Role">
      <option>none</option>
    </select>
    <button type="button" disabled>
      Off
    </button>
    <button type="button">Cancel</button>
  </>
);

async function openDialog(content: ReactNode, props?: Props) {
  const user = userEvent.setup();
  render(<Page content={content} props={props} />);
  screen.getByRole("button", { name: "Open" }).focus();
  await user.keyboard("{Enter}");
  return user;
}

describe("Modal: focus on opening", () => {
  it.each([
    ["the first field, past the buttons before it", FORM, () => screen.getByRole("textbox", { name: "Label" })],
    ["the dialog itself when it has no field", <button type="button">Only</button>, () => screen.getByRole("dialog")],
    [
      "a control that took the focus itself",
      <>
        <input aria-label="First" />
        <button type="button" autoFocus>
          Chosen
        </button>
      </>,
      () => screen.getByRole("button", { name: "Chosen" }),
    ],
  ])("moves to %s", async (_case, content, expected) => {
    await openDialog(content);
    expect(expected()).toHaveFocus();
  });
});

describe("Modal: Tab stays inside", () => {
  it("wraps from the last control to the first and back with Shift+Tab, skipping disabled ones", async () => {
    const user = await openDialog(FORM);
    const seen: (string | null)[] = [];
    for (let i = 0; i < 6; i++) {
      await user.tab();
      seen.push(document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent ?? null);
    }
    // From "Label": Role, Cancel, then around to Type.
    expect(seen).toEqual(["Role", "Cancel", "Type", "Label", "Role", "Cancel"]);
    await user.tab({ shift: true });
    await user.tab({ shift: true });
    await user.tab({ shift: true });
    expect(screen.getByRole("button", { name: "Type" })).toHaveFocus();
    await user.tab({ shift: true });
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveFocus();
    // The desktop's web view sends Shift+Tab with the key "Unidentified" and the code Tab.
    screen.getByRole("button", { name: "Type" }).focus();
    fireEvent.keyDown(document.activeElement!, { key: "Unidentified", code: "Tab", shiftKey: true });
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveFocus();
  });

  it("brings a focus that escaped behind the dialog back in", async () => {
    const user = await openDialog(FORM);
    screen.getByRole("button", { name: "Behind" }).focus();
    await user.tab();
    expect(screen.getByRole("button", { name: "Type" })).toHaveFocus();
  });

  it("keeps the focus on a dialog without any control", async () => {
    const user = await openDialog(<p>Nothing to press</p>);
    await user.tab();
    await user.tab({ shift: true });
    expect(screen.getByRole("dialog")).toHaveFocus();
  });
});

describe("Modal: Escape and closing", () => {
  it.each([
    ["calls the dialog's Cancel", {}, 1],
    ["does nothing while the Cancel is disabled", { cancelDisabled: true }, 0],
  ])("Escape %s", async (_case, extra, calls) => {
    const onCancel = vi.fn();
    const user = await openDialog(FORM, { onCancel, ...extra });
    await user.keyboard("{Escape}");
    expect(onCancel).toHaveBeenCalledTimes(calls);
  });

  it("gives the focus back to the control that opened it", async () => {
    const user = await openDialog(FORM);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Open" })).toHaveFocus();
  });

  it("answers a click on the backdrop only when asked to, and never one inside the box", async () => {
    const onBackdropClick = vi.fn();
    await openDialog(FORM, { onBackdropClick });
    fireEvent.click(screen.getByRole("dialog"));
    expect(onBackdropClick).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("backdrop"));
    expect(onBackdropClick).toHaveBeenCalledTimes(1);
  });
});

describe("Modal: one over another", () => {
  function Stacked({ onLowerCancel }: { onLowerCancel(): void }) {
    const [upper, setUpper] = useState(false);
    return (
      <>
        <Modal label="Lower" className="box" onCancel={onLowerCancel}>
          <button type="button" onClick={() => setUpper(true)}>
            Ask
          </button>
          <button type="button">Lower end</button>
        </Modal>
        {upper && (
          <Modal label="Upper" className="box" onCancel={() => setUpper(false)}>
            <button type="button">Deny</button>
            <button type="button">Allow</button>
          </Modal>
        )}
      </>
    );
  }

  it("lets only the topmost dialog answer the keys, then the one below again", async () => {
    const user = userEvent.setup();
    const onLowerCancel = vi.fn();
    render(<Stacked onLowerCancel={onLowerCancel} />);
    screen.getByRole("button", { name: "Ask" }).focus();
    await user.keyboard("{Enter}");
    expect(screen.getByRole("dialog", { name: "Upper" })).toHaveFocus();
    await user.tab();
    await user.tab();
    await user.tab();
    expect(screen.getByRole("button", { name: "Deny" })).toHaveFocus();

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Upper" })).not.toBeInTheDocument();
    expect(onLowerCancel).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Ask" })).toHaveFocus();
    await user.keyboard("{Escape}");
    expect(onLowerCancel).toHaveBeenCalledTimes(1);
  });
});
