/*
 * Writes the envelope by hand, because nlohmann::json sorts object keys and would put data before
 * ok.
 */
#include "host/response.h"

namespace ovk::host {

std::string Response::toJSON() const {
  const auto dump = [](const nlohmann::json& j) {
    // Invalid UTF-8 becomes U+FFFD; the default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string out = ok ? "{\"ok\":true,\"data\":" : "{\"ok\":false,\"data\":";
  out += dump(data);
  if (!error.empty()) {
    out += ",\"error\":";
    out += dump(nlohmann::json(error));
  }
  out += '}';
  return out;
}

}  // namespace ovk::host
