// The WebView2 runtime missing or too old: the "download" strategy. The
// player is asked; on consent Microsoft's Evergreen bootstrapper is
// downloaded over the launcher's guarded HTTPS client, its Authenticode
// signature checked (a trusted chain, signed by the expected publisher)
// while the file is held against changes, and only then run and waited for.
#pragma once
#include <functional>
#include <string>

#include "common/result.h"
#include "net/guarded_client.h"
#include "shell/windows/loader.h"

namespace ovk::winshell {

inline constexpr std::string_view kMsgRuntimeDeclined =
    "Runtime Microsoft Edge WebView2 tidak terpasang dan pemasangannya ditolak";
inline constexpr std::string_view kMsgRuntimeStillMissing =
    "Runtime Microsoft Edge WebView2 masih belum terpasang setelah pemasangan";
inline constexpr std::string_view kMsgBootstrapperUnsigned =
    "Pemasang runtime WebView2 tidak bertanda tangan Microsoft yang sah, tidak dijalankan";

struct BootstrapOptions {
  std::string url;                   // where the bootstrapper is downloaded from (a build setting)
  std::string signer;                // the publisher its signature must name
  net::GuardedClientOptions client;  // the launcher gives none; tests reach a local server
  // Asks the player whether to download and install the runtime.
  std::function<bool()> ask;
};

// Ok when a usable runtime is installed, at once or after the bootstrapper
// ran; else the one line the launcher writes before it exits with 1.
Status ensureRuntime(const Loader& loader, const BootstrapOptions& options);

// The player's answer through a message box (Yes / No), owned by no window.
bool askToInstallRuntime();

// Whether the file held open by `file` carries a valid Authenticode signature
// whose chain ends at a trusted root and whose signer's name is `signer`.
Status checkSignature(HANDLE file, const std::wstring& path, const std::string& signer);

}  // namespace ovk::winshell
