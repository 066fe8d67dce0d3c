/*
 * Stages an update package in a hidden temporary file beside the installed executable, checks it,
 * and swaps it in by rename, keeping the replaced file under a second hidden name. create opens
 * the temporary and records the target's mode; write appends pieces; with_contents and
 * check_executable read them back; install sets the mode, flushes, keeps the old file and renames.
 * The File destructor removes the temporary unless installed is set, so a failure before the
 * rename leaves the target untouched.
 */
#include "updater/install.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "error_text.h"
#include "updater/version.h"

namespace zd::updater {

namespace {

std::string failure(const std::string& what, int err) {
  return "cannot install the update (" + what + "): " + error_text(err);
}

// Loops because write may take only part of the data, retrying calls interrupted by a signal;
// returns 0 once everything is written, else the failing call's errno.
int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// What an executable of this build's machine says of itself in its ELF header.
// Far above any version's text.
constexpr std::size_t kMaxUndoneBytes = 128;

// Derived at compile time: a 64-bit little-endian x86_64 build expects ELFCLASS64, ELFDATA2LSB and
// EM_X86_64.
constexpr unsigned char kElfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kElfData = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr std::uint16_t kElfMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kElfMachine = EM_AARCH64;
#else
constexpr std::uint16_t kElfMachine = EM_NONE;
#endif

}  // namespace

struct StagedPackage::File {
  std::filesystem::path target;
  mode_t mode = 0;
  std::string path;
  int fd = -1;
  bool installed = false;

  // Runs on every path out of a StagedPackage: closes the descriptor if install has not, and
  // removes the temporary file unless the rename moved it into place.
  ~File() {
    if (fd >= 0) ::close(fd);
    if (!installed) ::unlink(path.c_str());
  }
};

StagedPackage::StagedPackage(std::unique_ptr<File> file) : file_(std::move(file)) {}
StagedPackage::StagedPackage(StagedPackage&&) noexcept = default;
StagedPackage::~StagedPackage() = default;

std::expected<StagedPackage, std::string> StagedPackage::create(const std::filesystem::path& target) {
  struct stat installed {};
  if (::stat(target.c_str(), &installed) != 0) return std::unexpected(failure(target.string(), errno));
  if (!S_ISREG(installed.st_mode))
    return std::unexpected("cannot install the update: " + target.string() + " is not a regular file");
  // Beside the target, so the rename stays on one file system and is atomic.
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  // mkostemp replaces the XXXXXX in pattern in place, so pattern becomes the temporary file's
  // path; the leading dot hides it.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(failure("temporary file in " + target.parent_path().string(), errno));
  auto file = std::make_unique<File>();
  file->target = target;
  // Keeps the permission bits with setuid, setgid and sticky, dropping the file type bits so
  // fchmod can take them.
  file->mode = installed.st_mode & 07777;
  file->path = pattern;
  file->fd = fd;
  return StagedPackage(std::move(file));
}

std::expected<void, std::string> StagedPackage::write(std::string_view piece) {
  if (int err = write_all(file_->fd, piece)) return std::unexpected(failure("writing", err));
  return {};
}

std::expected<void, std::string> StagedPackage::with_contents(
    const std::function<std::expected<void, std::string>(std::string_view)>& use) const {
  struct stat written {};
  if (::fstat(file_->fd, &written) != 0) return std::unexpected(failure("reading back", errno));
  const auto size = static_cast<std::size_t>(written.st_size);
  // A zero-length mapping is an error for mmap, so an empty package is handed on as an empty view.
  if (size == 0) return use({});
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file_->fd, 0);
  if (mapped == MAP_FAILED) return std::unexpected(failure("reading back", errno));
  // The view exists only while mapped: it is unmapped before the result is returned, so use must
  // not keep it.
  auto result = use(std::string_view(static_cast<const char*>(mapped), size));
  ::munmap(mapped, size);
  return result;
}

