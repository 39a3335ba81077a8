// Preset files, which users share: any file either loads or is refused with a
// reason; a loaded preset saves, and its save loads and saves as the same
// bytes; saving over the loaded file gives a file that loads. Each catalogue
// is built afresh, which makes this the slowest target (a few inputs a second).
#include "fuzz_support.h"
#include "logic/preset.h"
#include "logic/worker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brelvan;
  const auto file = vxfuzz::WriteScratch("preset.ini", vxfuzz::AsText(data, size));
  TModificationList list;
  std::string message;
  const auto result = OpenPresetFile(list, file, &message);
  if (result != TPresetOpenResult::Loaded) {
    vxfuzz::Check(!message.empty(), "a refused preset gave no reason");
    return 0;
  }
  const auto first = vxfuzz::ScratchFolder() / "first.ini";
  if (!SavePresetFile(list, first, {}, &message)) {
    vxfuzz::Check(!message.empty(), "a failed save gave no reason");
    return 0;
  }
  TModificationList again;
  vxfuzz::Check(OpenPresetFile(again, first) == TPresetOpenResult::Loaded, "a saved preset does not load");
  const auto second = vxfuzz::ScratchFolder() / "second.ini";
  vxfuzz::Check(SavePresetFile(again, second, {}), "a preset loaded from a save does not save");
  vxfuzz::Check(vxfuzz::ReadScratch(first) == vxfuzz::ReadScratch(second), "a preset changed on its second save");

  // Saving over the loaded file keeps what this save does not write: that file loads too.
  if (SavePresetFile(list, file, file))
    vxfuzz::Check(OpenPresetFile(list, file) == TPresetOpenResult::Loaded, "a preset saved over itself does not load");
  return 0;
}
