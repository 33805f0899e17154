/*
 * Builds the event's JSON object; status is written even when empty, and an optional holding 0
 * still gets its key.
 */
#include "servercache/progress.h"

namespace ovk::servercache {

nlohmann::json cacheProgress::toJSON() const {
  nlohmann::json j = nlohmann::json::object();
  j["status"] = status;
  if (have) j["have"] = *have;
  if (size) j["size"] = *size;
  if (speed) j["speed"] = *speed;
  if (eta) j["eta"] = *eta;
  if (message) j["message"] = *message;
  return j;
}

}  // namespace ovk::servercache
