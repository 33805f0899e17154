// Which download addresses the launcher accepts: HTTPS to a public DNS name,
// never the local machine or a private network, judged again after every
// redirect and for every address DNS gives for the host.
#pragma once
#include <string_view>

#include "common/ip_address.h"
#include "common/result.h"

namespace ovk::servercache {

inline constexpr std::string_view kMsgNotPublicHTTPS = "Alamat unduhan harus HTTPS publik.";
inline constexpr std::string_view kMsgIPLiteral = "Alamat unduhan harus memakai nama domain publik.";
inline constexpr std::string_view kMsgLocalHost = "Alamat lokal tidak diizinkan.";
inline constexpr std::string_view kMsgPrivateNetwork = "Alamat jaringan privat tidak diizinkan.";
inline constexpr std::string_view kMsgNoPublicDNS = "DNS tidak memiliki alamat publik.";
inline constexpr std::string_view kMsgTooManyRedirects = "Terlalu banyak redirect.";

inline constexpr std::size_t kMaxDownloadURLBytes = 2048;

// Pure address test: no error when url is acceptable, else one of the
// messages above. Resolves nothing.
Status cacheHTTPS(std::string_view url);

// True when a resolved address may never be connected to: unspecified,
// loopback, private / unique local, link-local, multicast or the limited
// broadcast address. IPv4-mapped IPv6 addresses are judged as IPv4.
bool cacheRefusedAddress(const IPAddress& ip);

}  // namespace ovk::servercache
