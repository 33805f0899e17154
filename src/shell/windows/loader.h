// Microsoft's WebView2Loader.dll, loaded at run time from the program's own
// folder (MinGW-w64 cannot link the SDK's static loader): the environment
// it creates, and the runtime version it finds installed.
#pragma once
#include <optional>
#include <string>

#include "common/result.h"
#include "shell/windows/com.h"

namespace ovk::winshell {

inline constexpr const wchar_t* kLoaderName = L"WebView2Loader.dll";
// The runtime this shell is built against: the SDK's own target version
// (CORE_WEBVIEW_TARGET_PRODUCT_VERSION of WebView2EnvironmentOptions.h,
// 1.0.2903.40). An older runtime lacks interfaces the shell uses.
inline constexpr const wchar_t* kTargetRuntimeVersion = L"131.0.2903.40";

class Loader {
 public:
  // The DLL beside the program: the application folder alone is searched for
  // it (System32 only for what it loads in turn), never the working folder
  // or PATH.
  static Result<Loader> load();

  Loader(Loader&& o) noexcept;
  Loader& operator=(Loader&&) = delete;
  Loader(const Loader&) = delete;
  ~Loader();

  // The installed runtime's version, or nothing when none is installed.
  std::optional<std::wstring> installedVersion() const;
  // Whether an installed runtime is at least the version the shell needs.
  bool runtimeUsable() const;
  HRESULT createEnvironment(PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const;

 private:
  using CreateFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  using VersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  using CompareFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, int*);

  Loader() = default;

  HMODULE module_ = nullptr;
  CreateFn create_ = nullptr;
  VersionFn version_ = nullptr;
  CompareFn compare_ = nullptr;
};

// The environment options the shell passes: the runtime version it needs,
// nothing else changed from the defaults.
ComRef<ICoreWebView2EnvironmentOptions> environmentOptions();

}  // namespace ovk::winshell
