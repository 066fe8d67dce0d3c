#include "services.h"

namespace zd {

Service fs_service() {
  Service service;
  service.name = "fs";
  service.init = [](Shell&) -> std::expected<void, std::string> { return {}; };
  return service;
}

}  // namespace zd
