// The base64 seam gives the same text on both systems: RFC 4648's vectors,
// every byte value, and no line breaks however long the input.
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ovk::platform {
namespace {

TEST(Base64, EncodesAsTheRfcSays) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(base64Encode(in), want) << in;
}

TEST(Base64, LongInputIsOneLine) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i % 256);
  const std::string text = base64Encode(bytes);
  EXPECT_EQ(text.size(), 4000u);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
}

}  // namespace
}  // namespace ovk::platform
