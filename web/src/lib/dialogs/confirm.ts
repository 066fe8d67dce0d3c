/**
 * Asks the user a yes/no question. Inside the desktop shell `window.confirm` answers with a promise (the
 * question is a native dialog); in a plain browser it answers at once. Only an explicit yes counts.
 */
export async function askConfirm(question: string): Promise<boolean> {
  try {
    return (await (window.confirm(question) as boolean | Promise<boolean>)) === true;
  } catch {
    return false;
  }
}
