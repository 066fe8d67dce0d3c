#include "services.h"

namespace zd {

Service notification_service() {
  Service service;
  service.name = "notification";
  service.init = [](Shell&) -> std::expected<void, std::string> { return {}; };
  return service;
}

}  // namespace zd
