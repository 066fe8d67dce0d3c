#include "services.h"

namespace zd {

Service dialog_service() {
  Service service;
  service.name = "dialog";
  service.init = [](Shell&) -> std::expected<void, std::string> { return {}; };
  return service;
}

}  // namespace zd
