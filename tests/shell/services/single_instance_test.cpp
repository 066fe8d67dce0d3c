// The single-instance guard's trust rules and its hand-over, on a back end without a display.
#include "services/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "fake_backend.h"
#include "scoped_env.h"
#include "services/services.h"
#include "temp_dir.h"
#include "whole_file.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

// Used only in the root-only branches below, because changing a file's owner to another user needs
// root.
constexpr uid_t kOtherUser = 65534;  // nobody

// A socket file at `path`, left behind by a listener that is gone.
void make_socket(const fs::path& path) {
  // The socket is bound, which creates its file, and then closed without ever listening, so a
  // later connect to this path is refused.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

// check_private_dir accepts a path only if it is a real directory, is closed to other users and
// belongs to the given user; each refusal is the path followed by the reason.
TEST(SingleInstance, OnlyAPrivateDirectoryOfTheUserIsTrusted) {
  test::TempDir temp;
  const uid_t me = ::getuid();
  const fs::path mine = temp.path() / "mine", open = temp.path() / "open", theirs = temp.path() / "theirs",
                 link = temp.path() / "link", file = temp.path() / "file";
  fs::create_directory(mine);
  ::chmod(mine.c_str(), 0700);
  fs::create_directory(open);
  ::chmod(open.c_str(), 0755);
  fs::create_directory(theirs);
  ::chmod(theirs.c_str(), 0700);
  // The link points at the trusted directory and is still refused, so the check looks at the link
  // itself and does not follow it.
  fs::create_directory_symlink(mine, link);
  ASSERT_TRUE(write_whole_file(file, "x"));
  EXPECT_TRUE(check_private_dir(mine, me));
  EXPECT_EQ(check_private_dir(open, me).error(), open.string() + " is open to other users");
  EXPECT_EQ(check_private_dir(link, me).error(), link.string() + " is not a directory");
  EXPECT_EQ(check_private_dir(file, me).error(), file.string() + " is not a directory");
  // Only root can give the directory to another owner, so the ownership refusal is checked only
  // when running as root.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(check_private_dir(theirs, me).error(), theirs.string() + " belongs to another user");
  }
}

TEST(SingleInstance, TheSocketLivesInTheRuntimeDirectoryOrAPrivateOneOfItsOwn) {
  test::TempDir temp;
  const uid_t me = ::getuid();
  const fs::path runtime = temp.path() / "run";
  fs::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  // A runtime directory that exists, is absolute and is private is used as it is.
  EXPECT_EQ(*socket_dir("app.id", runtime.string(), temp.path(), me), runtime);

  // No runtime directory, or one that others may enter: a private directory in the temporary one.
  const fs::path own = temp.path() / ("app.id-" + std::to_string(me));
  // The three values are unset, relative, and a directory others may enter; each falls back to
  // "<id>-<uid>" inside the temporary directory, so the second and third passes find that
  // directory already there and must reuse it.
  for (const auto& runtime_dir : {std::optional<std::string>(), std::optional<std::string>("relative"),
                                  std::optional<std::string>(temp.path().string())}) {
    ::chmod(temp.path().c_str(), 0755);
    auto dir = socket_dir("app.id", runtime_dir, temp.path(), me);
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, own);
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    // The fallback directory is created, or kept, with mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // Ours but opened up meanwhile: closed again.
  ::chmod(own.c_str(), 0777);
  ASSERT_TRUE(socket_dir("app.id", std::nullopt, temp.path(), me));
  struct stat st {};
  ::lstat(own.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  if (::geteuid() == 0) {
    // Another user took the name first: refused, never used.
    ASSERT_EQ(::chown(own.c_str(), kOtherUser, kOtherUser), 0);
    // A fallback directory owned by someone else makes socket_dir fail instead of tightening it.
    auto refused = socket_dir("app.id", std::nullopt, temp.path(), me);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "refusing the single-instance directory: " + own.string() + " belongs to another user");
  }
}

// check_socket passes when nothing is at the path yet and when a socket of the user is there; a
// regular file or another user's socket is refused.
TEST(SingleInstance, OnlyASocketOfTheUserIsTrusted) {
  test::TempDir temp;
  const uid_t me = ::getuid();
  const fs::path socket = temp.path() / "s.sock", file = temp.path() / "f.sock";
  EXPECT_TRUE(check_socket(socket, me)) << "nothing there yet";
  make_socket(socket);
  EXPECT_TRUE(check_socket(socket, me));
  ASSERT_TRUE(write_whole_file(file, ""));
  EXPECT_EQ(check_socket(file, me).error(), "refusing " + file.string() + ": it is not a socket");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(socket.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(check_socket(socket, me).error(),
              "refusing " + socket.string() + ": it belongs to another user");
  }
}

