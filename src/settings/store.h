// The launcher's persistent settings: one JSON object in one file, read once,
// rewritten whole on every change, never lost or silently overwritten.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "common/json_decode.h"
#include "common/result.h"
#include "settings/keys.h"

namespace ovk::settings {

inline constexpr std::uint64_t kMaxSettingsBytes = 4194304;
inline constexpr std::string_view kUTF8BOM = "\xEF\xBB\xBF";

inline constexpr std::string_view kMsgNotRegular = "File pengaturan bukan file biasa atau melebihi 4 MiB.";
inline constexpr std::string_view kMsgCorrupt = "Pengaturan rusak; file dipertahankan: %w";
inline constexpr std::string_view kMsgNull = "Pengaturan harus objek JSON; file dipertahankan.";
inline constexpr std::string_view kMsgTooLarge = "Pengaturan melebihi batas 4 MiB.";
inline constexpr std::string_view kMsgConflict = "Pengaturan diubah aplikasi lain. Tutup launcher lain dan buka ulang.";
inline constexpr std::string_view kMsgBackup = "Gagal membuat cadangan pengaturan: %w";

// The settings as every service sees them: two operations over the keys of
// keys.h, so a service never holds the file; tests give it their own.
class SettingsView {
 public:
  virtual ~SettingsView() = default;

  // The key's stored JSON text, if the key exists.
  virtual std::optional<std::string> GetRaw(std::string_view key) const = 0;
  // Persists the whole settings object with the key replaced or added.
  virtual Status SetJSON(std::string_view key, const nlohmann::json& value) = 0;

  // Decodes the key into dest (which holds the caller's default). True when
  // the key exists and decoding succeeded; JSON null succeeds and leaves dest.
  template <typename T, typename F>
  bool Get(const Key<T, F>& key, T& dest) const {
    auto raw = GetRaw(key.name);
    return raw && decodeJSON(*raw, dest);
  }
  // The key's value, or its fallback when it is missing or unreadable.
  template <typename T, typename F>
  T Value(const Key<T, F>& key) const {
    T v = fallbackOf(key);
    if (!Get(key, v)) v = fallbackOf(key);
    return v;
  }
  template <typename T, typename F>
  Status Set(const Key<T, F>& key, const std::type_identity_t<T>& value) {
    return SetJSON(key.name, nlohmann::json(value));
  }

 private:
  template <typename T, typename F>
  static T fallbackOf(const Key<T, F>& key) {
    if constexpr (std::is_same_v<F, Empty>) {
      return T{};
    } else {
      return T(key.fallback);
    }
  }
};

class Store final : public SettingsView {
 public:
  std::optional<std::string> GetRaw(std::string_view key) const override;
  Status SetJSON(std::string_view key, const nlohmann::json& value) override;

  const std::string& file() const { return file_; }

 private:
  friend Result<std::shared_ptr<Store>> NewStore(std::string_view path);

  mutable std::shared_mutex mu_;
  std::string file_;
  std::map<std::string, std::string> data_;  // key -> compact JSON text
  std::string persisted_;
  bool hasFile_ = false;
};

Result<std::shared_ptr<Store>> NewStore(std::string_view path);

// Reads the settings file under the size and file-kind rules.
Result<std::string> storeRead(std::string_view path);
// Writes bytes to target through a temporary file and one replacing rename.
Status storeAtomicWrite(std::string_view target, std::string_view bytes);

// The file's bytes for a set of members (sorted by key, indented, escaped).
std::string storeEncode(const std::map<std::string, std::string>& data);
// Splits a JSON object's text into its members' compact texts.
Result<std::map<std::string, std::string>> storeDecode(std::string_view bytes);

}  // namespace ovk::settings
