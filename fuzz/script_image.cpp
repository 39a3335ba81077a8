// Fuzz target: program images for the script machine. Any byte string must
// load, or be refused with EQelInvalidDataStream, without reading past the
// input or sizing memory from its counts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine/qel/QelPEData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  vesk::TQelPE image;
  try {
    image.LoadFromStream(stream);
  } catch (const vesk::EQelInvalidDataStream&) {
  }
  // Walk what was read, as the binding passes will.
  image.Metas().Prepare();
  std::uint32_t sink = 0;
  for (std::int32_t i = 0; i < image.Metas().Count(); ++i) {
    const vesk::TQelMetaEntry* e = image.Metas().GetItem(i);
    sink += e->NameHash() ^ e->UnitNameHash() ^ static_cast<std::uint32_t>(e->TypeList->FindValue(42, -1));
    sink += static_cast<std::uint32_t>(e->DynMethods->GetItem(e->DynIndex));
  }
  for (std::int32_t i = 0; i < image.OpCodes().Count(); ++i) sink += image.OpCodes().GetItem(i)->OpCode;
  for (std::int32_t i = 0; i < image.Strings().Count(); ++i)
    sink += static_cast<std::uint32_t>(image.Strings().GetItem(i).size());
  return sink == 0xFFFFFFFFu ? 0 : 0;
}
