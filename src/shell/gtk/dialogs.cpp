/*
 * Builds modal GTK dialogs (message boxes, file choosers and the page-keeps-stopping question) and
 * hands each answer back through a callback instead of waiting in a nested loop. Each public
 * function creates its dialog, sets a default response and passes it to show_and_answer. That
 * helper moves the callback to the heap, ties it to the "response" signal, and destroys the dialog
 * once the callback has run. Responses are mapped into the caller's terms: OK gives true and
 * ACCEPT gives the chosen paths, while any other response, closing the window included, gives
 * false or nullopt. For the page question, anything but Quit means reload.
 */
#include "gtk/dialogs.h"

#include <string>
#include <utility>
#include <vector>

#include "gtk/glib_ptr.h"
#include "utf8.h"

namespace zd {

namespace {

// Info leaves the switch for the shared return below, which also catches any value the switch does
// not list.
GtkMessageType message_type(MessageRequest::Kind kind) {
  switch (kind) {
    case MessageRequest::Kind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageRequest::Kind::Error:
      return GTK_MESSAGE_ERROR;
    case MessageRequest::Kind::Question:
      return GTK_MESSAGE_QUESTION;
    case MessageRequest::Kind::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// Shows `dialog` and calls `answer` with its response once; the dialog goes away afterwards.
using Answer = std::function<void(GtkDialog*, int response)>;
// The heap copy of the Answer belongs to the signal connection; its destroy notify deletes it when
// that connection is released along with the dialog.
void show_and_answer(GtkWidget* dialog, Answer answer) {
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        (*static_cast<Answer*>(data))(d, response);
        // Destroying the dialog right after the callback makes each dialog answer exactly once; no
        // later response can reach the callback.
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      new Answer(std::move(answer)), [](gpointer data, GClosure*) { delete static_cast<Answer*>(data); },
      GConnectFlags{});
  gtk_widget_show(dialog);
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  // GStringListPtr frees the list and its strings; each file-system path goes through utf8_lossy
  // before it is stored.
  GStringListPtr files(gtk_file_chooser_get_filenames(chooser));
  for (GSList* f = files.get(); f; f = f->next)
    paths.push_back(utf8_lossy(static_cast<const char*>(f->data)));
  return paths;
}

GtkFileChooserAction chooser_action(FileRequest::Mode mode) {
  switch (mode) {
    case FileRequest::Mode::Save:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case FileRequest::Mode::OpenFolder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case FileRequest::Mode::Open:
      break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// Starts the chooser in the default path's folder; when saving, a path that is no folder suggests the
// file's name as well.
void start_at(GtkFileChooser* chooser, const std::string& path, bool saving) {
  // An empty default leaves the chooser at GTK's own starting folder.
  if (path.empty()) return;
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
  } else if (saving) {
    // Example: "/home/u/notes.txt" gives folder "/home/u" and suggested name "notes.txt". The name
    // is set even when that folder does not exist.
    GCharPtr folder(g_path_get_dirname(path.c_str())), name(g_path_get_basename(path.c_str()));
    if (g_file_test(folder.get(), G_FILE_TEST_IS_DIR))
      gtk_file_chooser_set_current_folder(chooser, folder.get());
    gtk_file_chooser_set_current_name(chooser, name.get());
  } else {
    // When opening, a path that is not a folder preselects that file.
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

}  // namespace

void show_message_dialog(GtkWindow* parent, const MessageRequest& request,
                         std::function<void(bool ok)> answer) {
  // Only OkCancel adds a Cancel button; every other value shows OK alone.
  const GtkButtonsType buttons =
      request.buttons == MessageRequest::Buttons::OkCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK;
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             message_type(request.kind), buttons, "%s", request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  // Pressing Enter confirms with OK.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  show_and_answer(dialog, [answer = std::move(answer)](GtkDialog*, int response) {
    // Cancel, Escape and closing the window all answer false.
    answer(response == GTK_RESPONSE_OK);
  });
}

void show_file_chooser(GtkWindow* parent, const FileRequest& request,
                       std::function<void(Backend::ChosenPaths)> answer) {
  const bool saving = request.mode == FileRequest::Mode::Save;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), parent, chooser_action(request.mode),
                                                  "_Cancel", GTK_RESPONSE_CANCEL, saving ? "_Save" : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // Several files can be picked only when opening, never when saving.
  gtk_file_chooser_set_select_multiple(chooser, !saving && request.multiple);
  // GTK asks before a save replaces an existing file.
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  start_at(chooser, request.default_path, saving);
  show_and_answer(dialog, [answer = std::move(answer)](GtkDialog* d, int response) {
    // Cancel or closing the chooser answers nullopt rather than an empty list.
    if (response != GTK_RESPONSE_ACCEPT) return answer(std::nullopt);
    answer(chosen_paths(GTK_FILE_CHOOSER(d)));
  });
}

void ask_page_keeps_stopping(GtkWindow* parent, const std::string& title, PageEnd end,
                             std::function<void(bool reload)> answer) {
  // Positive ids cannot collide with GTK's built-in responses, which are negative (for example
  // GTK_RESPONSE_DELETE_EVENT when the window is closed).
  enum Response { Reload = 1, Quit = 2 };
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_WARNING,
      GTK_BUTTONS_NONE, "%s", std::string(kPageKeepsStopping).c_str());
  const std::string detail(page_keeps_stopping_detail(end));
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Quit", Quit, "_Reload", Reload, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), Reload);
  // Return loads the page again, whichever button GTK would focus first.
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), Reload));
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Every response other than Quit reloads, including closing the dialog.
  show_and_answer(dialog,
                  [answer = std::move(answer)](GtkDialog*, int response) { answer(response != Quit); });
}

}  // namespace zd
