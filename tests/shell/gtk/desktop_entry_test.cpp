// The application's .desktop entry: how Exec names the executable, when a launch registers itself, and
// what the entry says. Registering against a real desktop's handlers is the desktop test's part.
#include "gtk/desktop_entry.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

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

}  // namespace
}  // namespace zd
