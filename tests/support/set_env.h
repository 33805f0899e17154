// Sets or removes an environment variable of the test process, on either
// system (Windows has no setenv).
#pragma once
#include <stdlib.h>

#include <string>

namespace ovk::test {

// Removes the variable when value is null.
inline void setEnvVar(const std::string& name, const char* value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value ? value : "");  // an empty value removes it
#else
  if (value) setenv(name.c_str(), value, 1);
  else unsetenv(name.c_str());
#endif
}

}  // namespace ovk::test
