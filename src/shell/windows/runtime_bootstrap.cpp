/*
 * Gets a usable WebView2 runtime onto the machine when the loader finds none. ensureRuntime()
 * leads: it asks the player, downloads the installer into a temporary folder, checks its
 * signature, runs it and asks the loader again. The handle that download() returns ties these
 * steps together, since it keeps the file from being written or replaced while it is checked and
 * started. A failing step ends the sequence with its error, and the temporary folder is cleaned up
 * on the way out.
 */
#include "shell/windows/runtime_bootstrap.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "net/http.h"
#include "servercache/cache_client.h"

namespace ovk::winshell {

namespace {

using platform::win::UniqueHandle;

constexpr std::chrono::minutes kDownloadLimit{10};
// Microsoft's bootstrapper is under 2 MB; a body far larger is not it.
constexpr std::size_t kMaxBootstrapperBytes = 64u << 20;

// A folder of our own under TEMP for the one file, removed with it.
class TempFolder {
 public:
  // CreateDirectoryW fails on a name that exists, so the folder is new to this process. Up to 100
  // names are tried, the number moving on each time: with process 4120 and tick 5000,
  // ovk-webview2-4120-5000 is followed by ovk-webview2-4120-5001 within the same tick. When none
  // works path_ stays empty and ok() is false.
  TempFolder() {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return;
    for (int i = 0; i < 100 && path_.empty(); ++i) {
      std::wstring candidate = std::wstring(temp) + L"ovk-webview2-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                               std::to_wstring(::GetTickCount64() + static_cast<ULONGLONG>(i));
      if (::CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
    }
  }
  // The file goes first, as RemoveDirectoryW takes only an empty folder.
  ~TempFolder() {
    if (path_.empty()) return;
    ::DeleteFileW(file().c_str());
    ::RemoveDirectoryW(path_.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  std::wstring file() const { return path_ + L"\\MicrosoftEdgeWebview2Setup.exe"; }

 private:
  std::wstring path_;
};

// Downloads the body into a new file, then holds it open for reading with
// nobody allowed to write or replace it until the caller lets go.
Result<UniqueHandle> download(const BootstrapOptions& o, const std::wstring& path) {
  auto client = servercache::cacheHTTPClient(kDownloadLimit, o.client);
  CancelToken never;
  net::Request request;
  request.url = o.url;
  auto response = client->get(never, request);
  if (!response) return response.error();
  if (response->status != 200) {
    return Error("GET \"" + o.url + "\": HTTP " + std::to_string(response->status));
  }
  // CREATE_NEW refuses a file that is already there, and the share mode 0 keeps others from
  // opening it during the download.
  UniqueHandle out(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return platform::win::lastError("CreateFileW", platform::win::toUtf8(path));
  std::vector<char> buf(64 * 1024);
  std::size_t total = 0;
  for (;;) {
    auto n = response->body->read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) break;
    total += *n;
    // Counted before the write, so no more than 64 MiB (67,108,864 bytes) reaches the disk; a body
    // of exactly that size still passes.
    if (total > kMaxBootstrapperBytes) return Error("GET \"" + o.url + "\": body too large");
    DWORD written = 0;
    if (!::WriteFile(out.get(), buf.data(), static_cast<DWORD>(*n), &written, nullptr) || written != *n) {
      return platform::win::lastError("WriteFile", platform::win::toUtf8(path));
    }
  }
  // The writing handle must be closed before the reopening: sharing for reading alone conflicts
  // with a handle still open for writing.
  out.reset();
  UniqueHandle held(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held) return platform::win::lastError("CreateFileW", platform::win::toUtf8(path));
  return held;
}

// Blocks until the installer's process ends. Its exit code is not read; ensureRuntime() judges the
// outcome by asking the loader again.
Status run(const std::wstring& path) {
  // The bootstrapper's own quiet install; it fetches and installs the runtime.
  std::wstring cmd = L"\"" + path + L"\" /silent /install";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(path.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return platform::win::lastError("CreateProcessW", platform::win::toUtf8(path));
  }
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  ::WaitForSingleObject(process.get(), INFINITE);
  return okStatus();
}

// Pairs the verify call with the close call WinVerifyTrust requires, also after a failed check.
// The provider data belongs to this state, so pointers taken from it are good only while the
// TrustState lives.
struct TrustState {
  WINTRUST_DATA data{};
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  ~TrustState() {
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  }
};

// Element 0 of the chain is the signer's own certificate; the issuers follow it.
std::wstring signerName(CRYPT_PROVIDER_DATA* provider) {
  CRYPT_PROVIDER_SGNR* signer = ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain) return {};
  PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
  if (!cert) return {};
  wchar_t name[512] = {};
  ::CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
  return name;
}

// The signer's certificate chained again, for code signing, to a root the
// system trusts: WinVerifyTrust does the same on Windows, but Wine 8's
// passes a signature from any certificate, self-signed or of an unknown CA,
// as long as the file's digest matches. Revocation is not asked for.
Status trustedChain(CRYPT_PROVIDER_DATA* provider) {
  CRYPT_PROVIDER_SGNR* signer = provider ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert) {
    return Error(std::string(kMsgBootstrapperUnsigned) + " (no signer)");
  }
  LPSTR usage[] = {const_cast<LPSTR>(szOID_PKIX_KP_CODE_SIGNING)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // The provider's first store is offered as a further source of intermediate certificates for
  // building the chain.
  HCERTSTORE carried = provider->chStores > 0 ? provider->pahStores[0] : nullptr;
  if (!::CertGetCertificateChain(nullptr, signer->pasCertChain[0].pCert, nullptr, carried, &para, 0, nullptr, &chain) ||
      !chain) {
    return platform::win::lastError("CertGetCertificateChain", "");
  }
  std::unique_ptr<const CERT_CHAIN_CONTEXT, decltype(&::CertFreeCertificateChain)> own(chain,
                                                                                       &::CertFreeCertificateChain);
  // These two bits only say that revocation was not settled, so they are masked out. A status of
  // 0x01000040 becomes 0 and passes; 0x01000060 leaves 0x00000020, an untrusted root, and is
  // refused with that code.
  constexpr DWORD kRevocationNotAsked = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  const DWORD chainErrors = chain->TrustStatus.dwErrorStatus & ~kRevocationNotAsked;
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  CERT_CHAIN_POLICY_STATUS verdict{};
  verdict.cbSize = sizeof verdict;
  // The policy call's return value tells only whether the check could be made; its finding is in
  // dwError, so both are tested.
  if (chainErrors != 0 ||
      !::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &policy, &verdict) ||
      verdict.dwError != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX",
                  static_cast<unsigned long>(chainErrors ? chainErrors : verdict.dwError));
    return Error(std::string(kMsgBootstrapperUnsigned) + " (certificate chain " + code + ")");
  }
  return okStatus();
}

}  // namespace

Status checkSignature(HANDLE file, const std::wstring& path, const std::string& signer) {
  WINTRUST_FILE_INFO info{};
  info.cbStruct = sizeof info;
  info.pcwszFilePath = path.c_str();
  // With the open handle given, the check reads the file the caller holds instead of opening the
  // path anew.
  info.hFile = file;
  TrustState trust;
  trust.data.cbStruct = sizeof trust.data;
  trust.data.dwUIChoice = WTD_UI_NONE;
  // Revocation lists are not fetched: the launcher asks no server but the
  // one it downloaded from, and the chain's own trust decides.
  trust.data.fdwRevocationChecks = WTD_REVOKE_NONE;
  trust.data.dwUnionChoice = WTD_CHOICE_FILE;
  trust.data.pFile = &info;
  trust.data.dwStateAction = WTD_STATEACTION_VERIFY;
  trust.data.dwProvFlags = WTD_SAFER_FLAG;
  const LONG verdict = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &trust.action, &trust.data);
  if (verdict != ERROR_SUCCESS) {
    return Error(std::string(kMsgBootstrapperUnsigned) + " (" +
                 platform::win::systemMessage(static_cast<unsigned long>(verdict)) + ")");
  }
  CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(trust.data.hWVTStateData);
  if (auto chain = trustedChain(provider); !chain) return chain;
  const std::wstring name = provider ? signerName(provider) : std::wstring();
  // The whole name must match, case included; a certificate with a good chain but another name is
  // refused.
  if (name != platform::win::toWide(signer)) {
    return Error(std::string(kMsgBootstrapperUnsigned) + " (" + platform::win::toUtf8(name) + ")");
  }
  return okStatus();
}

