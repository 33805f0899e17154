#include "shell/gtk/call_bridge.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/runtime_script.h"

namespace ovk::gtkshell {

namespace {
// The page's promise, held until the host has answered. It is settled and
// released on the UI thread only; a call still running when the window has
// gone keeps it for good (the process is ending and WebKit must not be
// touched from a worker).
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  // Resolves the promise with the Response, or rejects it when the host gave
  // no answer the page can read.
  void settle(const std::optional<std::string>& responseJSON) const {
    JSCValue* value = responseJSON ? jsc_value_new_from_json(context, responseJSON->c_str()) : nullptr;
    if (value) {
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply, "the host gave no answer");
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

struct Request {
  std::string name;
  std::vector<std::string> args;
};

// The runtime posts {"name": text, "args": [JSON text, ...]}.
bool parseRequest(const char* text, Request& out) {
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
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kCallChannel, nullptr);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kCallChannel).c_str(),
                   G_CALLBACK(onCall), this);
  webkit_user_content_manager_register_script_message_handler(manager, kDragChannel);
  g_signal_connect(manager, (std::string("script-message-received::") + kDragChannel).c_str(), G_CALLBACK(onDrag),
                   this);
}

gboolean CallBridge::onCall(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self) {
  auto* bridge = static_cast<CallBridge*>(self);
  Request request;
  bool valid = false;
  if (jsc_value_is_string(message)) {
    char* text = jsc_value_to_string(message);
    valid = parseRequest(text, request);
    g_free(text);
  }
  if (!valid) {
    webkit_script_message_reply_return_error_message(reply, "malformed host call");
    return TRUE;
  }
  PendingReply pending{webkit_script_message_reply_ref(reply),
                       JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  bridge->begin();
  std::thread([bridge, pending, request = std::move(request)] {
    std::optional<std::string> answer;
    try {
      answer = bridge->host_.call(request.name, request.args);
    } catch (...) {
      // The host answers every failure itself; anything escaping it means
      // the call could not be delivered, which the page sees as a rejection.
    }
    bridge->ui_.post([pending, answer = std::move(answer)] { pending.settle(answer); });
    bridge->end();
  }).detach();
  return TRUE;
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
