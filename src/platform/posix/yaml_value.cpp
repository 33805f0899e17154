#include "platform/posix/yaml_value.h"

#include <yaml.h>

namespace ovk::platform::yaml {

namespace {

// The parser and the event it last gave, released however the walk ends.
class Events {
 public:
  explicit Events(std::string_view text) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (ok_) {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
  }
  ~Events() {
    drop();
    if (ok_) yaml_parser_delete(&parser_);
  }
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;

  // The next event; nothing at an error or the end of the stream.
  const yaml_event_t* next() {
    drop();
    if (!ok_ || yaml_parser_parse(&parser_, &event_) == 0) return nullptr;
    held_ = true;
    if (event_.type == YAML_STREAM_END_EVENT) return nullptr;
    return &event_;
  }

 private:
  void drop() {
    if (held_) yaml_event_delete(&event_);
    held_ = false;
  }

  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool ok_ = false;
  bool held_ = false;
};

bool opens(const yaml_event_t& e) { return e.type == YAML_MAPPING_START_EVENT || e.type == YAML_SEQUENCE_START_EVENT; }
bool closes(const yaml_event_t& e) { return e.type == YAML_MAPPING_END_EVENT || e.type == YAML_SEQUENCE_END_EVENT; }

std::string text(const yaml_event_t& e) {
  return std::string(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
}

// Passes over the value whose first event was just read.
bool skipValue(Events& events, const yaml_event_t& first) {
  if (!opens(first)) return true;
  for (int depth = 1; depth > 0;) {
    const yaml_event_t* e = events.next();
    if (!e) return false;
    if (opens(*e)) ++depth;
    if (closes(*e)) --depth;
  }
  return true;
}

}  // namespace

std::optional<std::string> scalarAt(std::string_view doc, const std::vector<std::string_view>& path) {
  Events events(doc);
  // Up to the first document's top node.
  const yaml_event_t* e = nullptr;
  while ((e = events.next()) && (e->type == YAML_STREAM_START_EVENT || e->type == YAML_DOCUMENT_START_EVENT)) {
  }
  for (std::string_view key : path) {
    if (!e || e->type != YAML_MAPPING_START_EVENT) return std::nullopt;
    // The mapping's keys in turn, each value passed over until the key.
    for (;;) {
      e = events.next();
      if (!e || e->type != YAML_SCALAR_EVENT) return std::nullopt;  // the end, or a key that is no scalar
      const bool wanted = text(*e) == key;
      e = events.next();
      if (!e) return std::nullopt;
      if (wanted) break;
      if (!skipValue(events, *e)) return std::nullopt;
    }
  }
  if (!e || e->type != YAML_SCALAR_EVENT) return std::nullopt;
  return text(*e);
}

}  // namespace ovk::platform::yaml
