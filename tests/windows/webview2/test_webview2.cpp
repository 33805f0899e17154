// A WebView2Loader.dll of the tests' own: the loader's exports, and an
// environment, controller and view that play the runtime's part for the
// launcher's shell. Its classes derive from the SDK header's interfaces
// (stubs.h, generated from WebView2.h), so the compiler keeps the header's
// method order and signatures. It records what the shell does (navigations,
// the origin filter, injected scripts, settings, controller properties,
// messages posted to the page) and lets a test act as the page and the
// runtime through a named pipe (OVK_TEST_WEBVIEW2_PIPE): web messages from
// the page, resource requests, navigations and new windows, each answered
// with what the shell did. One request per connection, one JSON line each way.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/windows/win32.h"
#include "shell/windows/com.h"
#include "stubs.h"

namespace ovk::testwv {

using winshell::ComObject;
using winshell::ComRef;
using winshell::CoString;
using winshell::coTaskString;
using json = nlohmann::json;

namespace {

// JSON text is UTF-8 while the COM interfaces take UTF-16, so each string that crosses between the
// two goes through this pair.
std::string utf8(std::wstring_view w) { return platform::win::toUtf8(w); }
std::wstring wide(std::string_view s) { return platform::win::toWide(s); }

// What the shell did, for the test to read.
struct Record {
  // Guards log: the shell's calls write it while pipe threads read it, so both sides take this
  // lock.
  std::mutex mu;
  // Notified after each write, which lets waitPosted sleep until something new is recorded instead
  // of polling.
  std::condition_variable changed;
  // Each section exists from the start, so a test that reads the state early sees empty sections,
  // not absent ones. The kind of a section matters: add() needs an array and set() an object, and
  // the JSON library throws if they are mixed up.
  json log = {{"navigations", json::array()}, {"filters", json::array()}, {"scripts", json::array()},
              {"settings", json::object()},   {"posted", json::array()},  {"controller", json::object()},
              {"environment", json::object()}};
  // Keeps only the latest value for a key; a second call with the same key replaces the first.
  void set(const std::string& section, const std::string& key, json value) {
    std::lock_guard lock(mu);
    log[section][key] = std::move(value);
    changed.notify_all();
  }
  // Appends, so order and duplicates are kept: two navigations to the same address give two
  // entries.
  void add(const std::string& section, json value) {
    std::lock_guard lock(mu);
    log[section].push_back(std::move(value));
    changed.notify_all();
  }
};
// A function-local static is built on first use, and C++ makes that safe even when two threads
// arrive together.
Record& record() {
  static Record r;
  return r;
}

template <typename T, typename... A>
ComRef<T> make(A&&... a) {
  // The object's initial reference moves into the ComRef without an extra AddRef. The unique_ptr
  // only holds the object between construction and hand-over.
  return ComRef<T>::adopt(std::make_unique<T>(std::forward<A>(a)...).release());
}

// Event handlers registered through add_X (the stubs pass the event's name
// X), called in order.
class Handlers {
 public:
  // The list keeps a reference of its own, so the caller may release the handler right after
  // registering it. Tokens start at 1 and are not reused, so 0 never names a registration.
  HRESULT add(std::string event, IUnknown* h, EventRegistrationToken* token) {
    if (!h || !token) return E_POINTER;
    h->AddRef();
    token->value = ++next_;
    list_.push_back({std::move(event), token->value, ComRef<IUnknown>::adopt(h)});
    return S_OK;
  }
  // Event and token must both match. An unknown token removes nothing and still gives S_OK.
  HRESULT remove(std::string_view event, EventRegistrationToken token) {
    std::erase_if(list_, [&](const Entry& e) { return e.event == event && e.token == token.value; });
    return S_OK;
  }
  // H is the event's handler interface, the one add_X took.
  template <typename H, typename... A>
  void invoke(std::string_view event, A... a) {
    // A handler may add or remove registrations while it runs, which would invalidate an iteration
    // over list_ itself. The copy also holds references, so a handler removed during the event
    // stays alive, and is still called this round if its turn has not come.
    auto copy = list_;
    for (auto& e : copy) {
      // There is no QueryInterface here: the cast is right only because H is the interface that
      // was registered under this event's name. A wrong pairing of name and H would call through
      // the wrong method table.
      if (e.event == event) static_cast<H*>(e.handler.get())->Invoke(a...);
    }
  }
  bool any(std::string_view event) const {
    return std::any_of(list_.begin(), list_.end(), [&](const Entry& e) { return e.event == event; });
  }

