// The few COM pieces the shell needs, without WRL or WIL: an owning interface
// pointer, and a handler object of our own for each WebView2 callback
// interface (one Invoke method), reference counted as COM wants.
#pragma once
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "shell/windows/webview2.h"

namespace ovk::winshell {

// Holds one reference to an interface and gives it up when dropped.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already holds.
  static ComRef adopt(T* p) {
    ComRef r;
    r.p_ = p;
    return r;
  }
  ComRef(const ComRef& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComRef& operator=(ComRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComRef() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an out-parameter: drops what it held and hands out the slot.
  T** put() {
    reset();
    return &p_;
  }
  // The same object through another of its interfaces; empty when it has none.
  template <typename U>
  ComRef<U> as(const IID& iid) const {
    ComRef<U> out;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
    return out;
  }

 private:
  T* p_ = nullptr;
};

// IUnknown for an object of ours that implements Iface: it answers to
// IUnknown and to the interface ids given (Iface's own and those of the
// interfaces it extends), is reference counted, and deletes itself with the
// last Release.
template <typename Iface>
class ComObject : public Iface {
 public:
  explicit ComObject(std::vector<IID> iids) : iids_(std::move(iids)) {}
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    const bool known = IsEqualIID(riid, IID_IUnknown) ||
                       std::any_of(iids_.begin(), iids_.end(), [&](const IID& id) { return IsEqualIID(riid, id); });
    if (!known) return E_NOINTERFACE;
    *out = static_cast<Iface*>(this);
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) std::unique_ptr<ComObject> last(this);
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<IID> iids_;
};

// A handler whose Invoke calls a function of ours.
template <typename Iface, const IID& Id, typename... A>
class Handler final : public ComObject<Iface> {
 public:
  explicit Handler(std::function<HRESULT(A...)> fn) : ComObject<Iface>({Id}), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE Invoke(A... args) override { return fn_ ? fn_(args...) : S_OK; }

 private:
  std::function<HRESULT(A...)> fn_;
};

namespace detail {
template <typename Iface, const IID& Id, typename F, typename... A>
ComRef<Iface> handlerFor(HRESULT (STDMETHODCALLTYPE Iface::*)(A...), F&& fn) {
  auto h = std::make_unique<Handler<Iface, Id, A...>>(std::function<HRESULT(A...)>(std::forward<F>(fn)));
  return ComRef<Iface>::adopt(h.release());
}
}  // namespace detail

// handler<ICoreWebView2XEventHandler, IID_ICoreWebView2XEventHandler>(lambda):
// the lambda takes Invoke's arguments and returns its HRESULT.
template <typename Iface, const IID& Id, typename F>
ComRef<Iface> handler(F&& fn) {
  return detail::handlerFor<Iface, Id>(&Iface::Invoke, std::forward<F>(fn));
}

// A string the callee allocated with CoTaskMemAlloc, freed when dropped.
class CoString {
 public:
  CoString() = default;
  CoString(const CoString&) = delete;
  CoString& operator=(const CoString&) = delete;
  ~CoString() { ::CoTaskMemFree(p_); }
  LPWSTR* put() {
    ::CoTaskMemFree(p_);
    p_ = nullptr;
    return &p_;
  }
  std::wstring_view view() const { return p_ ? std::wstring_view(p_) : std::wstring_view(); }
  bool empty() const { return !p_ || !*p_; }

 private:
  LPWSTR p_ = nullptr;
};

// A copy of text the caller frees with CoTaskMemFree (WebView2's out strings).
inline HRESULT coTaskString(std::wstring_view text, LPWSTR* out) {
  if (!out) return E_POINTER;
  auto* p = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!p) return E_OUTOFMEMORY;
  std::copy(text.begin(), text.end(), p);
  p[text.size()] = L'\0';
  *out = p;
  return S_OK;
}

}  // namespace ovk::winshell
