// The compiled-in front-end access table.
#pragma once

#include "access_config.h"
#include "access_table.h"

namespace zd {
inline FrontendAccessTable frontend_access_table() {
  return parse_access_table(config::kAccessJson);
}
}  // namespace zd
