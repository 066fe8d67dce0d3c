// Events that parts of the shell publish for each other, on the main thread, each handled by its
// subscribers in the order they subscribed. Typed: one list of handlers per event type.
#pragma once

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace zd {

// A later launch of the application handed over to this one.
struct SecondLaunch {
  std::vector<std::string> args;  // without the program name
  std::string cwd;
  std::string activation_token;  // the launcher's startup or activation id, to raise the window with
};

// A page registered a listener for `event` (plugin:event|listen), after its answer went out.
struct PageListening {
  std::string event;
};

// The application is ending (its exit was requested): nothing should be taken on any more.
struct ExitStarting {};

// After the exit, the application is about to start the installed executable in place of this process.
struct Relaunching {};

template <class... Events>
class Hub {
 public:
  template <class Event>
  void subscribe(std::function<void(const Event&)> handler) {
    handlers<Event>().push_back(std::move(handler));
  }

  template <class Event>
  void publish(const Event& event) const {
    for (const auto& handler : std::get<List<Event>>(lists_)) handler(event);
  }

 private:
  template <class Event>
  using List = std::vector<std::function<void(const Event&)>>;
  template <class Event>
  List<Event>& handlers() {
    return std::get<List<Event>>(lists_);
  }
  std::tuple<List<Events>...> lists_;
};

using EventHub = Hub<SecondLaunch, PageListening, ExitStarting, Relaunching>;

}  // namespace zd
