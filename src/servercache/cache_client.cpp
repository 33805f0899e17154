/*
 * Builds the HTTPS client by filling a policy with two callbacks, a request cap and a message,
 * then handing it to the network layer, which applies the rules.
 */
#include "servercache/cache_client.h"

#include <string>

#include "servercache/policy.h"

namespace ovk::servercache {

namespace {

// One refused address refuses the whole host.
Status checkAnswers(const std::vector<IPAddress>& answers) {
  for (const auto& ip : answers) {
    if (cacheRefusedAddress(ip)) return Error(kMsgPrivateNetwork);
  }
  // An empty list passes through the loop unrefused, so without this check it would count as
  // accepted.
  if (answers.empty()) return Error(kMsgNoPublicDNS);
  return {};
}

}  // namespace

std::unique_ptr<net::HTTPClient> cacheHTTPClient(std::chrono::milliseconds overall,
                                                 const net::GuardedClientOptions& options) {
  net::GuardPolicy policy;
  policy.checkURL = cacheHTTPS;
  policy.checkAnswers = checkAnswers;
  policy.maxRequests = kMaxRequestsPerExchange;
  policy.tooManyRedirects = std::string(kMsgTooManyRedirects);
  return net::newGuardedClient(overall, options, std::move(policy));
}

}  // namespace ovk::servercache
