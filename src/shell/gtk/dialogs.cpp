// Dialogs: message boxes (alerts and OK/Cancel questions) and the file chooser, each modal to the window
// and answered when the user closes it, never by blocking the main loop. The page script routes the
// page's alert and confirm through the message box; confirm therefore answers with a Promise.
#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "gtk/dialogs.h"
#include "gtk/glib_ptr.h"
#include "services/message_request.h"
#include "shell.h"
#include "utf8.h"

namespace zd {

namespace {

constexpr const char* kDialogScript = R"js((() => {
  const bridge = window.__ZUDODURE__;
  if (!bridge) return;
  const text = (message) => (message === undefined ? "" : String(message));
  // Does not wait for the dialog, like a page that ignores the alert's return.
  window.alert = (message) => {
    bridge.invoke("plugin:dialog|message", { message: text(message), kind: "info", buttons: "Ok" })
      .catch((e) => console.error(e));
  };
  // A yes/no question, answered asynchronously: a Promise of true when the user chose OK, false otherwise
  // (or on failure).
  window.confirm = (message) =>
    bridge.invoke("plugin:dialog|message", { message: text(message), buttons: "OkCancel" })
      .then((ok) => ok === true, () => false);
})();)js";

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

GtkWindow* parent_window(Shell& shell) {
  return GTK_WINDOW(shell.backend().native_main_window());
}

// Shows `dialog` and calls `answer` with its response once; the dialog goes away afterwards.
using Answer = std::function<void(GtkDialog*, int response)>;
void show_and_answer(GtkWidget* dialog, Answer answer) {
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        (*static_cast<Answer*>(data))(d, response);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      new Answer(std::move(answer)), [](gpointer data, GClosure*) { delete static_cast<Answer*>(data); },
      GConnectFlags{});
  gtk_widget_show(dialog);
}

void message(Shell& shell, Invocation& call) {
  auto request = read_message_request(call, shell.context().window.title);
  if (!request) return call.responder.reject(request.error());
  const GtkButtonsType buttons =
      request->buttons == MessageRequest::Buttons::OkCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_window(shell), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(request->kind), buttons, "%s", request->text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request->title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  show_and_answer(dialog, [responder = call.responder](GtkDialog*, int response) {
    responder.resolve(response == GTK_RESPONSE_OK);
  });
}

nlohmann::json chosen_paths(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    GCharPtr file(gtk_file_chooser_get_filename(chooser));
    return file ? nlohmann::json(utf8_lossy(file.get())) : nlohmann::json();
  }
  auto paths = nlohmann::json::array();
  GStringListPtr files(gtk_file_chooser_get_filenames(chooser));
  for (GSList* f = files.get(); f; f = f->next)
    paths.push_back(utf8_lossy(static_cast<const char*>(f->data)));
  return paths;
}

// The file chooser for `open` and `save`: answers the chosen path (or, with `multiple`, the list of them)
// or null when the user cancels.
void file_chooser(Shell& shell, Invocation& call, GtkFileChooserAction action) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  auto title = arg_optional_string(call, "title", saving ? "Save" : "Open");
  if (!title) return call.responder.reject(title.error());
  auto multiple = arg_optional_bool(call, "multiple");
  if (!multiple) return call.responder.reject(multiple.error());
  auto directory = arg_optional_bool(call, "directory");
  if (!directory) return call.responder.reject(directory.error());
  auto default_path = arg_optional_string(call, "defaultPath", "");
  if (!default_path) return call.responder.reject(default_path.error());
  if (!saving && *directory) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  const bool many = !saving && *multiple;

  GtkWidget* dialog = gtk_file_chooser_dialog_new(title->c_str(), parent_window(shell), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, saving ? "_Save" : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, many);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!default_path->empty()) {
    if (g_file_test(default_path->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, default_path->c_str());
    } else if (saving) {
      GCharPtr folder(g_path_get_dirname(default_path->c_str())),
          name(g_path_get_basename(default_path->c_str()));
      if (g_file_test(folder.get(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, folder.get());
      gtk_file_chooser_set_current_name(chooser, name.get());
    } else {
      gtk_file_chooser_set_filename(chooser, default_path->c_str());
    }
  }
  show_and_answer(dialog, [responder = call.responder, many](GtkDialog* d, int response) {
    if (response != GTK_RESPONSE_ACCEPT) return responder.resolve(nullptr);
    responder.resolve(chosen_paths(GTK_FILE_CHOOSER(d), many));
  });
}

}  // namespace

Service dialog_service() {
  Service service;
  service.name = "dialog";
  service.commands["message"] = message;
  service.commands["open"] = [](Shell& shell, Invocation& call) {
    file_chooser(shell, call, GTK_FILE_CHOOSER_ACTION_OPEN);
  };
  service.commands["save"] = [](Shell& shell, Invocation& call) {
    file_chooser(shell, call, GTK_FILE_CHOOSER_ACTION_SAVE);
  };
  service.page_script = kDialogScript;
  return service;
}

}  // namespace zd
