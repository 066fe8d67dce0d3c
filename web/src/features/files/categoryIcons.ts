import {
  File,
  FileArchive,
  FilePlay,
  FileBraces,
  FileImage,
  FileSpreadsheet,
  FileText,
  type LucideIcon,
} from "lucide-react";
import type { FileCategory } from "./fileCategories";

/** A document-style icon for each category. */
export const CATEGORY_ICONS: Readonly<Record<FileCategory, LucideIcon>> = {
  Documents: FileText,
  Spreadsheets: FileSpreadsheet,
  Images: FileImage,
  Data: FileBraces,
  Archives: FileArchive,
  Media: FilePlay,
  Other: File,
};
