#include "shell/gtk/call_bridge.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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
  auto call = shell::decodePageCall(nlohmann::json::parse(readBody(request), nullptr, false));
  if (!call) {
    finishText(request, 400, "text/plain; charset=utf-8", "malformed host call");
    return;
  }
  PendingRequest pending{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))};
  calls_.call(std::move(*call), [this, pending](std::optional<std::string> answer) {
    ui_.post([pending, answer = std::move(answer)] { pending.finish(answer); });
  });
}

void CallBridge::onDrag(WebKitUserContentManager*, JSCValue*, gpointer self) {
  static_cast<CallBridge*>(self)->shell_.beginMoveDrag();
}

}  // namespace ovk::gtkshell
