// Serves the page from memory to the web view: every request of the app
// origin is answered here, an asset of the page with its type and 200, and
// anything else of the origin with 404. Requests outside the origin are not
// handed to it (the filter names the origin alone).
#pragma once
#include <functional>
#include <string_view>

#include "page/assets.h"
#include "shell/windows/com.h"

namespace ovk::winshell {

using AssetLookup = std::function<const page::Asset*(std::string_view path)>;

class ResourceServer {
 public:
  explicit ResourceServer(AssetLookup assets) : assets_(std::move(assets)) {}

  // Registers the filter and the handler on the view.
  HRESULT install(ICoreWebView2* view, ICoreWebView2Environment* environment);

 private:
  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args);

  AssetLookup assets_;
  ComRef<ICoreWebView2Environment> environment_;
  EventRegistrationToken token_{};
};

}  // namespace ovk::winshell
