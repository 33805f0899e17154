/*
 * Passes the page's window and clipboard calls to the shell context. Closing and minimizing answer
 * null at once, while a clipboard failure becomes the call's error.
 */
#include "common/json_decode.h"
#include "host/app.h"

namespace ovk::host {

Result<nlohmann::json> App::winClose(const Args&) {
  ctx_->quit();
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> App::winMinimize(const Args&) {
  ctx_->minimize();
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> App::clipboardRead(const Args&) {
  auto text = ctx_->clipboardRead();
  if (!text) return text.error();
  return nlohmann::json(std::move(*text));
}

Result<nlohmann::json> App::clipboardWrite(const Args& args) {
  std::string text;
  // Exactly one argument that decodes as a string, or the clipboard stays untouched.
  if (args.size() != 1 || !decodeJSON(args[0], text)) return Error("Teks tidak valid");
  if (auto s = ctx_->clipboardWrite(text); !s) return s.error();
  return nlohmann::json(nullptr);
}

}  // namespace ovk::host