 private:
  struct Entry {
    std::string event;
    long long token;
    ComRef<IUnknown> handler;
  };
  // One counter serves all events of this object, so tokens are unique across event names too.
  long long next_ = 0;
  std::vector<Entry> list_;
};

// The UI thread's own message window: completions arrive asynchronously, as
// the runtime's do, and the pipe's requests run there.
class UiThread {
 public:
  // The thread that calls this first owns the window, and tasks run only while that thread pumps
  // messages. Later calls do nothing.
  void start() {
    if (window_) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_APP + 7) {
        // The message's lParam carries a heap-allocated task. Taking it into a unique_ptr first
        // frees it once it has run.
        std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(l));
        (*task)();
        return 0;
      }
      return ::DefWindowProcW(h, m, w, l);
    };
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OvkTestWebView2Ui";
    ::RegisterClassW(&wc);
    // A message-only window is never visible and gets no broadcasts, so it serves purely as a
    // queue bound to this thread.
    window_ = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }
  void post(std::function<void()> task) {
    auto p = std::make_unique<std::function<void()>>(std::move(task));
    // Ownership passes to the window procedure only if the message was queued. On failure p keeps
    // the task and deletes it, and the task never runs.
    if (::PostMessageW(window_, WM_APP + 7, 0, reinterpret_cast<LPARAM>(p.get()))) p.release();
  }
  // From another thread: runs fn on the UI thread and returns its answer.
  json ask(std::function<json()> fn) {
    // Shared between the waiting thread and the task, because ask() may time out and return before
    // the task runs. The late task then still writes into live memory.
    struct Slot {
      std::mutex mu;
      std::condition_variable cv;
      std::optional<json> value;
    };
    // Must not be called on the UI thread: the wait would block the message loop that has to run
    // the task, and end in the timeout.
    auto slot = std::make_shared<Slot>();
    post([slot, fn] {
      // fn runs before the lock is taken. If it held the lock, the waiter could not wake up and
      // report its timeout until fn had finished.
      json v = fn();
      std::lock_guard lock(slot->mu);
      slot->value = std::move(v);
      slot->cv.notify_all();
    });
    std::unique_lock lock(slot->mu);
    // The predicate is checked before sleeping, so an answer that arrived before the wait began is
    // not lost.
    if (!slot->cv.wait_for(lock, std::chrono::seconds(60), [&] { return slot->value.has_value(); })) {
      return json{{"error", "the window's thread did not answer"}};
    }
    return std::move(*slot->value);
  }

 private:
  HWND window_ = nullptr;
};
UiThread& ui() {
  static UiThread u;
  return u;
}

class Settings final : public ComObject<Stub_ICoreWebView2Settings9> {
 public:
  // Settings9 inherits from the whole chain of earlier settings interfaces, so this one object can
  // stand for each IID in the list.
  Settings()
      : ComObject({IID_ICoreWebView2Settings, IID_ICoreWebView2Settings2, IID_ICoreWebView2Settings3,
                   IID_ICoreWebView2Settings4, IID_ICoreWebView2Settings5, IID_ICoreWebView2Settings6,
                   IID_ICoreWebView2Settings7, IID_ICoreWebView2Settings8, IID_ICoreWebView2Settings9}) {}
  // Written twice: to values_ so that getBool returns it, and to the record as a JSON true or
  // false so that the test can read it.
  HRESULT putBool(const char* name, BOOL v) override {
    values_[name] = v;
    record().set("settings", name, v != FALSE);
    return S_OK;
  }
  // A setting the shell has not written reads as TRUE.
  HRESULT getBool(const char* name, BOOL* v) override {
    if (!v) return E_POINTER;
    *v = values_.count(name) ? values_[name] : TRUE;
    return S_OK;
  }

