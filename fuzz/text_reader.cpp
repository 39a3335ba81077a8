// The engine's text reader over a byte stream: encodings, line ends, and
// reads of every size.
#include "Engine/foundation/io/VEStreamReader.h"
#include "Engine/foundation/io/VEStreams.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  const std::string bytes(vxfuzz::AsText(data, size));
  {
    TVEStreamReader reader(std::make_unique<TMemoryStream>(bytes));
    std::size_t lines = 0;
    while (!reader.EndOfStream()) {
      reader.ReadLine();
      vxfuzz::Check(++lines <= size + 1, "more lines than bytes");
    }
    vxfuzz::Check(reader.Read() == -1 && reader.Peek() == -1, "characters after the end of the stream");
  }
  {
    // Single characters, blocks of the sizes the input names, then the rest.
    TVEStreamReader reader(std::make_unique<TMemoryStream>(bytes));
    char16_t buffer[512];
    for (std::size_t i = 0; i < size && i < 64; ++i) {
      const int count = data[i] % 64;
      if (count == 0) {
        reader.Peek();
        reader.Read();
      } else {
        const int got = reader.ReadBlock(buffer, count % 7, count);
        vxfuzz::Check(got >= -1 && got <= count, "a block read answered more than it was asked");
      }
    }
    reader.ReadToEnd();
  }
  return 0;
}
