// Bridge commands of one service, listed in one table: the name the page
// sends, the handler, and whether the service's lock is held around it. A
// service answers from its table alone; adding a command is one more row.
#pragma once
#include <array>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ovk {

template <typename Service>
struct Command {
  std::string_view name;
  Result<nlohmann::json> (*run)(Service&, const std::vector<std::string>& args);
  bool locks;  // the service's lock is held for the whole command
};

// True when no two rows share a name; tables check themselves at compile time.
template <typename Service, std::size_t N>
constexpr bool commandNamesUnique(const std::array<Command<Service>, N>& table) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (table[i].name == table[j].name) return false;
    }
  }
  return true;
}

// The row of a name (compared byte for byte), or nullptr.
template <typename Service>
const Command<Service>* findCommand(std::span<const Command<Service>> table, std::string_view name) {
  for (const auto& c : table) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

template <typename Service>
Result<nlohmann::json> runCommand(const Command<Service>& c, Service& service, std::mutex& mu,
                                  const std::vector<std::string>& args) {
  if (!c.locks) return c.run(service, args);
  std::lock_guard lock(mu);
  return c.run(service, args);
}

template <typename Service>
std::vector<std::string_view> commandNames(std::span<const Command<Service>> table) {
  std::vector<std::string_view> out;
  for (const auto& c : table) out.push_back(c.name);
  return out;
}

}  // namespace ovk