std::expected<void, std::string> StagedPackage::check_executable() const {
  // Read as this machine's ELF header and program headers; the checks below refuse any other class.
  using Header = std::conditional_t<kElfClass == ELFCLASS64, Elf64_Ehdr, Elf32_Ehdr>;
  using ProgramHeader = std::conditional_t<kElfClass == ELFCLASS64, Elf64_Phdr, Elf32_Phdr>;
  const auto refused = [](const char* why) { return std::unexpected(std::string(why)); };
  Header header{};
  // pread reads at offset 0 without moving the file offset, so later writes still append.
  const ssize_t n = ::pread(file_->fd, &header, sizeof header, 0);
  if (n < 0) return std::unexpected(failure("reading back", errno));
  if (static_cast<std::size_t>(n) < EI_NIDENT || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return refused("the update package is not a program (not an ELF executable)");
  // Class and byte order lie in e_ident, which the check above proved was read; the machine field
  // is compared only when the whole header arrived.
  if (header.e_ident[EI_CLASS] != kElfClass || header.e_ident[EI_DATA] != kElfData ||
      (static_cast<std::size_t>(n) >= sizeof header && header.e_machine != kElfMachine))
    return refused("the update package is a program for another kind of machine");
  if (static_cast<std::size_t>(n) < sizeof header)
    return refused("the update package is not an executable program");
  // A position-independent program and a shared library are both ET_DYN: only a program names the
  // dynamic loader that starts it (PT_INTERP). A library started as a program crashes at once.
  bool names_loader = false;
  // With an unexpected entry size no program header is read and names_loader stays false, so an
  // ET_DYN package is then refused.
  if (header.e_phentsize == sizeof(ProgramHeader)) {
    for (unsigned i = 0; i < header.e_phnum && !names_loader; ++i) {
      ProgramHeader program{};
      // Each entry lies e_phoff plus i entries in: with e_phoff 64 and 56-byte 64-bit entries,
      // entry 2 is read at 176.
      const auto at = static_cast<off_t>(header.e_phoff + i * sizeof program);
      if (::pread(file_->fd, &program, sizeof program, at) != static_cast<ssize_t>(sizeof program))
        return refused("the update package is not an executable program");
      names_loader = program.p_type == PT_INTERP;
    }
  }
  if (header.e_type == ET_DYN && !names_loader)
    return refused("the update package is a shared library, not a program");
  if ((header.e_type != ET_EXEC && header.e_type != ET_DYN) || header.e_entry == 0)
    return refused("the update package is not an executable program");
  return {};
}

std::expected<void, std::string> StagedPackage::install() {
  File& file = *file_;
  if (::fchmod(file.fd, file.mode) != 0) return std::unexpected(failure("mode", errno));
  if (::fsync(file.fd) != 0) return std::unexpected(failure("flushing", errno));
  // fd is cleared before close, so the File destructor never closes it a second time, even when
  // close fails.
  const int closed = ::close(std::exchange(file.fd, -1));
  if (closed != 0) return std::unexpected(failure("closing", errno));
  // The executable being replaced stays, under a second name, until the new one has started. One left by
  // an earlier update whose guard never finished goes first.
  const std::filesystem::path previous = previous_executable(file.target);
  ::unlink(previous.c_str());
  // A hard link gives the old contents a second name; the rename below then replaces only the
  // target's name, leaving the previous name on the old file.
  if (::link(file.target.c_str(), previous.c_str()) != 0) {
    std::error_code ec;  // a file system without hard links: a copy
    if (!std::filesystem::copy_file(file.target, previous, ec))
      return std::unexpected(failure("keeping the replaced executable", ec.value()));
  }
  // On failure the kept copy is removed and installed stays false, so the destructor unlinks the
  // temporary and nothing new is left beside the target.
  if (::rename(file.path.c_str(), file.target.c_str()) != 0) {
    const int err = errno;
    ::unlink(previous.c_str());
    return std::unexpected(failure("replacing", err));
  }
  file.installed = true;
  ::chmod(previous.c_str(), 0700);

  // The rename itself reaches the disk with the directory.
  int dir = ::open(file.target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that cannot be opened only skips this flush; the install has already succeeded.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::filesystem::path previous_executable(const std::filesystem::path& installed) {
  return installed.parent_path() / ("." + installed.filename().string() + ".previous");
}

bool undo_install(const std::filesystem::path& installed) {
  const auto previous = previous_executable(installed);
  struct stat st {};
  // The kept file has mode 0700 from install; when the installed file can be stat-ed its mode is
  // copied over first, otherwise the restored file keeps 0700.
  if (::stat(installed.c_str(), &st) == 0) ::chmod(previous.c_str(), st.st_mode & 07777);
  return ::rename(previous.c_str(), installed.c_str()) == 0;
}

std::filesystem::path undone_marker(const std::filesystem::path& installed) {
  return installed.parent_path() / ("." + installed.filename().string() + ".undone");
}

std::optional<std::string> take_undone_version(const std::filesystem::path& installed) {
  const auto marker = undone_marker(installed);
  // Read through a descriptor of a regular file only, and a few bytes of it: anything may lie there.
  const int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char text[kMaxUndoneBytes + 1];
  struct stat st {};
  ssize_t n = -1;
  // One byte more than the limit is asked for: a 200-byte note reads 129 bytes, and n above 128
  // marks it as too large.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, text, sizeof text);
  ::close(fd);
  ::unlink(marker.c_str());
  if (n <= 0 || static_cast<std::size_t>(n) > kMaxUndoneBytes) return std::nullopt;
  std::string version(text, static_cast<std::size_t>(n));
  if (!parse_version(version)) return std::nullopt;
  return version;
}

void forget_previous_executable(const std::filesystem::path& installed) {
  ::unlink(previous_executable(installed).c_str());
}

}  // namespace zd::updater
