// Dialogs: message boxes (alerts and OK/Cancel questions) and the file chooser, each modal to the window
// and answered when the user closes it, never by blocking the main loop. The page script routes the
// page's alert and confirm through the message box; confirm therefore answers with a Promise.
#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "gobject_ptr.h"
#include "services.h"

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
  // Answers asynchronously: a Promise of true when the user chose OK, false otherwise (or on failure).
  window.confirm = (message) =>
    bridge.invoke("plugin:dialog|message", { message: text(message), kind: "info", buttons: "OkCancel" })
      .then((ok) => ok === true, () => false);
})();)js";

std::optional<GtkMessageType> message_type(const std::string& kind) {
  if (kind == "info") return GTK_MESSAGE_INFO;
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return std::nullopt;
}

std::optional<GtkButtonsType> message_buttons(const std::string& buttons) {
  if (buttons == "Ok") return GTK_BUTTONS_OK;
  if (buttons == "OkCancel") return GTK_BUTTONS_OK_CANCEL;
  return std::nullopt;
}

// An optional text argument: `fallback` when absent or null, an error when it is not a text.
std::expected<std::string, std::string> optional_string(const Invocation& call, std::string_view key,
                                                        std::string fallback) {
  auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null()) return fallback;
  if (!it->is_string()) return std::unexpected(arg_error(call, key, "invalid type: expected a string"));
  return it->get<std::string>();
}

std::expected<bool, std::string> optional_bool(const Invocation& call, std::string_view key) {
  auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null()) return false;
  return arg_bool(call, key);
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
  auto text = arg_string(call, "message");
  if (!text) return call.responder.reject(text.error());
  auto title = optional_string(call, "title", shell.context().window.title);
  if (!title) return call.responder.reject(title.error());
  auto kind = optional_string(call, "kind", "info");
  if (!kind) return call.responder.reject(kind.error());
  auto type = message_type(*kind);
  if (!type)
    return call.responder.reject(arg_error(call, "kind", "expected \"info\", \"warning\" or \"error\""));
  auto buttons_arg = optional_string(call, "buttons", "Ok");
  if (!buttons_arg) return call.responder.reject(buttons_arg.error());
  auto buttons = message_buttons(*buttons_arg);
  if (!buttons) return call.responder.reject(arg_error(call, "buttons", "expected \"Ok\" or \"OkCancel\""));

  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_WINDOW(shell.main_window()), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      *type, *buttons, "%s", text->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  show_and_answer(dialog, [responder = call.responder](GtkDialog*, int response) {
    responder.resolve(response == GTK_RESPONSE_OK);
  });
}

nlohmann::json chosen_paths(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    char* file = gtk_file_chooser_get_filename(chooser);
    nlohmann::json path = file ? nlohmann::json(file) : nlohmann::json();
    g_free(file);
    return path;
  }
  auto paths = nlohmann::json::array();
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* f = files; f; f = f->next) paths.push_back(static_cast<const char*>(f->data));
  g_slist_free_full(files, g_free);
  return paths;
}

// The file chooser for `open` and `save`: answers the chosen path (or, with `multiple`, the list of them)
// or null when the user cancels.
void file_chooser(Shell& shell, Invocation& call, GtkFileChooserAction action) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  auto title = optional_string(call, "title", saving ? "Save" : "Open");
  if (!title) return call.responder.reject(title.error());
  auto multiple = optional_bool(call, "multiple");
  if (!multiple) return call.responder.reject(multiple.error());
  auto directory = optional_bool(call, "directory");
  if (!directory) return call.responder.reject(directory.error());
  auto default_path = optional_string(call, "defaultPath", "");
  if (!default_path) return call.responder.reject(default_path.error());
  if (!saving && *directory) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  const bool many = !saving && *multiple;

  GtkWidget* dialog = gtk_file_chooser_dialog_new(title->c_str(), GTK_WINDOW(shell.main_window()), action,
                                                  "_Cancel", GTK_RESPONSE_CANCEL, saving ? "_Save" : "_Open",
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
  service.init = [](Shell&) -> std::expected<void, std::string> { return {}; };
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
