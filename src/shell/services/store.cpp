#include "services.h"

namespace zd {

Service store_service() {
  Service service;
  service.name = "store";
  service.init = [](Shell&) -> std::expected<void, std::string> { return {}; };
  return service;
}

}  // namespace zd
