/**
 * Shows a message in a box the user closes. Inside the desktop shell the page's alert is the shell's
 * message dialog; in a plain browser it is the browser's own. Does not wait for the user.
 */
export function showMessage(text: string): void {
  try {
    window.alert(text);
  } catch {
    // A page without alerts (a test's document) shows nothing.
  }
}
