// The system's socket address types (sockaddr_in, sockaddr_in6, AF_INET,
// AF_INET6), from the headers each system keeps them in, for code that reads
// and fills them the same way on both.
#pragma once
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif
#include <cstddef>
#include <cstdint>

#include "common/ip_address.h"

namespace ovk::platform {

// out filled with the socket address of ip and port; answers its length.
std::size_t fillSocketAddress(const IPAddress& ip, std::uint16_t port, sockaddr_storage& out);

}  // namespace ovk::platform
