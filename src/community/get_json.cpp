/*
 * Fetches one JSON object in a fixed order: the address is judged before anything is sent, then
 * the status, then the bounded body goes to decodeJSONDocument. The first failure ends the call.
 */
#include "community/get_json.h"

#include <string>

#include "common/json_decode.h"
#include "community/valid_https.h"

namespace ovk::community {

Result<nlohmann::json> getJSON(net::HTTPClient& client, std::string_view address, std::chrono::milliseconds deadline,
                               const CancelToken& cancel) {
  if (!validNetworkHTTPS(address)) return Error(kMsgNotPublicHTTPS);

  net::Request req;
  req.url = std::string(address);
  req.headers = {{"Cache-Control", "no-cache"}, {"Accept", "application/json"}};
  req.deadline = deadline;
  // One byte past the limit tells "exactly at the limit" from "too large".
  req.maxBody = kMaxJSONBytes + 1;

  auto resp = client.get(cancel, req);
  if (!resp) return resp.error();
  if (resp->status != 200) return Error("HTTP " + std::to_string(resp->status));
  auto body = net::readBody(*resp->body, req.maxBody);
  if (!body) return body.error();
  return decodeJSONDocument(*body);
}

Result<nlohmann::json> decodeJSONDocument(std::string_view body) {
  // Judged before parsing, so an oversized text costs no parse: 1048576 bytes pass, 1048577 are
  // refused.
  if (body.size() > kMaxJSONBytes) return Error(kMsgJSONTooLarge);
  nlohmann::json doc;
  // A valid array or number is refused too, so callers can look up keys without checking the type.
  if (!parseJSON(body, doc) || !doc.is_object()) return Error(kMsgJSONInvalid);
  return doc;
}

}  // namespace ovk::community