bool askToInstallRuntime() {
  const int answer = ::MessageBoxW(
      nullptr,
      L"Orvanel Launcher memerlukan Microsoft Edge WebView2 Runtime, yang belum terpasang atau terlalu lama.\n\n"
      L"Unduh dan pasang sekarang dari Microsoft?",
      L"Orvanel Launcher", MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND);
  // Any result but Yes counts as a refusal, also the 0 of a box that could not be shown.
  return answer == IDYES;
}

Status ensureRuntime(const Loader& loader, const BootstrapOptions& options) {
  if (loader.runtimeUsable()) return okStatus();
  // Without an ask callback nothing is downloaded, as if the player had declined.
  if (!options.ask || !options.ask()) return Error(kMsgRuntimeDeclined);
  TempFolder folder;
  if (!folder.ok()) return platform::win::lastError("CreateDirectoryW", "TEMP");
  const std::wstring path = folder.file();
  {
    // The handle lives in this inner block, so it is closed before TempFolder's destructor deletes
    // the file, on the early returns as well.
    auto held = download(options, path);
    if (!held) return Error("Runtime WebView2 tidak dapat diunduh: " + held.error().message);
    // Checked and run while this handle lets nobody change the file.
    if (auto signature = checkSignature(held->get(), path, options.signer); !signature) return signature;
    if (auto ran = run(path); !ran) return ran;
  }
  if (!loader.runtimeUsable()) return Error(kMsgRuntimeStillMissing);
  return okStatus();
}

}  // namespace ovk::winshell