TEST(SingleInstance, TheHandOverCarriesArgumentsDirectoryAndActivationToken) {
  // The third argument holds the bytes of "é" in UTF-8, so the round trip must carry non-ASCII
  // text unchanged.
  const SecondLaunch launch{{"zudodure://x", "--flag", "caf\xC3\xA9"}, "/home/u", "token_TIME42"};
  SecondLaunch read = read_hand_over(hand_over_message(launch));
  EXPECT_EQ(read.args, launch.args);
  EXPECT_EQ(read.cwd, launch.cwd);
  EXPECT_EQ(read.activation_token, launch.activation_token);

  // Whatever arrives is read without throwing; what is not text is left out.
  struct Case {
    std::string message;
    std::vector<std::string> args;
    std::string cwd;
  } cases[] = {
      {"", {}, ""},
      {"[]", {}, ""},
      {"{\"args\": [1, \"a\"", {}, ""},
      {R"({"args": 5, "cwd": [], "activation_token": 1})", {}, ""},
      {R"({"args": [1, "a", null], "cwd": "/"})", {"a"}, "/"},
      {R"({"args": ["a"], "cwd": "/"})" + std::string(2u << 20, ' '), {}, ""},
  };
  for (const auto& c : cases) {
    SecondLaunch got = read_hand_over(c.message);
    EXPECT_EQ(got.args, c.args) << c.message.substr(0, 60);
    EXPECT_EQ(got.cwd, c.cwd) << c.message.substr(0, 60);
    // No case carries a string activation token, so every one reads back as empty.
    EXPECT_EQ(got.activation_token, "");
  }
}

TEST(SingleInstance, ALaterLaunchReachesTheHandlersOnTheMainLoopWithItsToken) {
  test::TempDir temp;
  const fs::path runtime = temp.path() / "run";
  fs::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  // The service takes its socket directory from this variable during build().
  test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.string());

  auto record = std::make_shared<test::BackendRecord>();
  std::vector<SecondLaunch> handled;
  ShellBuilder builder;
  builder.plugin(
      single_instance_service([&](Shell&, const SecondLaunch& launch) { handled.push_back(launch); }));
  auto shell = builder.build(test::test_context(), std::make_unique<test::FakeBackend>(record));
  ASSERT_TRUE(shell) << shell.error();

  const fs::path socket = runtime / "test.zudodure.sock";
  struct stat st {};
  ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
  // The listening socket is made readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(hand_over(socket, SecondLaunch{{"zudodure://a"}, "/", "startup-id_TIME7"}), HandOver::Taken);
  // hand_over returns Taken as soon as the instance has the message; the handler runs later, when
  // the fake backend's posted tasks are drained by run_posted.
  EXPECT_TRUE(handled.empty()) << "handlers run on the main loop only";
  test::run_posted(*record);
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0].args, std::vector<std::string>{"zudodure://a"});
  EXPECT_EQ(handled[0].activation_token, "startup-id_TIME7");
}

// A socket that listens but never confirms anything: connections wait in its backlog.
int listen_silently(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) std::abort();
  return fd;
}

int connect_to(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  return fd;
}

TEST(SingleInstance, NoListenerMeansNoInstanceButALiveOneIsNeverTakenOver) {
  test::TempDir temp;
  const fs::path none = temp.path() / "none.sock", stale = temp.path() / "stale.sock",
                 live = temp.path() / "live.sock";
  // No file at the path and a stale socket with no listener both count as no instance; connecting
  // fails in each case.
  EXPECT_EQ(hand_over(none, SecondLaunch{{"a"}, "/", ""}), HandOver::NoInstance);
  make_socket(stale);
  EXPECT_EQ(hand_over(stale, SecondLaunch{{"a"}, "/", ""}), HandOver::NoInstance);

  // Something listens and does not confirm in time: an error, never "no instance".
  const int server = listen_silently(live);
  const auto started = std::chrono::steady_clock::now();
  // The third argument bounds the wait for confirmation; the check on the next line makes sure
  // hand_over gives up near that bound and does not hang.
  auto handed = hand_over(live, SecondLaunch{{"a"}, "/", ""}, std::chrono::milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(handed, std::unexpected(std::string("the running instance did not confirm the launch")));

  // A launch that finds it so ends with that text and leaves the socket where it is.
  test::ScopedEnv env("XDG_RUNTIME_DIR", temp.path().string());
  const fs::path guard = temp.path() / "test.zudodure.sock";
  const int guard_server = listen_silently(guard);
  // The build runs in a child process; finding a listener that does not confirm must end that
  // launch with exit code 1 and this message on stderr.
  EXPECT_EXIT(
      {
        ShellBuilder builder;
        builder.plugin(single_instance_service(nullptr));
        (void)builder.build(test::test_context(),
                            std::make_unique<test::FakeBackend>(std::make_shared<test::BackendRecord>()));
      },
      ::testing::ExitedWithCode(1), "is already running; this launch ends: the running instance");
  // The launch that gave up must not delete a socket that something still listens on.
  EXPECT_TRUE(fs::exists(guard));
  ::close(guard_server);
  ::close(server);
}

// Builds one running instance per test; record is shared with the fake backend so run_posted can
// drain the tasks the service posts, and handled collects every launch the handler receives.
struct RunningInstance : ::testing::Test {
  test::TempDir temp;
  fs::path socket;
  std::shared_ptr<test::BackendRecord> record = std::make_shared<test::BackendRecord>();
  std::vector<SecondLaunch> handled;
  std::unique_ptr<Shell> shell;

  void SetUp() override {
    const fs::path runtime = temp.path() / "run";
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    // The variable lives only until SetUp returns; it is needed only while build() picks the
    // socket directory.
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.string());
    ShellBuilder builder;
    builder.plugin(
        single_instance_service([this](Shell&, const SecondLaunch& launch) { handled.push_back(launch); }));
    auto built = builder.build(test::test_context(), std::make_unique<test::FakeBackend>(record));
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
    socket = runtime / "test.zudodure.sock";
  }
};