 private:
  std::map<std::string, BOOL> values_;
};

// Adds no behaviour of its own; it gives get_Headers a real object to return.
class Headers final : public ComObject<Stub_ICoreWebView2HttpRequestHeaders> {
 public:
  Headers() : ComObject({IID_ICoreWebView2HttpRequestHeaders}) {}
};

// A stub object whose text and BOOL properties are kept by name (the stubs
// route get_X(LPWSTR*), get_X(BOOL*) and put_X(BOOL) here): as the test
// starts them, and as the shell leaves them. A property the test did not
// give is not implemented.
template <typename Stub>
class Properties : public ComObject<Stub> {
 public:
  using Texts = std::map<std::string, std::wstring, std::less<>>;
  using Bools = std::map<std::string, BOOL, std::less<>>;
  Properties(const IID& iid, Texts texts, Bools bools = {})
      : ComObject<Stub>({iid}), texts_(std::move(texts)), bools_(std::move(bools)) {}
  // The name is looked up as the stub passes it, so a text missing from the constructor's map
  // gives E_NOTIMPL.
  HRESULT getText(const char* name, LPWSTR* v) override {
    auto it = texts_.find(name);
    return it == texts_.end() ? E_NOTIMPL : coTaskString(it->second, v);
  }
  // Unlike the getters, this accepts a name the test did not give and creates it. That is how a
  // handler's put_Cancel or put_Handled lands here.
  HRESULT putBool(const char* name, BOOL v) override {
    bools_[name] = v;
    return S_OK;
  }
  HRESULT getBool(const char* name, BOOL* v) override {
    auto it = bools_.find(name);
    // The name is checked before the pointer, so an unknown property gives E_NOTIMPL even when v
    // is null.
    if (it == bools_.end()) return E_NOTIMPL;
    if (!v) return E_POINTER;
    *v = it->second;
    return S_OK;
  }
  // Read after an event to see what the handlers left behind. A name that is not there counts as
  // false.
  bool is(std::string_view name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second != FALSE;
  }

 private:
  Texts texts_;
  Bools bools_;
};
using MessageArgs = Properties<Stub_ICoreWebView2WebMessageReceivedEventArgs>;
using NavigationArgs = Properties<Stub_ICoreWebView2NavigationStartingEventArgs>;
using NewWindowArgs = Properties<Stub_ICoreWebView2NewWindowRequestedEventArgs>;

class ResourceRequest final : public Properties<Stub_ICoreWebView2WebResourceRequest> {
 public:
  ResourceRequest(std::wstring uri, std::wstring method)
      : Properties(IID_ICoreWebView2WebResourceRequest, {{"Uri", std::move(uri)}, {"Method", std::move(method)}}) {}
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    // Each call makes a new, independent object, and its first reference belongs to the caller.
    if (!headers) return E_POINTER;
    *headers = std::make_unique<Headers>().release();
    return S_OK;
  }
};

