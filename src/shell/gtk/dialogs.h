// The dialog service: message boxes and the file chooser, modal to the window `main`. Its page script
// routes the page's alert and confirm through the message box.
#pragma once

#include "service.h"

namespace zd {

Service dialog_service();

}  // namespace zd
