#include "gtk/drag_drop.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "gtk/glib_ptr.h"
#include "gtk/main_loop.h"
#include "shell.h"
#include "utf8.h"

namespace zd {

namespace {

constexpr const char* kUriList = "text/uri-list";
constexpr const char* kStateKey = "zudodure-drag-drop";

// One external drag at a time; owned by the web view.
struct DragState {
  Shell* shell = nullptr;
  bool active = false;    // an external drag of files is over the view
  bool entered = false;   // its paths are known and "enter" went out
  bool dropping = false;  // dropped; waiting for the paths when they are not known yet
  unsigned generation = 0;
  std::vector<std::string> paths;
  int x = 0, y = 0;  // device pixels
};

// Drags that start inside the window (text, links) stay the web view's own; only drags from other
// applications that carry a URI list are taken over.
bool is_external_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  GdkAtom uri_list = gdk_atom_intern_static_string(kUriList);
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  return false;
}

void set_position(DragState& state, GtkWidget* widget, int x, int y) {
  int scale = gtk_widget_get_scale_factor(widget);
  state.x = x * scale;
  state.y = y * scale;
}

nlohmann::json payload(const DragState& state) {
  return {{"paths", state.paths}, {"position", {{"x", state.x}, {"y", state.y}}}};
}

void reset(DragState& state) {
  state.active = state.entered = state.dropping = false;
  state.paths.clear();
  ++state.generation;
}

void finish_drop(DragState& state, GdkDragContext* context, guint time) {
  state.shell->emit("drag-drop://drop", payload(state));
  gtk_drag_finish(context, TRUE, FALSE, time);
  reset(state);
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer data) {
  auto& state = *static_cast<DragState*>(data);
  if (!state.active && !is_external_file_drag(context)) return FALSE;
  set_position(state, widget, x, y);
  if (!state.active) {
    state.active = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList), time);  // "enter" follows
  } else if (state.entered) {
    state.shell->emit("drag-drop://over", payload(state));
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto& state = *static_cast<DragState*>(data);
  if (!state.active) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK also sends "leave" just before "drop"; only a drag that was not dropped has left.
  // The view is kept alive until the check has run.
  std::shared_ptr<GObject> view(G_OBJECT(g_object_ref(widget)), g_object_unref);
  post_to_main_loop([view, generation = state.generation] {
    auto& state = *static_cast<DragState*>(g_object_get_data(view.get(), kStateKey));
    if (!state.active || state.dropping || state.generation != generation) return;
    bool was_entered = state.entered;
    reset(state);
    if (was_entered) state.shell->emit("drag-drop://leave", nlohmann::json::object());
  });
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer data) {
  auto& state = *static_cast<DragState*>(data);
  if (!state.active) return FALSE;
  set_position(state, widget, x, y);
  state.dropping = true;
  if (state.entered) {
    finish_drop(state, context, time);
  } else {
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList), time);
  }
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* selection, guint,
             guint time, gpointer data) {
  auto& state = *static_cast<DragState*>(data);
  if (!state.active) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  state.paths.clear();
  if (GStrvPtr uris{gtk_selection_data_get_uris(selection)}) {
    for (gchar** uri = uris.get(); *uri; ++uri) {
      GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
      if (path) state.paths.push_back(utf8_lossy(path.get()));
    }
  }
  if (state.dropping) return finish_drop(state, context, time);
  if (!state.entered) {
    state.entered = true;
    state.shell->emit("drag-drop://enter", payload(state));
  }
}

}  // namespace

void attach_drag_drop_events(Shell& shell, WebKitWebView* view) {
  auto* state = new DragState;
  state->shell = &shell;
  g_object_set_data_full(G_OBJECT(view), kStateKey, state,
                         [](gpointer p) { delete static_cast<DragState*>(p); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace zd
