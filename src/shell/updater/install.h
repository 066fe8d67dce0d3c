// Puts a package in place of the installed executable in one step: the package is written beside it under a
// temporary name as it arrives, checked there, given the executable's mode, flushed and renamed over it.
// Until the rename the installed file is untouched; a package that is not installed leaves no file behind.
// The executable it replaces is kept beside it until the new one has started (relaunch.h).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zd::updater {

class StagedPackage {
 public:
  // A new, empty temporary file beside `target`, which must be a regular file.
  static std::expected<StagedPackage, std::string> create(const std::filesystem::path& target);
  StagedPackage(StagedPackage&&) noexcept;
  StagedPackage& operator=(StagedPackage&&) = delete;
  ~StagedPackage();

  // Appends the next piece of the package.
  std::expected<void, std::string> write(std::string_view piece);

  // Calls `use` with the whole package as written, mapped from the file rather than read into memory.
  std::expected<void, std::string> with_contents(
      const std::function<std::expected<void, std::string>(std::string_view)>& use) const;

  // Refuses a package that is not a program for this machine: an ELF executable of the running
  // architecture that the system can start (ET_EXEC, or ET_DYN naming its dynamic loader, with an entry
  // point); a shared library is refused.
  std::expected<void, std::string> check_executable() const;

  // Keeps the installed executable at previous_executable(target), gives the package its mode, flushes
  // it and renames it over the target.
  std::expected<void, std::string> install();

 private:
  struct File;
  explicit StagedPackage(std::unique_ptr<File> file);
  std::unique_ptr<File> file_;
};

// Where an install keeps the executable it replaced: beside it (same file system), hidden, the user's
// alone, until the new executable has started.
std::filesystem::path previous_executable(const std::filesystem::path& installed);

// Puts the executable an install kept back in place of the new one, with the installed file's mode: for
// an update that cannot be guarded. False when there was none, or it could not be put back.
bool undo_install(const std::filesystem::path& installed);

// Where the guard of an update notes the version it undid (beside the executable, hidden).
std::filesystem::path undone_marker(const std::filesystem::path& installed);

// The version an update's guard undid since the last start, if any; the note is gone once read. A note
// that is not a version (or is larger than any version) counts as none.
std::optional<std::string> take_undone_version(const std::filesystem::path& installed);

// Called once the application has started (its window open): the executable an update replaced is no
// longer needed.
void forget_previous_executable(const std::filesystem::path& installed);

}  // namespace zd::updater
