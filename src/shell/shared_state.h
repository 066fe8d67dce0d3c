// Typed shared state: one object per type, registered once when the shell is built and fetched by type.
#pragma once

#include <any>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <typeindex>

namespace zd {

class SharedState {
 public:
  // Registering a second value of one type is a programming error: start-up ends.
  template <class T, class... Args>
  T& manage(Args&&... args) {
    auto [it, fresh] = values_.try_emplace(std::type_index(typeid(T)));
    if (!fresh) fatal("state of this type is already managed");
    auto value = std::make_shared<T>(std::forward<Args>(args)...);
    it->second = value;
    return *value;
  }

  // Fetching a type that was never registered is a programming error: the program ends.
  template <class T>
  T& get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) fatal("state of this type is not managed");
    return *std::any_cast<const std::shared_ptr<T>&>(it->second);
  }

 private:
  [[noreturn]] static void fatal(const char* what) {
    std::fprintf(stderr, "fatal: %s\n", what);
    std::abort();
  }
  std::map<std::type_index, std::any> values_;
};

}  // namespace zd
