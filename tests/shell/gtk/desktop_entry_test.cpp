// The application's .desktop entry: how Exec names the executable, what the entry says, and that an entry
// of another location is replaced while one that is in order is left alone.
#include "gtk/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <glib.h>

#include "gtk/glib_ptr.h"
#include "temp_dir.h"
#include "whole_file.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

TEST(DesktopEntry, ExecQuotesTheExecutableAsTheFormatAsks) {
  struct Case {
    const char* executable;
    const char* exec;
  } cases[] = {
      {"/opt/zd/zudodure-dashboard", R"("/opt/zd/zudodure-dashboard" %u)"},
      {"/home/a b/zd", R"("/home/a b/zd" %u)"},
      {R"(/x/"q"/$HOME/`c`/back\slash)", R"("/x/\"q\"/\$HOME/\`c\`/back\\slash" %u)"},
      {"/x/100%/zd", R"("/x/100%%/zd" %u)"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_line(c.executable), c.exec) << c.executable;
}

// What a desktop reads back from the entry: the executable's path, whatever characters it holds.
TEST(DesktopEntry, TheDesktopReadsBackTheExecutableAndTheSchemes) {
  const DesktopEntry entry{"zd.desktop",    "ZudoduRe Dashboard", "A dashboard", R"(/home/a b/"x"\$y/zd)",
                           "/icons/zd.png", {"zudodure", "other"}};
  GKeyFilePtr file(g_key_file_new());
  const std::string text = desktop_entry_text(entry);
  ASSERT_TRUE(g_key_file_load_from_data(file.get(), text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr))
      << text;
  GCharPtr exec(g_key_file_get_string(file.get(), "Desktop Entry", "Exec", nullptr));
  gint argc = 0;
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(exec.get(), &argc, &argv, nullptr)) << exec.get();
  GStrvPtr owned(argv);
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(argv[0], R"(/home/a b/"x"\$y/zd)");
  EXPECT_STREQ(argv[1], "%u");
  GCharPtr types(g_key_file_get_string(file.get(), "Desktop Entry", "MimeType", nullptr));
  EXPECT_STREQ(types.get(), "x-scheme-handler/zudodure;x-scheme-handler/other;");
  GCharPtr icon(g_key_file_get_string(file.get(), "Desktop Entry", "Icon", nullptr));
  EXPECT_STREQ(icon.get(), "/icons/zd.png");
  GCharPtr name(g_key_file_get_string(file.get(), "Desktop Entry", "Name", nullptr));
  EXPECT_STREQ(name.get(), "ZudoduRe Dashboard");
}

TEST(DesktopEntry, AnEntryOfAnotherLocationIsReplacedAndOneInOrderIsLeftAlone) {
  test::TempDir home;
  const fs::path data = home.path() / "data";
  const unsigned char png[] = {0x89, 'P', 'N', 'G'};
  DesktopEntry entry{"zd-test.desktop", "ZD", "test", "/here/zd", data / "icons" / "zd-test.png", {}};
  const fs::path file = data / "applications" / "zd-test.desktop";
  ASSERT_TRUE(fs::create_directories(file.parent_path()));
  ASSERT_TRUE(write_whole_file(file, "[Desktop Entry]\nExec=/elsewhere/zd %u\n"));

  ASSERT_TRUE(register_desktop_entry(entry, png, data));
  EXPECT_EQ(*read_whole_file(file), desktop_entry_text(entry));
  EXPECT_EQ(*read_whole_file(entry.icon), std::string("\x89PNG"));

  // Unchanged files are not written again.
  ::chmod(file.c_str(), 0444);
  ::chmod(entry.icon.c_str(), 0444);
  const auto written = fs::last_write_time(file);
  ASSERT_TRUE(register_desktop_entry(entry, png, data));
  EXPECT_EQ(fs::last_write_time(file), written);

  entry.executable = "/moved/zd";
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(register_desktop_entry(entry, png, data));
  EXPECT_NE(read_whole_file(file)->find("Exec=\"/moved/zd\" %u\n"), std::string::npos);
}

}  // namespace
}  // namespace zd