class ResourceResponse final : public ComObject<Stub_ICoreWebView2WebResourceResponse> {
 public:
  ResourceResponse(IStream* body, int status, std::wstring reason, std::wstring headers)
      : ComObject({IID_ICoreWebView2WebResourceResponse}),
        status_(status),
        reason_(std::move(reason)),
        headers_(std::move(headers)) {
    // A response without a body is allowed; describe() then reports size 0.
    if (body) {
      body->AddRef();
      body_ = ComRef<IStream>::adopt(body);
    }
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    *status = status_;
    return S_OK;
  }
  // Turns the response into the JSON answer for the test. It reads the body stream through to its
  // end, so it moves the stream's position.
  json describe() const {
    json out = {{"status", status_}, {"reason", utf8(reason_)}, {"headers", utf8(headers_)}};
    std::string bytes;
    if (body_) {
      LARGE_INTEGER zero{};
      // Whoever filled the stream may have left its position at the end, and reading from there
      // would find no bytes. Rewinding also lets describe() be called again.
      body_->Seek(zero, STREAM_SEEK_SET, nullptr);
      char buf[65536];
      ULONG n = 0;
      while (SUCCEEDED(body_->Read(buf, sizeof buf, &n)) && n > 0) bytes.append(buf, n);
    }
    // FNV-1a 64 of the body: the test compares it with the asset's bytes.
    unsigned long long h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    out["size"] = bytes.size();
    // Sent as text because many JSON readers hold numbers as doubles, which are exact only up to
    // 2^53 and would round a 64-bit value.
    out["fnv1a64"] = std::to_string(h);
    return out;
  }

 private:
  int status_;
  std::wstring reason_, headers_;
  ComRef<IStream> body_;
};

class ResourceArgs final : public ComObject<Stub_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceArgs(ComRef<ResourceRequest> request)
      : ComObject({IID_ICoreWebView2WebResourceRequestedEventArgs}), request_(std::move(request)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    // An out parameter hands the caller a reference to release, so one is added first; request_
    // keeps its own.
    request_->AddRef();
    *request = request_.get();
    return S_OK;
  }
  // A later response replaces an earlier one, whose reference is dropped.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response->AddRef();
    response_ = ComRef<ICoreWebView2WebResourceResponse>::adopt(response);
    return S_OK;
  }
  // The same context is reported for each request, whatever its address.
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
  }
  // A borrowed pointer, valid while these arguments live. It stays null until a handler sets a
  // response.
  ICoreWebView2WebResourceResponse* response() const { return response_.get(); }

 private:
  ComRef<ResourceRequest> request_;
  ComRef<ICoreWebView2WebResourceResponse> response_;
};

