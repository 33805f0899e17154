/*
 * Serves assets for the scheme from a lookup function that registerAssetScheme moves to the heap
 * and WebKit passes back on each request. A request passes the origin test, has its path unescaped
 * and looked up, and ends either in a not-found error or in a 200 response streamed from the
 * asset's bytes. Each request is finished before serve returns.
 */
#include "shell/gtk/asset_scheme.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace ovk::gtkshell {

namespace {
constexpr std::string_view kOriginPrefix = "ovk://app/";

struct GFreeDeleter {
  void operator()(char* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

// Runs when WebKit lets go of the registration; the unique_ptr deletes the lookup on leaving
// scope.
void dropLookup(gpointer data) { std::unique_ptr<AssetLookup> own(static_cast<AssetLookup*>(data)); }

// "text/html; charset=utf-8" -> "text/html"
std::string bareMime(std::string_view mime) {
  auto semi = mime.find(';');
  return std::string(mime.substr(0, semi));
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& lookup = *static_cast<AssetLookup*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const page::Asset* asset = nullptr;
  if (uri && (isAppURI(uri) || std::string_view(uri) == "ovk://app")) {
    const char* rawPath = webkit_uri_scheme_request_get_path(request);
    GString_ path(g_uri_unescape_string(rawPath ? rawPath : "", nullptr));
    // A path that cannot be unescaped is null and never reaches the lookup.
    if (path) asset = lookup(path.get());
  }
  // Covers a foreign address, a bad escape and an unknown path alike.
  if (!asset) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri ? uri : "");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  // The bytes live in the binary for the whole run: the stream borrows them.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // For "text/html; charset=utf-8" this passes "text/html"; the header below carries the full
  // text.
  webkit_uri_scheme_response_set_content_type(response, bareMime(asset->mime).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(asset->mime).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request keeps its own reference to the response, and the response one to the stream, so
  // only the local ones go.
  g_object_unref(response);
  g_object_unref(stream);
}
}  // namespace

bool isAppURI(std::string_view uri) { return uri.starts_with(kOriginPrefix); }

void registerAssetScheme(WebKitWebContext* context, AssetLookup lookup) {
  webkit_web_context_register_uri_scheme(context, kScheme, serve,
                                         std::make_unique<AssetLookup>(std::move(lookup)).release(), dropLookup);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace ovk::gtkshell
