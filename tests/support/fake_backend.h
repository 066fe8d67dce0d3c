// A back end without a display for the portable shell: it records what the shell asks of the platform and
// runs the posted main-loop jobs on the test's thread when the test says so.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "answers.h"
#include "backend.h"
#include "shell.h"

namespace zd::test {

struct BackendRecord {
  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  std::vector<std::string> page_scripts;
  std::vector<std::string> presented;  // activation tokens of present_main_window
  bool window_open = false;
  bool quit = false;
  std::string theme;
  std::vector<std::string> registered_schemes;
  // Dialogs shown, each with the answer the test gives when it closes it.
  std::vector<MessageRequest> messages;
  std::vector<std::function<void(bool)>> message_answers;
  std::vector<FileRequest> file_requests;
  std::vector<std::function<void(Backend::ChosenPaths)>> file_answers;
  // The desktop's notifications: whether it shows them, and what it showed (app, title, body).
  bool notifications = true;
  std::vector<std::array<std::string, 3>> shown_notifications;
};

class FakeBackend final : public Backend {
 public:
  explicit FakeBackend(std::shared_ptr<BackendRecord> record) : record_(std::move(record)) {}
  void post(std::function<void()> job) override {
    std::lock_guard lock(record_->mutex);
    record_->posted.push_back(std::move(job));
  }
  void run_loop(Shell&, std::function<void()> first_turn) override {
    post(std::move(first_turn));
    while (!record_->quit && run_one()) {
    }
  }
  void quit_loop() override { record_->quit = true; }
  void open_main_window(Shell&) override { record_->window_open = true; }
  void close_main_window() override { record_->window_open = false; }
  bool has_main_window() const override { return record_->window_open; }
  void present_main_window(const std::string& token) override { record_->presented.push_back(token); }
  void run_page_script(const std::string& script) override { record_->page_scripts.push_back(script); }
  void set_theme(std::string_view theme) override { record_->theme = theme; }
  std::string theme() const override { return record_->theme.empty() ? "light" : record_->theme; }
  std::string framework_version() const override { return "fake 1.0"; }
  void show_message(const MessageRequest& request, std::function<void(bool)> answer) override {
    record_->messages.push_back(request);
    record_->message_answers.push_back(std::move(answer));
  }
  void choose_files(const FileRequest& request, std::function<void(ChosenPaths)> answer) override {
    record_->file_requests.push_back(request);
    record_->file_answers.push_back(std::move(answer));
  }
  bool notifications_available() override {
    std::lock_guard lock(record_->mutex);
    return record_->notifications;
  }
  std::expected<void, std::string> show_notification(const std::string& app_name, const std::string& title,
                                                     const std::string& body) override {
    std::lock_guard lock(record_->mutex);
    if (!record_->notifications) return std::unexpected(std::string("no notification server"));
    record_->shown_notifications.push_back({app_name, title, body});
    return {};
  }
  std::expected<void, std::string> register_url_schemes(const AppContext&,
                                                        const std::vector<std::string>& schemes) override {
    std::lock_guard lock(record_->mutex);
    record_->registered_schemes.insert(record_->registered_schemes.end(), schemes.begin(), schemes.end());
    return {};
  }

  // Runs the oldest posted job; false when there was none.
  bool run_one() {
    std::function<void()> job;
    {
      std::lock_guard lock(record_->mutex);
      if (record_->posted.empty()) return false;
      job = std::move(record_->posted.front());
      record_->posted.pop_front();
    }
    job();
    return true;
  }

 private:
  std::shared_ptr<BackendRecord> record_;
};

// Runs every posted job, including those the jobs post.
inline void run_posted(BackendRecord& record) {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(record.mutex);
      if (record.posted.empty()) return;
      job = std::move(record.posted.front());
      record.posted.pop_front();
    }
    job();
  }
}

// A context with the window `main`, the application's own scheme and the given access table.
inline AppContext test_context(FrontendAccessTable access = {}) {
  AppContext context;
  context.product_name = "Test";
  context.version = "1.2.3";
  context.identifier = "test.zudodure";
  context.app_scheme = "zudodure-app";
  context.window.label = "main";
  context.window.title = "Test window";
  context.access = std::move(access);
  return context;
}

inline Invocation call_from(std::string name, nlohmann::json args, Responder responder,
                            std::string page = "zudodure-app://localhost/index.html",
                            std::string window = "main", bool main_frame = true) {
  return Invocation{std::move(name), std::move(args), Caller{std::move(window), std::move(page), main_frame},
                    std::move(responder)};
}

}  // namespace zd::test
