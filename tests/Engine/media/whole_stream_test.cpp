// Reading a whole stream: one sized buffer when the stream knows its length,
// chunks otherwise, and the same bytes either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/media/VEResourceFile.h"
#include "log_capture.h"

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

// A document over the 64 MiB that engine documents may hold is refused as
// such, not as whatever its first 64 MiB fail to be; one at the limit reads.
TEST(ResourceFileTest, DocumentsOverTheLimitAreRefusedAsTooLarge) {
  constexpr std::size_t kLimit = std::size_t{64} << 20;
  const TVEURL url = TVEURLHelper::Parse("file:///data/big.xml");
  for (const std::size_t size : {kLimit, kLimit + 1, kLimit + (std::size_t{1} << 20)}) {
    SCOPED_TRACE(size);
    std::string text = "<Doc><!--";
    text.resize(size - 9, ' ');
    text += "--></Doc>";
    ASSERT_EQ(text.size(), size);
    TMemoryStream stream(std::move(text));
    pugi::xml_document document;
    vesk::test::LogCapture log;
    const bool read = ReadXMLDocument(stream, url, document);
    EXPECT_EQ(read, size == kLimit);
    EXPECT_EQ(std::string(document.document_element().name()), read ? "Doc" : "");
    EXPECT_EQ(log.At(3), read ? std::vector<std::string>{}
                              : std::vector<std::string>{"Could not read file:///data/big.xml as it is larger "
                                                         "than 64 MiB, the most an engine document may hold"});
  }
}

}  // namespace
