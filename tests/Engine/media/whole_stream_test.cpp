// Reading a whole stream: one sized buffer when the stream knows its length,
// chunks otherwise, and the same bytes either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/media/VEResourceFile.h"

using namespace vesk;

namespace {

// A memory stream that claims a length of its own, or none.
class TClaimingStream : public TMemoryStream {
 public:
  TClaimingStream(std::string bytes, std::int64_t claim) : TMemoryStream(std::move(bytes)), Claim(claim) {}
  std::int64_t BytesLeft() override { return Claim; }
  std::int32_t Read(void* buffer, std::int32_t count) override {
    return TMemoryStream::Read(buffer, std::min(count, 7));  // short reads, as a pipe gives them
  }
  std::int64_t Claim;
};

// The stream read by both forms: the string and the buffer that is not
// zero-filled first must hold the same bytes.
using TStreamMaker = std::function<std::unique_ptr<TStream>()>;
std::string ReadBothForms(const TStreamMaker& make, std::size_t limit) {
  const std::string text = ReadWholeStream(*make(), limit);
  const TVEStreamBytes bytes = ReadWholeStreamBytes(*make(), limit);
  EXPECT_EQ(std::string(bytes.Data.get(), bytes.Size), text) << "the buffer form";
  return text;
}

// From the position to the end, whatever the stream says it holds; at most
// one read past the limit, so the caller sees the file is too large.
TEST(ResourceFileTest, WholeStreamFromThePosition) {
  const std::string text = "<a>0123456789abcdefghijklmnopqrstuvwxyz</a>";
  struct Case {
    const char* what;
    std::int64_t claim;  // -2: a plain memory stream
    std::int64_t position;
    std::size_t limit;
    std::string want;
  };
  const Case cases[] = {
      {"memory stream", -2, 0, 1000, text},
      {"memory stream from its position", -2, 3, 1000, text.substr(3)},
      {"memory stream past its end", -2, 100, 1000, ""},
      {"knows nothing", -1, 2, 1000, text.substr(2)},
      {"claims too little", 4, 0, 1000, text},
      {"claims too much", 1000, 0, 1000, text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TStreamMaker make = [&]() -> std::unique_ptr<TStream> {
      std::unique_ptr<TStream> s = c.claim == -2 ? std::unique_ptr<TStream>(std::make_unique<TMemoryStream>(text))
                                                 : std::make_unique<TClaimingStream>(text, c.claim);
      s->SetPosition(c.position);
      return s;
    };
    EXPECT_EQ(ReadBothForms(make, c.limit), c.want);
  }
  for (const std::int64_t claim : {std::int64_t{-2}, std::int64_t{-1}, std::int64_t{1000}}) {
    SCOPED_TRACE(claim);
    const TStreamMaker make = [&]() -> std::unique_ptr<TStream> {
      if (claim == -2) return std::make_unique<TMemoryStream>(text);
      return std::make_unique<TClaimingStream>(text, claim);
    };
    const std::string got = ReadBothForms(make, 10);
    EXPECT_GT(got.size(), 10u) << "beyond the limit";
    EXPECT_EQ(got, text.substr(0, got.size()));
  }
}

}  // namespace