// Has two sides. The interface methods are called by the shell and mostly just record; webMessage,
// resourceRequest, navigate and newWindow are called for the pipe and raise events to the handlers
// the shell registered.
class View final : public ComObject<Stub_ICoreWebView2> {
 public:
  explicit View(ComRef<Settings> settings) : ComObject({IID_ICoreWebView2}), settings_(std::move(settings)) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    settings_->AddRef();
    *settings = settings_.get();
    return S_OK;
  }
  // Only records the address: nothing is loaded and NavigationStarting is not raised. A test
  // raises that event itself through navigate().
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    record().add("navigations", utf8(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    record().add("scripts", utf8(script));
    if (done) {
      done->AddRef();
      auto handler = ComRef<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::adopt(done);
      // Posted rather than called here, so the shell sees its completion after this method has
      // returned. The lambda's copy of the ComRef keeps the handler alive until then. Each script
      // gets the same id, and no script is run.
      ui().post([handler] { handler->Invoke(S_OK, L"script-1"); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    // Recording also wakes a waitPosted request that is waiting for this text.
    record().add("posted", utf8(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    // The filter is noted but not applied: resourceRequest() raises its event for any address,
    // matching or not.
    record().add("filters", {{"uri", utf8(uri)}, {"context", static_cast<int>(context)}});
    return S_OK;
  }
  HRESULT addHandler(const char* event, IUnknown* h, EventRegistrationToken* t) override {
    return handlers_.add(event, h, t);
  }
  HRESULT removeHandler(const char* event, EventRegistrationToken t) override { return handlers_.remove(event, t); }

  // The test as the page and the runtime.
  json webMessage(const std::string& source, const std::string& message) {
    raise<ICoreWebView2WebMessageReceivedEventHandler, MessageArgs>(
        "WebMessageReceived", IID_ICoreWebView2WebMessageReceivedEventArgs,
        MessageArgs::Texts{{"Source", wide(source)}, {"WebMessageAsJson", wide(message)}});
    // Tells only that a handler is registered, not what it did with the message. A reply, if one
    // comes, shows up under "posted".
    return {{"delivered", handlers_.any("WebMessageReceived")}};
  }
  json resourceRequest(const std::string& uri, const std::string& method) {
    auto args = raise<ICoreWebView2WebResourceRequestedEventHandler, ResourceArgs>(
        "WebResourceRequested", make<ResourceRequest>(wide(uri), wide(method)));
    // The answer is read as soon as the handlers return, so a response has to be set within Invoke
    // to count.
    if (!args->response()) return {{"answered", false}};
    // The cast relies on the response coming from Environment::CreateWebResourceResponse, which
    // makes ResourceResponse objects. Another implementation of the interface must not be passed
    // to put_Response.
    json out = static_cast<ResourceResponse*>(args->response())->describe();
    out["answered"] = true;
    return out;
  }
  json navigate(const std::string& uri, bool user) {
    // Cancel starts as FALSE, so a true "cancelled" can only come from a handler. The view goes
    // nowhere in either case.
    auto args = raise<ICoreWebView2NavigationStartingEventHandler, NavigationArgs>(
        "NavigationStarting", IID_ICoreWebView2NavigationStartingEventArgs, NavigationArgs::Texts{{"Uri", wide(uri)}},
        NavigationArgs::Bools{{"IsUserInitiated", user ? TRUE : FALSE}, {"Cancel", FALSE}});
    return {{"cancelled", args->is("Cancel")}};
  }
  json newWindow(const std::string& uri) {
    // Every new window the page asks for comes from a click.
    auto args = raise<ICoreWebView2NewWindowRequestedEventHandler, NewWindowArgs>(
        "NewWindowRequested", IID_ICoreWebView2NewWindowRequestedEventArgs, NewWindowArgs::Texts{{"Uri", wide(uri)}},
        NewWindowArgs::Bools{{"IsUserInitiated", TRUE}, {"Handled", FALSE}});
    return {{"handled", args->is("Handled")}};
  }

 private:
  // The event X's handlers get this view and fresh arguments, as from the
  // runtime; the arguments then tell what the handlers did.
  template <typename H, typename Args, typename... A>
  ComRef<Args> raise(std::string_view event, A&&... a) {
    // The local reference keeps the arguments alive through all handlers and is then returned, so
    // the caller can inspect them.
    auto args = make<Args>(std::forward<A>(a)...);
    // invoke deduces its parameter types, so the view is cast to the interface that handlers
    // expect as the sender.
    handlers_.invoke<H>(event, static_cast<ICoreWebView2*>(this), args.get());
    return args;
  }

  ComRef<Settings> settings_;
  Handlers handlers_;
};

class Controller final : public ComObject<Stub_ICoreWebView2Controller4> {
 public:
  Controller(HWND parent, ComRef<View> view)
      : ComObject({IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2, IID_ICoreWebView2Controller3,
                   IID_ICoreWebView2Controller4}),
        view_(std::move(view)) {
    // The window handle is stored as a number, which a test can compare with the handle of a
    // window it found itself.
    record().set("controller", "parentIsWindowOf", reinterpret_cast<std::uintptr_t>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (!view_) return E_FAIL;
    view_->AddRef();
    *view = view_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT b) override {
    // The order is left, top, right, bottom: edges, not a width and height.
    record().set("controller", "bounds", {b.left, b.top, b.right, b.bottom});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR c) override {
    // The order is alpha, red, green, blue.
    record().set("controller", "background", {c.A, c.R, c.G, c.B});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
    record().set("controller", "allowExternalDrop", allow != FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Only notes the call; the view remains usable. The key is absent from the record until Close
    // is called.
    record().set("controller", "closed", true);
    return S_OK;
  }
  View* view() const { return view_.get(); }

 private:
  ComRef<View> view_;
};

// Holds the controller created last; a new one replaces it. It is set and read only in tasks on
// the UI thread, so it needs no lock.
ComRef<Controller>& theController() {
  static ComRef<Controller> c;
  return c;
}

class Environment final : public ComObject<Stub_ICoreWebView2Environment> {
 public:
  Environment() : ComObject({IID_ICoreWebView2Environment}) {}
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    if (!done) return E_POINTER;
    done->AddRef();
    auto handler = ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::adopt(done);
    // The controller is built in a posted task, so the shell gets it after
    // CreateCoreWebView2Controller has returned.
    ui().post([handler, parent] {
      auto controller = make<Controller>(parent, make<View>(make<Settings>()));
      // Stored before the handler runs, so pipe requests can reach the view. This reference also
      // keeps the controller alive if the shell lets go of its own.
      theController() = controller;
      handler->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    // Reason and headers may be null and become empty strings below, since a std::wstring must not
    // be built from a null pointer.
    if (!response) return E_POINTER;
    *response =
        std::make_unique<ResourceResponse>(content, status, reason ? reason : L"", headers ? headers : L"").release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return coTaskString(L"131.0.2903.40", version);
  }
};

// The control pipe: one JSON request per connection, answered on the UI thread.
json handle(const json& request) {
  const std::string op = request.value("op", "");
  // Answered on the pipe's thread, not the UI thread, so the state can be read even while the
  // shell is busy. The log is copied under the lock.
  if (op == "state") {
    std::lock_guard lock(record().mu);
    return record().log;
  }
  // Also stays on the pipe's thread: waiting on the UI thread would hold up the very work that
  // posts the message.
  if (op == "waitPosted") {
    // Until a posted message contains the text (the host answers on its own time).
    const std::string text = request.value("contains", "");
    std::unique_lock lock(record().mu);
    // Messages posted before the request count as well, because the predicate looks through the
    // whole list first. An empty text matches any message, and "seen" is false if 120 seconds pass
    // without a match.
    const bool seen = record().changed.wait_for(lock, std::chrono::seconds(120), [&] {
      for (const auto& p : record().log["posted"]) {
        if (p.get<std::string>().find(text) != std::string::npos) return true;
      }
      return false;
    });
    return {{"seen", seen}};
  }
  // The request is captured by value because the task can outlive this call when ask() times out.
  return ui().ask([request, op]() -> json {
    auto& c = theController();
    // The pipe opens before the shell has its controller, so an early request gets this error and
    // can be retried.
    if (!c || !c->view()) return {{"error", "no view yet"}};
    View* v = c->view();
    if (op == "message") return v->webMessage(request.value("source", ""), request.value("json", ""));
    if (op == "request") return v->resourceRequest(request.value("uri", ""), request.value("method", "GET"));
    if (op == "navigate") return v->navigate(request.value("uri", ""), request.value("user", true));
    if (op == "newWindow") return v->newWindow(request.value("uri", ""));
    return {{"error", "unknown op " + op}};
  });
}

// Accepts connections one after another, with a new pipe instance for each. If an instance cannot
// be created, the loop ends and no further requests are taken.
void servePipe(std::wstring name) {
  for (;;) {
    HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     PIPE_UNLIMITED_INSTANCES, 1 << 20, 1 << 20, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return;
    // Owned before the connect, so the continue below closes the handle.
    platform::win::UniqueHandle own(pipe);
    // A client may connect between the pipe's creation and this call. ConnectNamedPipe then
    // returns FALSE with ERROR_PIPE_CONNECTED, which means the connection is already there.
    if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) continue;
    // Each connection has its own thread, so a long waitPosted does not keep other requests from
    // being served.
    std::thread([own = std::move(own)]() mutable {
      // A byte pipe has no message boundaries, so the newline marks the end of the request.
      // Reading also stops when the client closes its end.
      std::string line;
      char c;
      DWORD n = 0;
      while (::ReadFile(own.get(), &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
      // With exceptions turned off, malformed text gives a discarded value, which is answered as
      // "bad request".
      auto request = json::parse(line, nullptr, false);
      json answer = request.is_discarded() ? json{{"error", "bad request"}} : handle(request);
      // Indent -1 keeps the answer on one line, and newlines inside strings are escaped, so the
      // final newline is the only one. Invalid UTF-8 is replaced instead of throwing.
      std::string out = answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
      // The flush after the write waits until the client has read everything; closing the pipe
      // earlier would discard unread bytes.
      DWORD written = 0;
      ::WriteFile(own.get(), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
      ::FlushFileBuffers(own.get());
    }).detach();
  }
}

void startControl() {
  static std::once_flag once;
  // The shell may create several environments, but the pipe is served once. The variable is read
  // at the first call only, so setting it later has no effect.
  std::call_once(once, [] {
    wchar_t name[256] = {};
    if (::GetEnvironmentVariableW(L"OVK_TEST_WEBVIEW2_PIPE", name, 256) == 0) return;
    std::thread(servePipe, std::wstring(name)).detach();
  });
}

}  // namespace
}  // namespace ovk::testwv

using namespace ovk::testwv;

extern "C" {

// The shell's way in. The calling thread becomes the UI thread and must pump messages, or the
// completion never arrives. From here the chain is environment, then controller, then view, with
// the first two handed over by posted completions.
__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserFolder, PCWSTR userDataFolder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  if (!done) return E_POINTER;
  // The window has to exist before the pipe opens, because requests are posted to it.
  ui().start();
  startControl();
  auto& r = record();
  // A null folder is recorded as an empty string, so the test always finds both keys.
  r.set("environment", "userDataFolder", userDataFolder ? utf8(userDataFolder) : "");
  r.set("environment", "browserFolder", browserFolder ? utf8(browserFolder) : "");
  // Without options there is no "targetVersion" key at all.
  if (options) {
    CoString target;
    options->get_TargetCompatibleBrowserVersion(target.put());
    r.set("environment", "targetVersion", utf8(target.view()));
  }
  // The handler is called after this function returns, so it needs a reference of its own until
  // then.
  done->AddRef();
  auto handler = ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(done);
  ui().post([handler] {
    auto environment = make<Environment>();
    // The local reference ends with this task; the environment lives on only if the handler added
    // one.
    handler->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

// Takes the same path with nothing specified, so both folders are recorded as empty.
__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2Environment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  return CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, done);
}

// The folder is ignored, and the version is the same text that Environment reports. Change the two
// together.
__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  return coTaskString(L"131.0.2903.40", version);
}

// Writes -1, 0 or 1. "131.0.2903.40" against "131.0.2903.5" gives 1, since 40 is greater than 5,
// where a text comparison would put "40" first.
__declspec(dllexport) HRESULT STDAPICALLTYPE CompareBrowserVersions(PCWSTR a, PCWSTR b, int* result) {
  if (!a || !b || !result) return E_POINTER;
  // Dotted numbers, compared part by part.
  auto parts = [](PCWSTR s) {
    std::vector<long> out;
    long v = 0;
    for (; *s; ++s) {
      if (*s == L'.') {
        out.push_back(v);
        v = 0;
      } else {
        // Builds the number digit by digit: "2903" goes through 2, 29, 290 and 2903.
        v = v * 10 + (*s - L'0');
      }
    }
    // The last part has no dot after it, so it is added here.
    out.push_back(v);
    return out;
  };
  // Vectors compare by the first differing part, and if one is a prefix of the other the shorter
  // is less: "131.0" comes before "131.0.0".
  auto pa = parts(a), pb = parts(b);
  *result = pa < pb ? -1 : (pb < pa ? 1 : 0);
  return S_OK;
}

}  // extern "C"
