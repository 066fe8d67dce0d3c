// Puts a package in place of the installed executable in one step: the package is written beside it under a
// temporary name as it arrives, checked there, given the executable's mode, flushed and renamed over it.
// Until the rename the installed file is untouched; a package that is not installed leaves no file behind.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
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
  // architecture.
  std::expected<void, std::string> check_executable() const;

  // Gives it the installed executable's mode, flushes it and renames it over the target.
  std::expected<void, std::string> install();

 private:
  struct File;
  explicit StagedPackage(std::unique_ptr<File> file);
  std::unique_ptr<File> file_;
};

}  // namespace zd::updater
