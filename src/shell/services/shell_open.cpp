#include "services.h"

namespace zd {

Service shell_service() {
  Service service;
  service.name = "shell";
  service.init = [](Shell&) -> std::expected<void, std::string> { return {}; };
  return service;
}

}  // namespace zd
