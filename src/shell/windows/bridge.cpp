/*
 * Messages from the view enter through received, which ignores foreign or malformed ones, acts on
 * a drag at once and gives page calls to calls_. Answers return through postToPage, whose queued
 * task looks at view_ only when it runs, so one that comes up after detach is dropped. The
 * handler, the answer callback and the queued task hold a plain this, so the Bridge must outlive
 * them.
 */
#include "shell/windows/bridge.h"

#include <nlohmann/json.hpp>

#include "shell/windows/app_origin.h"

namespace ovk::winshell {

namespace {
std::string answerJSON(long long id, const std::optional<std::string>& response) {
  // The response is spliced in unquoted, so it must already be JSON text: id 7 with [] gives
  // {"id":7,"response":[]}.
  if (response) return "{\"id\":" + std::to_string(id) + ",\"response\":" + *response + "}";
  return "{\"id\":" + std::to_string(id) + ",\"error\":\"the host gave no answer\"}";
}
}  // namespace

HRESULT Bridge::install(ICoreWebView2* view, std::function<void()> onDrag) {
  // adopt adds no reference of its own, so this AddRef provides the one that view_ releases later.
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
  // With exceptions turned off, bad text gives a discarded value, which the next test catches.
  auto doc = nlohmann::json::parse(platform::win::toUtf8(json.view()), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return S_OK;
  if (auto drag = doc.find("drag"); drag != doc.end() && drag->is_boolean() && drag->get<bool>()) {
    if (onDrag_) onDrag_();
    return S_OK;
  }
  // A call: the page's own "id" for the answer, and {"name", "args"}.
  auto id = doc.find("id");
  if (id == doc.end() || !id->is_number_integer()) return S_OK;
  auto call = shell::decodePageCall(doc);
  if (!call) return S_OK;
  calls_.call(std::move(*call), [this, id = id->get<long long>()](std::optional<std::string> answer) {
    postToPage(answerJSON(id, answer));
  });
  return S_OK;
}

void Bridge::postToPage(std::string json) {
  ui_.post([this, json = std::move(json)] {
    if (!view_) return;
    view_->PostWebMessageAsJson(platform::win::toWide(json).c_str());
  });
}

}  // namespace ovk::winshell