// Clients that never finish their message: some silent, one that sends a byte every 1.5 s (each byte
// within any per-read wait), more of them than are read at once.
TEST_F(RunningInstance, StalledClientsDoNotHoldUpTheNextLaunch) {
  struct Case {
    const char* name;
    int silent;
    bool trickling;
  } cases[] = {
      {"one silent client", 1, false},
      {"three silent clients", 3, false},
      {"a client that sends a byte every 1.5 s", 0, true},
      {"twenty silent clients and one that trickles", 20, true},
  };
  for (const auto& c : cases) {
    std::vector<int> stalled;
    for (int i = 0; i < c.silent; ++i) stalled.push_back(connect_to(socket));
    std::atomic<bool> done{false};
    std::thread trickler;
    if (c.trickling)
      trickler = std::thread([&, fd = connect_to(socket)] {
        // Sends at most ten bytes, one every 1.5 s. The wait is split into 100 ms steps so the
        // thread stops soon after done is set, and MSG_NOSIGNAL turns a closed peer into a failed
        // send instead of SIGPIPE.
        for (int i = 0; !done && i < 10; ++i) {
          if (::send(fd, "{", 1, MSG_NOSIGNAL) != 1) break;
          for (int wait = 0; !done && wait < 15; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::close(fd);
      });
    const std::string arg = std::string("zudodure://after ") + c.name;
    const auto started = std::chrono::steady_clock::now();
    // The new launch must be taken within 4 s even with the stalled clients connected before it.
    EXPECT_EQ(hand_over(socket, SecondLaunch{{arg}, "/", ""}), HandOver::Taken) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << c.name;
    // The trickler is stopped and joined, and the silent clients are closed, before the posted
    // tasks are drained.
    done = true;
    if (trickler.joinable()) trickler.join();
    for (int fd : stalled) ::close(fd);
    // The handler appends only while run_posted runs, so clearing here drops the previous case's
    // launches and leaves only this case's to count.
    handled.clear();
    test::run_posted(*record);
    // The launch reached the handlers once (a stalled client that hung up just now counts as a launch too).
    EXPECT_EQ(std::ranges::count(handled, std::vector<std::string>{arg}, &SecondLaunch::args), 1) << c.name;
  }
}

TEST_F(RunningInstance, AHandOverOverTheLimitIsRefusedAndTheInstanceGoesOn) {
  // Nine arguments of 120 KiB are 1,105,920 bytes before JSON overhead, which hand_over refuses
  // itself without sending anything.
  std::vector<std::string> large(9, std::string(120 << 10, 'x'));
  auto handed = hand_over(socket, SecondLaunch{large, "/", ""});
  ASSERT_FALSE(handed);
  EXPECT_TRUE(handed.error().starts_with(
      "the launch's arguments are too large to hand over to the running instance ("))
      << handed.error();
  // A client that sends more anyway is cut off without reaching the page.
  const int flood = connect_to(socket);
  const std::string chunk(64 << 10, 'y');
  // Up to 20 chunks of 64 KiB (1,310,720 bytes); the loop stops at the first failed send, which
  // happens once the instance cuts the client off.
  for (int i = 0; i < 20; ++i)
    if (::send(flood, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
  ::close(flood);

  EXPECT_EQ(hand_over(socket, SecondLaunch{{"zudodure://after"}, "/", ""}), HandOver::Taken);
  test::run_posted(*record);
  // Exactly one launch is handled, so the flood never reached the handler.
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0].args, std::vector<std::string>{"zudodure://after"});
}

// A launch while the instance ends would be lost: the ending instance lets it start afresh.
TEST_F(RunningInstance, AnEndingInstanceTakesNoLaunchOver) {
  // Requesting exit removes the socket at once, so a later launch finds no instance and starts on
  // its own.
  shell->request_exit(0);
  EXPECT_FALSE(fs::exists(socket));
  EXPECT_EQ(hand_over(socket, SecondLaunch{{"zudodure://late"}, "/", ""}), HandOver::NoInstance);
  test::run_posted(*record);
  EXPECT_TRUE(handled.empty());
}

}  // namespace
}  // namespace zd
