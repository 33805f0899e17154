// The system's socket address types (sockaddr_in, sockaddr_in6, AF_INET,
// AF_INET6), from the headers each system keeps them in, for code that reads
// them the same way on both.
#pragma once
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif
