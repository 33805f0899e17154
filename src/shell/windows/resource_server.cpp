/*
 * Answers the web view's requests for the app origin from assets in memory. install() keeps a
 * reference to the environment, sets the filter and registers serve() as the handler; serve() then
 * turns the request's address into a path, looks the asset up and uses that environment to build
 * the response.
 */
#include "shell/windows/resource_server.h"

#include <shlwapi.h>

#include <string>

#include "shell/windows/app_origin.h"

namespace ovk::winshell {

namespace {

ComRef<IStream> memoryStream(std::span<const unsigned char> bytes) {
  // SHCreateMemStream copies: the stream owns what WebView2 reads.
  return ComRef<IStream>::adopt(::SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
}

// The lines are parted by CRLF with none after the last. no-store keeps the web view from caching
// the page, and nosniff holds it to the declared type.
std::wstring headersFor(std::string_view mime) {
  return L"Content-Type: " + platform::win::toWide(mime) +
         L"\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff";
}

}  // namespace

HRESULT ResourceServer::install(ICoreWebView2* view, ICoreWebView2Environment* environment) {
  // adopt() takes over a reference without adding one, so the borrowed pointer needs its own
  // AddRef first.
  environment->AddRef();
  environment_ = ComRef<ICoreWebView2Environment>::adopt(environment);
  HRESULT hr =
      view->AddWebResourceRequestedFilter(std::wstring(kAppFilter).c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(hr)) return hr;
  // The handler captures this, so the server must stay alive, and at the same address, while the
  // view can still raise the event.
  auto h = handler<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); });
  return view->add_WebResourceRequested(h.get(), &token_);
}

HRESULT ResourceServer::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return E_FAIL;
  CoString uri, method;
  request->get_Uri(uri.put());
  request->get_Method(method.put());
  // Outside the origin (the filter keeps those away) nothing is answered here.
  if (!isAppURI(uri.view())) return S_OK;

  const page::Asset* asset = nullptr;
  std::string path;
  // A method other than GET, an address appPath() refuses and an unknown path all leave asset null
  // and end in the 404 below; a HEAD for an existing asset does too.
  if (method.view() == L"GET" && appPath(uri.view(), path)) asset = assets_(path);

  ComRef<ICoreWebView2WebResourceResponse> response;
  HRESULT hr;
  if (asset) {
    auto body = memoryStream(asset->bytes);
    hr = environment_->CreateWebResourceResponse(body.get(), 200, L"OK", headersFor(asset->mime).c_str(),
                                                 response.put());
  } else {
    auto body = memoryStream({});
    hr = environment_->CreateWebResourceResponse(body.get(), 404, L"Not Found",
                                                 headersFor("text/plain; charset=utf-8").c_str(), response.put());
  }
  if (FAILED(hr)) return hr;
  return args->put_Response(response.get());
}

}  // namespace ovk::winshell
