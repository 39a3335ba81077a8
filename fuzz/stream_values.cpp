// Values of the engine's binary streams, read in an order the input itself
// chooses. Strings read back after writing as they were read.
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/io/VEStreams.h"
#include "fuzz_support.h"

namespace {

template <class Write, class Read>
void RoundTrip(const std::string& text, Write write, Read read) {
  vesk::TMemoryStream out;
  write(out, text);
  out.SetPosition(0);
  std::string back;
  read(out, back);
  vxfuzz::Check(back == text, "a string read from a stream reads back differently after writing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  using H = TVEStreamHelper;
  TMemoryStream in{std::string(vxfuzz::AsText(data, size))};
  try {
    for (int step = 0; step < 256 && in.GetPosition() < in.GetSize(); ++step) {
      std::string text;
      switch (H::ReadByte(in) % 12) {
        case 0:
          H::ReadString(in, text);
          RoundTrip(text, H::WriteString, H::ReadString);
          break;
        case 1:
          H::ReadAnsiString(in, text);
          RoundTrip(text, H::WriteAnsiString, H::ReadAnsiString);
          break;
        case 2: H::ReadChars(in, H::ReadInteger(in), text); break;
        case 3: H::ReadVersion(in); break;
        case 4: H::ReadInteger(in); break;
        case 5: H::ReadCardinal(in); break;
        case 6: H::ReadSingle(in); break;
        case 7: H::ReadVec2(in); break;
        case 8: H::ReadVec3(in); break;
        case 9: H::ReadVec4(in); break;
        case 10: H::ReadMatrix4(in); break;
        case 11: in.Seek(H::ReadByte(in), TSeekOrigin::soCurrent); break;
      }
    }
  } catch (const EVEException&) {
    // a stream that ends inside a value, or an unknown version
  }
  return 0;
}
