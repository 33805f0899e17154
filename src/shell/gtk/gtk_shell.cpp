/*
 * Carries out the host's window operations as GTK and WebKit calls on the UI thread. Operations
 * with an answer go through ui_.ask, which blocks the calling thread until the reply handle is
 * used or the loop closes, so calling one on the UI thread would block the very loop that must
 * answer. The others post a task and return at once, and the methods marked for the UI thread act
 * directly. A task can run after detach has cleared the window and view, so those pointers are
 * tested when the work runs, not when it is queued.
 */
#include "shell/gtk/gtk_shell.h"

#include <memory>
#include <string>

#include "shell/gtk/runtime_script.h"

namespace ovk::gtkshell {

namespace {
using TextReply = UiThread::Reply<std::string>;
using StatusReply = UiThread::Reply<Status>;

// Moves a reply handle to the heap so that it can travel through a C callback's gpointer.
// Ownership leaves C++ here; the callback must take it back with reclaim, exactly once.
template <typename T>
T* heap(T value) {
  return std::make_unique<T>(std::move(value)).release();
}
template <typename T>
std::unique_ptr<T> reclaim(gpointer p) {
  return std::unique_ptr<T>(static_cast<T*>(p));
}

// Answers the thread waiting in runFileDialog. Any response but accept leaves the path empty, so a
// cancelled dialog is a success with an empty string, not an error.
void onDialogResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto reply = reclaim<TextReply>(data);
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = chosen;
      g_free(chosen);
    }
  }
  (*reply)(std::move(path));
  // Drops the reference runFileDialog got when it created the dialog and kept while it was open.
  g_object_unref(dialog);
}
}  // namespace

void GtkShell::attach(GApplication* app, GtkWindow* window, WebKitWebView* view) {
  app_ = app;
  window_ = window;
  view_ = view;
}

// app_ stays set, so a quit that arrives after the window is gone can still end the application.
void GtkShell::detach() {
  window_ = nullptr;
  view_ = nullptr;
}

void GtkShell::notePress(const GdkEventButton& press) {
  press_ = {press.button, press.x_root, press.y_root, press.time};
}

void GtkShell::beginMoveDrag() {
  // Button 0 is the initial value of press_, meaning no press has been noted yet.
  if (!window_ || press_.button != 1) return;
  // The page reports the press a moment after it happened. Start the move
  // only while the button is still down: a move begun after the release
  // would leave the window stuck to the pointer.
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdkWindow));
  GdkModifierType mask{};
  gdk_window_get_device_position(gdkWindow, gdk_seat_get_pointer(seat), nullptr, nullptr, &mask);
  if (!(mask & GDK_BUTTON1_MASK)) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_.button), static_cast<gint>(press_.xRoot),
                             static_cast<gint>(press_.yRoot), press_.time);
}

