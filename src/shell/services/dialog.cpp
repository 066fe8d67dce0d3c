// Dialogs: message boxes (alerts and OK/Cancel questions) and the file chooser, each modal to the window
// and answered when the user closes it, never by blocking the main loop. The page script (dialog.js)
// routes the page's alert and confirm through the message box.
#include "services/dialog.h"

#include <utility>

#include "page_scripts/dialog_js.h"
#include "services/services.h"
#include "shell.h"

namespace zd {

// Reads the keys in this order: message, title, buttons, kind. The first key that is missing or
// badly typed returns its error at once, so a call without "message" is refused before its other
// keys are looked at.
std::expected<MessageRequest, std::string> read_message_request(const Invocation& call,
                                                                std::string default_title) {
  MessageRequest request;
  auto text = arg_string(call, "message");
  if (!text) return std::unexpected(text.error());
  request.text = std::move(*text);
  auto title = arg_optional_string(call, "title", std::move(default_title));
  if (!title) return std::unexpected(title.error());
  request.title = std::move(*title);

  // Buttons are read before kind because the default kind depends on them.
  auto buttons = arg_optional_string(call, "buttons", "Ok");
  if (!buttons) return std::unexpected(buttons.error());
  if (*buttons == "Ok") {
    request.buttons = MessageRequest::Buttons::Ok;
  } else if (*buttons == "OkCancel") {
    request.buttons = MessageRequest::Buttons::OkCancel;
  } else {
    return std::unexpected(arg_error(call, "buttons", "expected \"Ok\" or \"OkCancel\""));
  }

  auto kind = arg_optional_string(call, "kind", "");
  if (!kind) return std::unexpected(kind.error());
  // Kind defaults from the buttons, for example "OkCancel" with no kind gives Question and "Ok"
  // gives Info; Question can only arise this way, never from an explicit kind.
  if (kind->empty()) {
    request.kind = request.buttons == MessageRequest::Buttons::OkCancel ? MessageRequest::Kind::Question
                                                                        : MessageRequest::Kind::Info;
  } else if (*kind == "info") {
    request.kind = MessageRequest::Kind::Info;
  } else if (*kind == "warning") {
    request.kind = MessageRequest::Kind::Warning;
  } else if (*kind == "error") {
    request.kind = MessageRequest::Kind::Error;
  } else {
    return std::unexpected(arg_error(call, "kind", "expected \"info\", \"warning\" or \"error\""));
  }
  return request;
}

std::expected<FileRequest, std::string> read_file_request(const Invocation& call, bool saving) {
  FileRequest request;
  auto title = arg_optional_string(call, "title", saving ? "Save" : "Open");
  if (!title) return std::unexpected(title.error());
  request.title = std::move(*title);
  // Both flags are read even when saving, so a wrongly typed "multiple" or "directory" also
  // rejects a save, although saving ignores both.
  auto multiple = arg_optional_bool(call, "multiple");
  if (!multiple) return std::unexpected(multiple.error());
  auto directory = arg_optional_bool(call, "directory");
  if (!directory) return std::unexpected(directory.error());
  auto default_path = arg_optional_string(call, "defaultPath", "");
  if (!default_path) return std::unexpected(default_path.error());
  request.default_path = std::move(*default_path);
  // Saving never takes `multiple` from the arguments, so a save always answers a single path.
  if (saving) {
    request.mode = FileRequest::Mode::Save;
  } else {
    request.mode = *directory ? FileRequest::Mode::OpenFolder : FileRequest::Mode::Open;
    request.multiple = *multiple;
  }
  return request;
}

namespace {

// `open` and `save` answer the chosen path (with `multiple`, the list of them) or null when the user
// cancels.
void choose(Shell& shell, Invocation& call, bool saving) {
  // Bad arguments are rejected before the chooser opens; otherwise the answer comes later from the
  // back end's callback.
  auto request = read_file_request(call, saving);
  if (!request) return call.responder.reject(request.error());
  shell.backend().choose_files(
      *request, [responder = call.responder, many = request->multiple](Backend::ChosenPaths paths) {
        // A null result means the user cancelled, and the page gets null.
        if (!paths) return responder.resolve(nullptr);
        if (many) return responder.resolve(*paths);
        // Without `multiple`, the first chosen path is the answer; an empty list answers null, the
        // same as a cancel.
        responder.resolve(paths->empty() ? nlohmann::json() : nlohmann::json(paths->front()));
      });
}

}  // namespace

Service dialog_service() {
  Service service;
  service.name = "dialog";
  service.commands["message"] = [](Shell& shell, Invocation& call) {
    // The window's title is the default title of a message box that names none.
    auto request = read_message_request(call, shell.context().window.title);
    if (!request) return call.responder.reject(request.error());
    // Resolves with the boolean the back end passes when the box closes, so the page's confirm
    // gets its answer without the main loop blocking.
    shell.backend().show_message(*request, [responder = call.responder](bool ok) { responder.resolve(ok); });
  };
  service.commands["open"] = [](Shell& shell, Invocation& call) { choose(shell, call, false); };
  service.commands["save"] = [](Shell& shell, Invocation& call) { choose(shell, call, true); };
  service.page_script = kDialogScript;
  return service;
}

}  // namespace zd
