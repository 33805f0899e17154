// The Shell the host uses, for a GTK window with a WebKit view. Every
// operation may be called from any thread; the work itself is done on the UI
// thread, and operations with an answer wait for it.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/ui_thread.h"
#include "shell_api/shell.h"

namespace ovk::gtkshell {

class GtkShell final : public shell::Shell {
 public:
  explicit GtkShell(UiThread& ui) : ui_(ui) {}

  // UI thread: the window the operations act on, and its end.
  void attach(GApplication* app, GtkWindow* window, WebKitWebView* view);
  void detach();
  // UI thread: the latest primary-button press, where a window move starts.
  void notePress(const GdkEventButton& press);
  // UI thread: moves the window with the pointer while the button stays down.
  void beginMoveDrag();
  // UI thread: a side button (8 back, 9 forward) pressed or released, as the
  // page's mouse event with button 3 or 4 at the pointer.
  void sideButton(const GdkEventButton& event);
  // UI thread: un-minimises the window and brings it to the front.
  void present();

  void quit() override;
  void minimize() override;
  Result<std::string> clipboardRead() override;
  Status clipboardWrite(std::string_view text) override;
  Result<std::string> folderDialog(const shell::FolderDialogOptions& options) override;
  Result<std::string> saveDialog(const shell::SaveDialogOptions& options) override;
  Status openURL(std::string_view url) override;
  void emit(std::string_view event, const nlohmann::json& payload) override;

 private:
  struct Press {
    guint button = 0;
    gdouble xRoot = 0;
    gdouble yRoot = 0;
    guint32 time = 0;
  };

  Result<std::string> runFileDialog(GtkFileChooserAction action, const std::string& title, const std::string& directory,
                                    const std::string& filename, const std::vector<shell::FileFilter>& filters);

  UiThread& ui_;
  // UI thread only.
  GApplication* app_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  Press press_;
};

}  // namespace ovk::gtkshell
