// The application's .desktop entry: how Exec names the executable, when a launch registers itself, and
// what the entry says. Registering against a real desktop's handlers is the desktop test's part.
#include "gtk/desktop_entry.h"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <span>
#include <vector>

#include "gtk/glib_ptr.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "whole_file.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

TEST(DesktopEntry, ExecQuotesTheExecutableOnlyWhereTheFormatAsks) {
  struct Case {
    const char* executable;
    const char* exec;
  } cases[] = {
      // A plain path stands as it is: openers that take the first word literally find the program.
      {"/opt/zd/zudodure-dashboard", "/opt/zd/zudodure-dashboard %u"},
      {"/home/u/.local/bin/zd_1.2-rc+x", "/home/u/.local/bin/zd_1.2-rc+x %u"},
      {"/home/a b/zd", R"("/home/a b/zd" %u)"},
      {R"(/x/"q"/$HOME/`c`/back\slash)", R"("/x/\"q\"/\$HOME/\`c\`/back\\slash" %u)"},
      {"/x/it's/zd", R"("/x/it's/zd" %u)"},
      {"/x/~me/zd", R"("/x/~me/zd" %u)"},
      {"/x/100%/zd", "/x/100%%/zd %u"},
      {"/x/100% off/zd", R"("/x/100%% off/zd" %u)"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_line(c.executable), c.exec) << c.executable;
}

// Exec read back as the format quotes it: whatever the path, the program is the path written.
TEST(DesktopEntry, ExecIsReadAsTheFormatQuotesIt) {
  struct Case {
    const char* exec;
    const char* program;
  } cases[] = {
      {"/opt/zd/zudodure-dashboard %u", "/opt/zd/zudodure-dashboard"},
      {"  zd", "zd"},
      {R"("/home/a b/zd" %u)", "/home/a b/zd"},
      {R"("/x/\"q\"/\$HOME/\`c\`/back\\slash" %u)", R"(/x/"q"/$HOME/`c`/back\slash)"},
      {R"("/x/\n/zd")", R"(/x/\n/zd)"},  // not an escape of the format: the backslash stays
      {"/x/100%%/zd %u", "/x/100%/zd"},
      {R"("/unclosed %u)", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_program(c.exec), c.program) << c.exec;
  for (const char* path : {"/opt/zd/zudodure-dashboard", "/home/a b/zd", R"(/x/"q"/$HOME/`c`/back\slash)",
                           "/x/it's/zd", "/x/100% off/zd", "/x/tab\there/zd"})
    EXPECT_EQ(exec_program(desktop_exec_line(path)), path) << path;
}

// Exec names the executable when every opener takes its path as it stands, else a link to it at a plain
// path (plain xdg-open hands the first word of Exec to the shell as it stands).
TEST(DesktopEntry, ExecNamesALinkForAPathPlainOpenersCannotTake) {
  DesktopEntry entry{"zd.desktop", "ZD", "test", "/opt/zd/zudodure-dashboard", "zd", "zd", {"zudodure"}};
  entry.launcher = "/home/u/.local/share/com.zd/launcher/zudodure-dashboard";
  EXPECT_EQ(launch_path(entry), entry.executable);
  for (const char* path :
       {"/home/u/My Apps/zd", "/x/it's/zd", "/x/[1]/zd", "/x/a*b/zd", "/x/~/zd", "/x/%/zd"}) {
    entry.executable = path;
    EXPECT_FALSE(plain_for_openers(path)) << path;
    EXPECT_EQ(launch_path(entry), entry.launcher) << path;
  }
  entry.launcher = "/home/u v/.local/share/com.zd/launcher/zudodure-dashboard";
  EXPECT_EQ(launch_path(entry), entry.executable) << "a launcher no better off: the quoted path";
  entry.launcher.clear();
  EXPECT_EQ(launch_path(entry), entry.executable);
}

// Whether a launch registers itself, given the handler the desktop has for the scheme now.
TEST(DesktopEntry, ALaunchTakesOnlyAMissingOrDeadHandler) {
  test::TempDir dir;
  const fs::path self = dir.path() / "zd", other = dir.path() / "other-copy";
  ASSERT_TRUE(write_whole_file(self, "#!/bin/sh\n"));
  ASSERT_TRUE(write_whole_file(other, "#!/bin/sh\n"));
  fs::create_symlink(self, dir.path() / "link-to-zd");
  const DesktopEntry entry{"zd.desktop", "ZD", "test", self, "zd", "zd", {"zudodure"}};
  struct Case {
    const char* what;
    std::optional<SchemeHandler> current;
    Registration expected;
  } cases[] = {
      {"no handler", std::nullopt, Registration::Take},
      {"our entry, its program gone", SchemeHandler{"zd.desktop", ""}, Registration::Take},
      {"another application, its program gone", SchemeHandler{"x.desktop", ""}, Registration::Take},
      {"our entry at this executable", SchemeHandler{"zd.desktop", self}, Registration::Refresh},
      {"our entry through a link to it", SchemeHandler{"zd.desktop", dir.path() / "link-to-zd"},
       Registration::Refresh},
      {"our entry at another copy", SchemeHandler{"zd.desktop", other}, Registration::Leave},
      {"another application", SchemeHandler{"browser.desktop", "/bin/sh"}, Registration::Leave},
      {"another entry at this executable", SchemeHandler{"system.desktop", self}, Registration::Leave},
  };
  for (const auto& c : cases) EXPECT_EQ(registration_for(c.current, entry), c.expected) << c.what;
}

// What a desktop reads back from the entry: the executable's path, whatever characters it holds.
TEST(DesktopEntry, TheDesktopReadsBackTheExecutableTheSchemesAndTheWindowClass) {
  for (const char* executable : {R"(/home/a b/"x"\$y/zd)", "/opt/zd/zudodure-dashboard"}) {
    const DesktopEntry entry{"zd.desktop", "ZudoduRe Dashboard", "A dashboard",        executable,
                             "zd-icon",    "zd-class",           {"zudodure", "other"}};
    GKeyFilePtr file(g_key_file_new());
    const std::string text = desktop_entry_text(entry);
    ASSERT_TRUE(g_key_file_load_from_data(file.get(), text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr))
        << text;
    const auto value = [&](const char* key) {
      GCharPtr v(g_key_file_get_string(file.get(), "Desktop Entry", key, nullptr));
      return std::string(v ? v.get() : "");
    };
    gint argc = 0;
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(value("Exec").c_str(), &argc, &argv, nullptr)) << value("Exec");
    GStrvPtr owned(argv);
    ASSERT_EQ(argc, 2);
    EXPECT_STREQ(argv[0], executable);
    EXPECT_STREQ(argv[1], "%u");
    EXPECT_EQ(value("MimeType"), "x-scheme-handler/zudodure;x-scheme-handler/other;");
    EXPECT_EQ(value("Icon"), "zd-icon");
    EXPECT_EQ(value("StartupWMClass"), "zd-class");
    EXPECT_EQ(value("Name"), "ZudoduRe Dashboard");
    EXPECT_EQ(value("Comment"), "A dashboard");
  }
}

// A first registration (its own process, so GLib reads the folders set here): an entry left by an install
// elsewhere, whose program is gone, is replaced; the icons land at their sizes; the scheme's default
// handler becomes the entry; files already in order are not written again.
TEST(DesktopEntry, RegisteringReplacesADeadEntryAndInstallsTheIconsAtTheirSizes) {
  test::TempDir home;
  const fs::path data = home.path() / "data";
  test::ScopedEnv data_home("XDG_DATA_HOME", data.string());
  test::ScopedEnv config_home("XDG_CONFIG_HOME", (home.path() / "config").string());
  test::ScopedEnv data_dirs("XDG_DATA_DIRS", (home.path() / "none").string());
  const fs::path self = home.path() / "bin" / "zd";
  fs::create_directories(self.parent_path());
  ASSERT_TRUE(write_whole_file(self, "#!/bin/sh\n"));
  fs::permissions(self, fs::perms::owner_all);
  const fs::path file = data / "applications" / "zd-test.desktop";
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(write_whole_file(file,
                               "[Desktop Entry]\nType=Application\nName=Old\nExec=/elsewhere/zd %u\n"
                               "MimeType=x-scheme-handler/zd-test;\n"));

  std::vector<std::string> pngs;
  for (const char* name : {"32x32.png", "128x128.png", "128x128@2x.png"})
    pngs.push_back(*read_whole_file(fs::path(ZD_TEST_SOURCE_DIR) / "app-config" / "icons" / name));
  std::vector<std::span<const unsigned char>> icons;
  for (const auto& png : pngs)
    icons.emplace_back(reinterpret_cast<const unsigned char*>(png.data()), png.size());
  const DesktopEntry entry{"zd-test.desktop", "ZD", "test", self, "zd-test", "zd-test", {"zd-test"}};

  ASSERT_TRUE(register_desktop_entry(entry, icons, data));
  EXPECT_EQ(*read_whole_file(file), desktop_entry_text(entry));
  for (int i = 0; i < 3; ++i) {
    const std::string size = std::to_string(std::array{32, 128, 256}[i]);
    EXPECT_EQ(read_whole_file(data / "icons" / "hicolor" / (size + "x" + size) / "apps" / "zd-test.png"),
              pngs[i])
        << size;
  }
  GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_uri_scheme("zd-test"));
  ASSERT_TRUE(handler);
  EXPECT_STREQ(g_app_info_get_id(handler.get()), "zd-test.desktop");

  const auto written = fs::last_write_time(file);
  ASSERT_TRUE(register_desktop_entry(entry, icons, data));
  EXPECT_EQ(fs::last_write_time(file), written);
}

// A launch's registration, in a process of its own as each launch is: GIO reads the desktop's entries once
// per process.
bool register_as_a_launch(const DesktopEntry& entry, const fs::path& data_home) {
  const pid_t launch = ::fork();
  if (launch == 0) ::_exit(register_desktop_entry(entry, {}, data_home) ? 0 : 1);
  int status = 0;
  return launch > 0 && ::waitpid(launch, &status, 0) == launch && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Copies in folders whose names hold a space: the first registers itself, through a link or (where no
// plain link can be made) by its quoted path; a second copy finds the first's program there and leaves the
// links to it, until the first is gone.
TEST(DesktopEntry, ACopyInAFolderWithASpaceKeepsTheLinksWhileItIsThere) {
  for (bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "through a link" : "by its quoted path");
    test::TempDir home;
    const fs::path data = home.path() / "data";
    test::ScopedEnv data_home("XDG_DATA_HOME", data.string());
    test::ScopedEnv config_home("XDG_CONFIG_HOME", (home.path() / "config").string());
    test::ScopedEnv data_dirs("XDG_DATA_DIRS", (home.path() / "none").string());
    const auto copy = [&](const char* folder) {
      const fs::path path = home.path() / folder / "zd";
      fs::create_directories(path.parent_path());
      EXPECT_TRUE(write_whole_file(path, "#!/bin/sh\n"));
      fs::permissions(path, fs::perms::owner_all);
      return path;
    };
    const fs::path first = copy("My Apps"), second = copy("Other Apps");
    const fs::path launcher = data / "zd-data" / "launcher" / "zd";
    const auto entry_of = [&](const fs::path& executable) {
      DesktopEntry entry{"zd-test.desktop", "ZD", "test", executable, "zd-test", "zd-test", {"zd-test"}};
      if (linked) entry.launcher = launcher;
      return entry;
    };
    const fs::path file = data / "applications" / "zd-test.desktop";
    const auto registered = [&] {
      GKeyFilePtr key_file(g_key_file_new());
      EXPECT_TRUE(g_key_file_load_from_file(key_file.get(), file.c_str(), G_KEY_FILE_NONE, nullptr));
      GCharPtr value(g_key_file_get_string(key_file.get(), "Desktop Entry", "Exec", nullptr));
      const std::string program = exec_program(value ? value.get() : "");
      return linked ? fs::read_symlink(program) : fs::path(program);
    };

    ASSERT_TRUE(register_as_a_launch(entry_of(first), data));
    EXPECT_EQ(registered(), first);
    ASSERT_TRUE(register_as_a_launch(entry_of(second), data));
    EXPECT_EQ(registered(), first) << "the second copy took the links of a copy still there";
    fs::remove(first);
    ASSERT_TRUE(register_as_a_launch(entry_of(second), data));
    EXPECT_EQ(registered(), second);
  }
}

}  // namespace
}  // namespace zd
