// The file version resource of Windows executables.
#include "fuzz_support.h"
#include "platform/file_version.h"

// Writes the input out as a scratch executable and reads its version resource; whenever no version
// comes back, the error text must hold a reason.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = vxfuzz::WriteScratch("fuzz.exe", vxfuzz::AsText(data, size));
  std::string error;
  const auto version = platform::ReadFileVersion(file, &error);
  vxfuzz::Check(version.has_value() || !error.empty(), "a refused executable gave no reason");
  return 0;
}
