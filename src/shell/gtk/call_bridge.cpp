#include "shell/gtk/call_bridge.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/app_scheme.h"
#include "shell/gtk/runtime_script.h"

namespace ovk::gtkshell {

namespace {
void finishText(WebKitURISchemeRequest* request, int status, std::string_view type, const std::string& text) {
  GBytes* body = g_bytes_new(text.data(), text.size());
  finishRequest(request, status, type, body);
  g_bytes_unref(body);
}

// The request, held until the host has answered. It is finished and released
// on the UI thread only; a call still running when the window has gone keeps
// it for good (the process is ending and WebKit must not be touched from a
// worker).
struct PendingRequest {
  WebKitURISchemeRequest* request;

  // Answers with the Response, or with a failure the runtime turns into a
  // rejected call when the host gave no answer the page can read.
  void finish(const std::optional<std::string>& responseJSON) const {
    if (responseJSON) {
      finishText(request, 200, "application/json; charset=utf-8", *responseJSON);
    } else {
      finishText(request, 502, "text/plain; charset=utf-8", "the host gave no answer");
    }
    g_object_unref(request);
  }
};

struct Request {
  std::string name;
  std::vector<std::string> args;
};

// The whole request body; WebKit hands it over already in memory.
std::string readBody(WebKitURISchemeRequest* request) {
  std::string out;
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return out;
  char buf[64 * 1024];
  gssize n;
  while ((n = g_input_stream_read(body, buf, sizeof buf, nullptr, nullptr)) > 0)
    out.append(buf, static_cast<size_t>(n));
  g_object_unref(body);
  return out;
}

// The runtime posts {"name": text, "args": [JSON text, ...]}.
bool parseRequest(std::string_view text, Request& out) {
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  auto name = doc.find("name");
  auto args = doc.find("args");
  if (name == doc.end() || !name->is_string() || args == doc.end() || !args->is_array()) return false;
  out.name = name->get<std::string>();
  for (const auto& a : *args) {
    if (!a.is_string()) return false;
    out.args.push_back(a.get<std::string>());
  }
  return true;
}
}  // namespace

void CallBridge::install(WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler(manager, kDragChannel);
  g_signal_connect(manager, (std::string("script-message-received::") + kDragChannel).c_str(), G_CALLBACK(onDrag),
                   this);
}

void CallBridge::serve(WebKitURISchemeRequest* request) {
  // Only the launcher's own view, posting to the exact address, is heard;
  // a navigation or a stray load of the address is not a call.
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  bool fromPage = view_ && webkit_uri_scheme_request_get_web_view(request) == view_;
  if (!fromPage || !method || std::string_view(method) != "POST" || !uri || std::string_view(uri) != kCallURI) {
    finishText(request, 403, "text/plain; charset=utf-8", "not a host call");
    return;
  }
  Request call;
  if (!parseRequest(readBody(request), call)) {
    finishText(request, 400, "text/plain; charset=utf-8", "malformed host call");
    return;
  }
  PendingRequest pending{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))};
  begin();
  host_.call(std::move(call.name), std::move(call.args), [this, pending](std::optional<std::string> answer) {
    ui_.post([pending, answer = std::move(answer)] { pending.finish(answer); });
    end();
  });
}

void CallBridge::onDrag(WebKitUserContentManager*, JSCValue*, gpointer self) {
  static_cast<CallBridge*>(self)->shell_.beginMoveDrag();
}

void CallBridge::begin() {
  std::lock_guard lock(mu_);
  ++running_;
}

void CallBridge::end() {
  // Notified under the lock: the waiter may destroy the bridge as soon as it
  // sees zero, and must not do so before this thread is done with it.
  std::lock_guard lock(mu_);
  --running_;
  cv_.notify_all();
}

void CallBridge::waitIdle() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace ovk::gtkshell
