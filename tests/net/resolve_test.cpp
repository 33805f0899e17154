// The system resolver seam, with getaddrinfo replaced in this program so a
// lookup can fail the way a broken machine makes it fail.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/net.h"

namespace {
constexpr const char* kSystemFailureHost = "eai-system.test";
}

// Interposes libc's: the lookup of one test name fails with EAI_SYSTEM and
// an errno set on the lookup's own thread; every other name goes to libc.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
  if (node != nullptr && std::string_view(node) == kSystemFailureHost) {
    errno = EACCES;
    return EAI_SYSTEM;
  }
  using Fn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  return real(node, service, hints, res);
}

namespace ovk::platform {
namespace {

// The cause is the lookup thread's errno, not whatever the waiting thread
// last left in its own.
TEST(ResolveHost, SystemFailureCarriesTheLookupsOwnErrno) {
  errno = ENOENT;
  auto r = resolveHost(kSystemFailureHost, [] { return false; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string("lookup ") + kSystemFailureHost + ": " + std::strerror(EACCES));
}

}  // namespace
}  // namespace ovk::platform
