/*
 * Finds the WebView2 loader DLL beside the running executable, resolves three of its exports and
 * forwards calls to them. Loader::load() is the way to a working Loader: it hands one out only
 * when the module and the three functions are there, so the other methods call the pointers
 * without checking them. The version methods decide whether an installed runtime will do, and
 * createEnvironment() then starts the web view's environment with the options built here.
 */
#include "shell/windows/loader.h"

#include <string>

#include "platform/windows/win32.h"

namespace ovk::winshell {

namespace {

// A result as long as the buffer means the path was cut, so the buffer doubles: a path of 300
// characters fills the first 260, then fits in 520 and is trimmed to 300.
std::wstring programFolder() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return {};
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  auto cut = self.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : self.substr(0, cut);
}

template <typename Fn>
Fn exported(HMODULE m, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m, name)));
}

// ICoreWebView2EnvironmentOptions of our own: the target version, and every
// other option as the runtime's default.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  EnvironmentOptions() : ComObject({IID_ICoreWebView2EnvironmentOptions}) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return coTaskString(L"", value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return coTaskString(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return coTaskString(kTargetRuntimeVersion, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }
};

}  // namespace

Result<Loader> Loader::load() {
  const std::wstring path = programFolder() + L"\\" + kLoaderName;
  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs a full path, hence the folder put in front of the name.
  HMODULE m = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!m) return platform::win::lastError("LoadLibraryExW", platform::win::toUtf8(path));
  Loader l;
  l.module_ = m;
  l.create_ = exported<CreateFn>(m, "CreateCoreWebView2EnvironmentWithOptions");
  l.version_ = exported<VersionFn>(m, "GetAvailableCoreWebView2BrowserVersionString");
  l.compare_ = exported<CompareFn>(m, "CompareBrowserVersions");
  // module_ is already set, so returning here unloads the DLL through the destructor.
  if (!l.create_ || !l.version_ || !l.compare_) {
    return Error(platform::win::toUtf8(path) + ": not the WebView2 loader this program needs");
  }
  return l;
}

// The source keeps its function pointers but gives up the module, so one object frees it; the
// source must not be called afterwards.
Loader::Loader(Loader&& o) noexcept
    : module_(std::exchange(o.module_, nullptr)), create_(o.create_), version_(o.version_), compare_(o.compare_) {}

Loader::~Loader() {
  if (module_) ::FreeLibrary(module_);
}

std::optional<std::wstring> Loader::installedVersion() const {
  CoString v;
  if (FAILED(version_(nullptr, v.put())) || v.empty()) return std::nullopt;
  return std::wstring(v.view());
}

bool Loader::runtimeUsable() const {
  auto v = installedVersion();
  if (!v) return false;
  int order = 0;
  return SUCCEEDED(compare_(v->c_str(), kTargetRuntimeVersion, &order)) && order >= 0;
}

HRESULT Loader::createEnvironment(PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const {
  return create_(nullptr, userDataFolder, options, done);
}

ComRef<ICoreWebView2EnvironmentOptions> environmentOptions() {
  return ComRef<ICoreWebView2EnvironmentOptions>::adopt(std::make_unique<EnvironmentOptions>().release());
}

}  // namespace ovk::winshell