void GtkShell::sideButton(const GdkEventButton& event) {
  if (!view_) return;
  const bool press = event.type == GDK_BUTTON_PRESS;
  // The input filter passes only buttons 8 and 9. Pressing 9 gives button 4 with buttons 16;
  // releasing it gives button 4 with buttons 0.
  const int button = event.button == 8 ? 3 : 4;
  // `buttons` is the state after the event: the pressed side button's bit.
  const int buttons = press ? (button == 3 ? 8 : 16) : 0;
  // Page coordinates: the view fills the window and is never zoomed.
  gint ox = 0, oy = 0;
  if (GdkWindow* viewWindow = gtk_widget_get_window(GTK_WIDGET(view_))) gdk_window_get_origin(viewWindow, &ox, &oy);
  // With the view's origin at (320,180), a pointer at root (500,300) becomes page point (180,120).
  const double vx = event.x_root - ox, vy = event.y_root - oy;
  char script[512];
  g_snprintf(script, sizeof script,
             "(()=>{const x=%d,y=%d;const t=document.elementFromPoint(x,y)||document.body||document.documentElement;"
             "t.dispatchEvent(new MouseEvent('%s',{bubbles:true,cancelable:true,composed:true,view:window,"
             "button:%d,buttons:%d,clientX:x,clientY:y,screenX:%d,screenY:%d}));})();",
             static_cast<int>(vx), static_cast<int>(vy), press ? "mousedown" : "mouseup", button, buttons,
             static_cast<int>(event.x_root), static_cast<int>(event.y_root));
  webkit_web_view_evaluate_javascript(view_, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::present() {
  if (!window_) return;
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

void GtkShell::quit() {
  ui_.post([this] {
    // Destroying the window runs its destroy handler, which calls detach; a second quit then finds
    // window_ null and skips this step.
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    if (app_) g_application_quit(app_);
  });
}

void GtkShell::minimize() {
  ui_.post([this] {
    if (window_) gtk_window_iconify(window_);
  });
}

Result<std::string> GtkShell::clipboardRead() {
  // The request returns before the text is there; the main loop delivers it later through the
  // callback. A clipboard without text answers an empty string, so only a closed loop gives the
  // error below.
  auto text = ui_.ask<std::string>([](TextReply reply) {
    GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_request_text(
        board, [](GtkClipboard*, const gchar* text, gpointer data) { (*reclaim<TextReply>(data))(text ? text : ""); },
        heap(std::move(reply)));
  });
  if (!text) return Error(shell::kMsgWindowClosed);
  return std::move(*text);
}

Status GtkShell::clipboardWrite(std::string_view text) {
  // The text is copied because ask can return when the loop closes while this task is still
  // queued, and the caller's view may be gone by then.
  auto done = ui_.ask<Status>([copy = std::string(text)](StatusReply reply) {
    GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(board, copy.data(), static_cast<gint>(copy.size()));
    // Lets a clipboard manager keep the text after the launcher exits.
    gtk_clipboard_set_can_store(board, nullptr, 0);
    reply(okStatus());
  });
  if (!done) return Error(shell::kMsgWindowClosed);
  return std::move(*done);
}

Result<std::string> GtkShell::runFileDialog(GtkFileChooserAction action, const std::string& title,
                                            const std::string& directory, const std::string& filename,
                                            const std::vector<shell::FileFilter>& filters) {
  auto path = ui_.ask<std::string>([this, action, title, directory, filename, filters](TextReply reply) {
    if (!window_) return;  // the waiting call ends when the loop closes
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), window_, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!directory.empty()) gtk_file_chooser_set_current_folder(chooser, directory.c_str());
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!filename.empty()) gtk_file_chooser_set_current_name(chooser, filename.c_str());
    }
    for (const auto& f : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      gtk_file_filter_add_pattern(filter, f.pattern.c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating ref
    }
    // The handle lives on the heap until the response arrives: show returns at once and the loop
    // keeps turning while the calling thread waits.
    g_signal_connect(dialog, "response", G_CALLBACK(onDialogResponse), heap(std::move(reply)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  if (!path) return Error(shell::kMsgWindowClosed);
  return std::move(*path);
}

Result<std::string> GtkShell::folderDialog(const shell::FolderDialogOptions& options) {
  return runFileDialog(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, options.title, options.defaultDirectory, "", {});
}

Result<std::string> GtkShell::saveDialog(const shell::SaveDialogOptions& options) {
  return runFileDialog(GTK_FILE_CHOOSER_ACTION_SAVE, options.title, options.defaultDirectory, options.defaultFilename,
                       options.filters);
}

Status GtkShell::openURL(std::string_view url) {
  auto done = ui_.ask<Status>([this, uri = std::string(url)](StatusReply reply) {
    GError* err = nullptr;
    if (gtk_show_uri_on_window(window_, uri.c_str(), GDK_CURRENT_TIME, &err)) {
      reply(okStatus());
      return;
    }
    // The message must be copied before g_clear_error frees it.
    std::string message = err ? err->message : "gtk_show_uri_on_window failed";
    g_clear_error(&err);
    reply(Error(std::move(message)));
  });
  if (!done) return Error(shell::kMsgWindowClosed);
  return std::move(*done);
}

void GtkShell::emit(std::string_view event, const nlohmann::json& payload) {
  // ASCII-only JSON is also a valid script expression, whatever the text.
  const auto asScript = [](const nlohmann::json& v) {
    // The replace handler turns invalid UTF-8 into the replacement character, where the default
    // would throw.
    return v.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  // Yields, for example, window.__ovkHostEmit&&window.__ovkHostEmit("progress",{"n":1}); the guard
  // drops the event quietly when the page has no such function yet.
  std::string script = "window." + std::string(kEmitFunction) + "&&window." + std::string(kEmitFunction) + "(" +
                       asScript(nlohmann::json(std::string(event))) + "," + asScript(payload) + ");";
  ui_.post([this, script = std::move(script)] {
    if (!view_) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

}  // namespace ovk::gtkshell
