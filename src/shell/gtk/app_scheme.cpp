/*
 * Answers requests under the scheme by one of two routes, both held in a heap-allocated Routes
 * that WebKit passes back to serve. Requests at the call address go to the call route, which may
 * answer later; the others are looked up as assets and answered at once. Both kinds of answer can
 * be built by finishRequest, which also sets the headers.
 */
#include "shell/gtk/app_scheme.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "shell/gtk/runtime_script.h"

namespace ovk::gtkshell {

namespace {
constexpr std::string_view kOriginPrefix = "ovk://app/";

struct GFreeDeleter {
  void operator()(char* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

struct Routes {
  AssetLookup assets;
  CallRoute calls;
};

void dropRoutes(gpointer data) { std::unique_ptr<Routes> own(static_cast<Routes*>(data)); }

// "text/html; charset=utf-8" -> "text/html"
std::string bareMime(std::string_view mime) {
  // Without a semicolon, find gives npos and substr keeps the whole text.
  auto semi = mime.find(';');
  return std::string(mime.substr(0, semi));
}

void serveAsset(WebKitURISchemeRequest* request, const AssetLookup& lookup) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const page::Asset* asset = nullptr;
  // The bare origin has no trailing slash, so isAppURI alone would turn it down.
  if (uri && (isAppURI(uri) || std::string_view(uri) == "ovk://app")) {
    const char* rawPath = webkit_uri_scheme_request_get_path(request);
    // Unescaping yields null for a malformed escape, which leaves asset null and ends in the
    // not-found error.
    GString_ path(g_uri_unescape_string(rawPath ? rawPath : "", nullptr));
    if (path) asset = lookup(path.get());
  }
  if (!asset) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri ? uri : "");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  // The bytes live in the binary for the whole run: the body borrows them.
  GBytes* body = g_bytes_new_static(asset->bytes.data(), asset->bytes.size());
  finishRequest(request, 200, asset->mime, body);
  g_bytes_unref(body);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& routes = *static_cast<Routes*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Tested before the assets because the call address lies inside the app origin and would
  // otherwise be looked up as a file.
  if (uri && isCallURI(uri)) {
    routes.calls(request);
    return;
  }
  serveAsset(request, routes.assets);
}
}  // namespace

bool isAppURI(std::string_view uri) { return uri.starts_with(kOriginPrefix); }

bool isCallURI(std::string_view uri) { return uri.starts_with(kCallURI); }

void registerAppScheme(WebKitWebContext* context, AssetLookup assets, CallRoute calls) {
  // WebKit owns the released Routes from here on and frees it through dropRoutes.
  webkit_web_context_register_uri_scheme(
      context, kScheme, serve, std::make_unique<Routes>(Routes{std::move(assets), std::move(calls)}).release(),
      dropRoutes);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

void finishRequest(WebKitURISchemeRequest* request, int status, std::string_view contentType, GBytes* body) {
  // The stream takes its own reference to body, so the caller may drop its own right after this
  // returns.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  // WebKit gets the bare type here, while the Content-Type header below keeps its charset.
  webkit_uri_scheme_response_set_content_type(response, bareMime(contentType).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(contentType).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace ovk::gtkshell
