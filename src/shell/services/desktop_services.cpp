/*
 * Builds the desktop services in a fixed order, with the single-instance guard first, which
 * receives the second-launch handler, and process control last.
 */
#include "services.h"

namespace zd {

std::vector<Service> desktop_services(SecondInstanceHandler on_second_instance) {
  std::vector<Service> services;
  services.push_back(single_instance_service(std::move(on_second_instance)));
  services.push_back(store_service());
  services.push_back(shell_service());
  services.push_back(dialog_service());
  services.push_back(fs_service());
  services.push_back(notification_service());
  services.push_back(deep_link_service());
  services.push_back(updater_service());
  services.push_back(process_service());
  return services;
}

}  // namespace zd
