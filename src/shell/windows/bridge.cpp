#include "shell/windows/bridge.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "shell/windows/app_origin.h"

namespace ovk::winshell {

namespace {
struct Call {
  long long id = 0;
  std::string name;
  std::vector<std::string> args;
};

// {"id": number, "name": text, "args": [JSON text, ...]}
bool parseCall(const nlohmann::json& doc, Call& out) {
  auto id = doc.find("id");
  auto name = doc.find("name");
  auto args = doc.find("args");
  if (id == doc.end() || !id->is_number_integer() || name == doc.end() || !name->is_string() || args == doc.end() ||
      !args->is_array()) {
    return false;
  }
  out.id = id->get<long long>();
  out.name = name->get<std::string>();
  for (const auto& a : *args) {
    if (!a.is_string()) return false;
    out.args.push_back(a.get<std::string>());
  }
  return true;
}

std::string answerJSON(long long id, const std::optional<std::string>& response) {
  if (response) return "{\"id\":" + std::to_string(id) + ",\"response\":" + *response + "}";
  return "{\"id\":" + std::to_string(id) + ",\"error\":\"the host gave no answer\"}";
}
}  // namespace

HRESULT Bridge::install(ICoreWebView2* view, std::function<void()> onDrag) {
  view->AddRef();
  view_ = ComRef<ICoreWebView2>::adopt(view);
  onDrag_ = std::move(onDrag);
  auto h = handler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return received(args); });
  return view->add_WebMessageReceived(h.get(), &token_);
}

void Bridge::detach() {
  if (view_) view_->remove_WebMessageReceived(token_);
  view_.reset();
}

HRESULT Bridge::received(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // Only the page of our own origin is heard (a frame or a page elsewhere,
  // which navigation never lets in, would not be).
  CoString source, json;
  args->get_Source(source.put());
  if (!isAppURI(source.view())) return S_OK;
  if (FAILED(args->get_WebMessageAsJson(json.put()))) return S_OK;
  auto doc = nlohmann::json::parse(platform::win::toUtf8(json.view()), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return S_OK;
  if (auto drag = doc.find("drag"); drag != doc.end() && drag->is_boolean() && drag->get<bool>()) {
    if (onDrag_) onDrag_();
    return S_OK;
  }
  Call call;
  if (!parseCall(doc, call)) return S_OK;
  begin();
  const long long id = call.id;
  host_.call(std::move(call.name), std::move(call.args), [this, id](std::optional<std::string> answer) {
    postToPage(answerJSON(id, answer));
    end();
  });
  return S_OK;
}

void Bridge::postToPage(std::string json) {
  ui_.post([this, json = std::move(json)] {
    if (!view_) return;
    view_->PostWebMessageAsJson(platform::win::toWide(json).c_str());
  });
}

void Bridge::begin() {
  std::lock_guard lock(mu_);
  ++running_;
}

void Bridge::end() {
  // Notified under the lock: the waiter may destroy the bridge as soon as it
  // sees zero.
  std::lock_guard lock(mu_);
  --running_;
  cv_.notify_all();
}

void Bridge::waitIdle() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace ovk::winshell
