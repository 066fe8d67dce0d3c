// Texts of the Files page, as the user sees them.

export const TITLE = "Files";
export const COUNTING = "…";
export const itemCount = (count: number) => count + " item" + (count === 1 ? "" : "s");
export const VIEW_ALL = "All";
export const VIEW_BY_TYPE = "By type";
export const LOADING_TEXT = "Loading…";
export const EMPTY_TITLE = "No files yet";
export const EMPTY_HINT =
  "Files you attach in chat, and files your agents share back with you, appear here to download.";
export const LIFETIME_NOTE =
  "Files are removed automatically 30 days after they are added. Download anything you want to keep.";
export const SHARED_BY_AGENT = "Shared by an agent";
export const YOU_UPLOADED = "You uploaded";
export const EXPIRED = "· Expired";
export const expiresIn = (days: number) => "· Expires in " + days + "d";
export const DOWNLOAD = "Download";
export const OPENING = "Opening…";
export const DELETE = "Delete";
export const deleteLabel = (filename: string) => "Delete " + filename;
export const CONFIRM = "Confirm";
export const DELETING = "Deleting…";
export const CANCEL = "Cancel";
export const groupHeading = (category: string, count: number) => category + " (" + count + ")";

export const downloadFailed = (filename: string, message: string) =>
  'Could not download "' + filename + '": ' + message;
export const deleteFailed = (filename: string, message: string) => 'Could not delete "' + filename + '": ' + message;
