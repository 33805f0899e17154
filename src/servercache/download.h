// The resumable download of the package and its verification. The package
// file itself is the whole download state: its length is the resume point.
#pragma once
#include <chrono>
#include <functional>
#include <string_view>

#include "common/cancel.h"
#include "common/clock.h"
#include "common/result.h"
#include "platform/fs.h"
#include "servercache/cache_client.h"
#include "servercache/manifest.h"
#include "servercache/progress.h"
#include "servercache/verify.h"

namespace ovk::servercache {

inline constexpr std::string_view kMsgLocalTooLarge =
    "Paket lokal melebihi ukuran manifest. Hapus paket lalu unduh kembali.";
inline constexpr std::string_view kMsgContentRange = "Content-Range tidak sesuai manifest.";
inline constexpr std::string_view kMsgLengthMismatch = "Panjang respons tidak sesuai ukuran paket.";
inline constexpr std::string_view kMsgOverManifest = "Unduhan melebihi ukuran manifest.";
// "Download gagal (HTTP %d)." is built by the download.

inline constexpr std::size_t kDownloadBufferBytes = 131072;
inline constexpr std::chrono::milliseconds kProgressInterval{500};

// Builds a client with cacheHTTPClient (24 h) and downloads.
Status cacheDownload(const CancelToken& cancel, std::string_view path, const cacheManifest& m,
                     const CacheProgressFn& progress, const net::GuardedClientOptions& options = {});

// No error means the package file at path is complete and verified
// (cacheVerify). Bytes
// already written stay in the file on every failure and on cancellation.
Status cacheDownloadWithClient(const CancelToken& cancel, std::string_view path, const cacheManifest& m,
                               const CacheProgressFn& progress, net::HTTPClient& client,
                               const MonotonicClock& clock = steadyClock());

}  // namespace ovk::servercache
