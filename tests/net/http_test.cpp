/*
 * Checks how a response body is read up to a limit and how headers are looked up, without a
 * network. A scripted body hands out bytes in set pieces and then ends or fails, and its position
 * tells how much the reader really took. Header cases go straight to the lookup functions.
 */
#include "net/http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ovk::net {
namespace {

// A body that hands out at most `piece` bytes per read and then fails, the
// way a connection cut short does.
class PiecewiseBody final : public Body {
 public:
  PiecewiseBody(std::string data, std::size_t piece, bool failAtEnd)
      : data_(std::move(data)), piece_(piece), failAtEnd_(failAtEnd) {}
  // The end, clean or failed, shows only on the read after the last byte; zero means a clean end.
  Result<std::size_t> read(char* buf, std::size_t n) override {
    if (at_ == data_.size()) {
      if (failAtEnd_) return Error("GET \"https://example.test/\": connection reset");
      return std::size_t{0};
    }
    std::size_t k = std::min({n, piece_, data_.size() - at_});
    data_.copy(buf, k, at_);
    at_ += k;
    return k;
  }
  std::size_t consumed() const { return at_; }

 private:
  std::string data_;
  std::size_t piece_;
  bool failAtEnd_;
  std::size_t at_ = 0;
};

TEST(ReadBody, WholeBodyOrTheFirstLimitBytesAndNoMore) {
  std::string data(200000, 'x');
  data[199999] = 'y';
  PiecewiseBody whole(data, 7000, false);
  EXPECT_EQ(*readBody(whole, 1 << 20), data);

  PiecewiseBody longer(data, 7000, false);
  // Fourteen reads of 7000 give 98000 bytes; the next must ask for just 2001, or the body would
  // hand out 7000 and pass the limit.
  auto head = readBody(longer, 100001);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->size(), 100001u);
  EXPECT_EQ(longer.consumed(), 100001u);  // nothing past the limit is read

  PiecewiseBody broken(data, 7000, true);
  auto failed = readBody(broken, 1 << 20);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "GET \"https://example.test/\": connection reset");

  auto buffered = bufferedResponse(200, "{}");
  EXPECT_EQ(buffered.status, 200);
  EXPECT_EQ(*readBody(*buffered.body, 1), "{");
}

TEST(Response, HeadersByNameAndDeclaredLength) {
  // A length of -1 means none usable: chunked encoding overrides a number, and the 19 digits are
  // refused though they fit in 64 bits.
  struct Case {
    Headers headers;
    std::int64_t length;
  };
  const Case cases[] = {
      {{{"Content-Length", "42"}}, 42},
      {{{"content-length", "0"}}, 0},
      {{}, -1},
      {{{"Content-Length", "12"}, {"Transfer-Encoding", "chunked"}}, -1},
      {{{"Content-Length", "-1"}}, -1},
      {{{"Content-Length", "1 2"}}, -1},
      {{{"Content-Length", ""}}, -1},
      {{{"Content-Length", "1234567890123456789"}}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(declaredLength(c.headers), c.length);

  Response r;
  // The first of two equal names wins, and an empty value still counts as present.
  r.headers = {{"Location", "/a"}, {"LOCATION", "/b"}, {"X-Empty", ""}};
  EXPECT_EQ(r.header("location"), "/a");
  EXPECT_EQ(r.header("x-empty"), "");
  EXPECT_FALSE(r.header("Content-Range"));
}

}  // namespace
}  // namespace ovk::net
