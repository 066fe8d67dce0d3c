/**
 * The text to show for anything thrown or rejected: an error's message (also of an error made by the
 * platform, such as a refused microphone, which need not descend from this page's Error), a thrown text
 * as it is, any other value in its text form. The fallback stands in for an empty result (an error without a message,
 * a thrown null).
 */
export function errorText(error: unknown, fallback = ""): string {
  let text: string;
  if (error instanceof Error) text = error.message;
  else if (isErrorLike(error)) text = error.message;
  else if (typeof error === "string") text = error;
  else if (error === null || error === undefined) text = "";
  else text = String(error);
  return text || fallback;
}

function isErrorLike(value: unknown): value is { message: string } {
  return typeof value === "object" && value !== null && typeof (value as { message?: unknown }).message === "string";
}
