// Message boxes and the file chooser, modal to `parent` and answered when the user closes them, never by
// blocking the main loop.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "backend.h"

namespace zd {

void show_message_dialog(GtkWindow* parent, const MessageRequest& request,
                         std::function<void(bool ok)> answer);

void show_file_chooser(GtkWindow* parent, const FileRequest& request,
                       std::function<void(Backend::ChosenPaths)> answer);

}  // namespace zd
