// Environment variables set for the life of an object; the old values (or
// their absence) come back afterwards, so no test leaves its folders in the
// environment of the tests after it.
#pragma once
#include <stdlib.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace ovk::test {

// An empty value unsets the variable.
class EnvOverride {
 public:
  EnvOverride() = default;
  EnvOverride(std::initializer_list<std::pair<std::string, std::string>> vars) {
    for (const auto& [k, v] : vars) set(k, v);
  }
  ~EnvOverride() {
    for (const auto& [k, v] : saved_) {
      if (v) {
        setenv(k.c_str(), v->c_str(), 1);
      } else {
        unsetenv(k.c_str());
      }
    }
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

  // One more variable, restored with the others; the value it had before
  // this object first touched it is the one that comes back.
  void set(const std::string& name, const std::string& value) {
    if (!saved_.contains(name)) {
      const char* old = getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace ovk::test
