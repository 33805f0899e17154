// Absolute URLs as libcurl's URL parser reads them: the one reading every
// check and every request shares, so what is checked is what is fetched.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ovk::net {

class URL {
 public:
  enum class Part { Whole, Scheme, User, Password, Host, Port, PortOrDefault, Fragment };

  // Nothing when libcurl refuses the text as an absolute URL (any scheme).
  static std::optional<URL> parse(std::string_view text);
  // A reference (such as a redirect's Location) resolved against this URL.
  std::optional<URL> resolve(std::string_view reference) const;
  // Nothing when the URL has no such part (Port: none written).
  std::optional<std::string> part(Part which) const;

 private:
  struct Handle;
  explicit URL(std::shared_ptr<Handle> h) : h_(std::move(h)) {}
  std::shared_ptr<Handle> h_;
};

}  // namespace ovk::net
