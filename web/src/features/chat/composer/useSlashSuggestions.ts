import { useState, type KeyboardEvent } from "react";
import { matchSlashCommands, type SlashCommand } from "../slashCommands";

/**
 * The slash commands offered while the text is a command being typed, with the keys that move through
 * them. Completing one puts its name into the text through `setText` and closes the list.
 */
export function useSlashSuggestions(setText: (text: string) => void, focus: () => void) {
  const [suggestions, setSuggestions] = useState<SlashCommand[]>([]);
  const [highlighted, setHighlighted] = useState(0);

  const close = () => setSuggestions([]);

  /** After every change of the text. */
  const update = (text: string) => {
    setSuggestions(matchSlashCommands(text));
    setHighlighted(0);
  };

  const complete = (command: SlashCommand) => {
    setText(command.args ? `${command.name} ` : command.name);
    close();
    focus();
  };

  /** Handles the list's own keys while it is open; answers whether the key was one of them. */
  const onKeyDown = (e: KeyboardEvent): boolean => {
    if (suggestions.length === 0) return false;
    switch (e.key) {
      case "ArrowDown":
      case "ArrowUp": {
        const step = e.key === "ArrowDown" ? 1 : -1;
        setHighlighted((h) => (h + step + suggestions.length) % suggestions.length);
        break;
      }
      case "Tab":
        complete(suggestions[highlighted]);
        break;
      case "Escape":
        close();
        break;
      default:
        return false;
    }
    e.preventDefault();
    return true;
  };

  return { suggestions, highlighted, update, complete, close, onKeyDown };
}
