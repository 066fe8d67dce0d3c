// Message boxes and the file chooser, modal to `parent` and answered when the user closes them, never by
// blocking the main loop.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "backend.h"
#include "page_recovery.h"

namespace zd {

void show_message_dialog(GtkWindow* parent, const MessageRequest& request,
                         std::function<void(bool ok)> answer);

void show_file_chooser(GtkWindow* parent, const FileRequest& request,
                       std::function<void(Backend::ChosenPaths)> answer);

// Asks whether to load a page that keeps stopping again, or to quit: `answer(true)` to load it. Closing the
// question without an answer loads the page too, so the window never stays on a dead page.
void ask_page_keeps_stopping(GtkWindow* parent, const std::string& title, PageEnd end,
                             std::function<void(bool reload)> answer);

}  // namespace zd
