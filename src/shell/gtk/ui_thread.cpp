#include "shell/gtk/ui_thread.h"

#include <glib.h>

namespace ovk::gtkshell {

namespace {
using Task = std::function<void()>;

gboolean runTask(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void dropTask(gpointer data) { std::unique_ptr<Task> own(static_cast<Task*>(data)); }
}  // namespace

bool UiThread::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
  }
  // An idle source at default priority rather than g_main_context_invoke:
  // invoke runs at once when called on the UI thread, which would let an
  // event overtake ones queued before it.
  GSource* src = g_idle_source_new();
  g_source_set_priority(src, G_PRIORITY_DEFAULT);
  g_source_set_callback(src, runTask, std::make_unique<Task>(std::move(fn)).release(), dropTask);
  g_source_attach(src, nullptr);
  g_source_unref(src);
  return true;
}

void UiThread::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

bool UiThread::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

}  // namespace ovk::gtkshell
