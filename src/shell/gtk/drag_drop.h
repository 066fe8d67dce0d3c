// Files dragged from other applications onto the web view reach the page as events instead of being
// opened by the web view (which would navigate the window to the file).
#pragma once

#include <webkit2/webkit2.h>

namespace zd {

class Shell;

// Events, each with { paths, position } in device pixels ("leave": {}):
// drag-drop://enter, drag-drop://over, drag-drop://drop, drag-drop://leave.
void attach_drag_drop_events(Shell& shell, WebKitWebView* view);

}  // namespace zd
