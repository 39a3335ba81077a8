#pragma once
// Opens a pack file and reads what its directory lists, as the engine's "vfs"
// URLs do; shared by the two asset pack targets.
#include <functional>
#include <memory>

#include "Engine/foundation/io/VEVFS.h"
#include "fuzz_support.h"

namespace vxfuzz {

inline void ExercisePack(std::string_view packBytes) {
  using namespace vesk;
  const auto file = WriteScratch("fuzz.pack", packBytes);
  auto pack = std::make_shared<TVEVFS>();
  try {
    if (!pack->Open(file)) return;
  } catch (const EVEException&) {
    return;  // a malformed directory is refused whole
  }
  int budget = 64;  // entries read per input, so one input stays quick
  std::function<void(TVEVFSFolder&, const std::string&)> walk = [&](TVEVFSFolder& folder, const std::string& path) {
    for (int i = 0; i < folder.GetFileCount() && budget > 0; ++i, --budget) {
      const std::string name = folder.GetFileByIndex(i)->Name;
      pack->FindFile(path + name);
      try {
        auto memory = folder.ReadFileToMemory(name);
        memory->GetSize();
      } catch (const EVEException&) {
        // unreadable entry data: refused, not fatal
      }
    }
    for (int i = 0; i < folder.GetFolderCount() && budget > 0; ++i) {
      TVEVFSFolder& sub = *folder.GetFolderByIndex(i);
      walk(sub, path + sub.Name + "/");
    }
  };
  walk(pack->Root(), "");
  pack->Close();
}

}  // namespace vxfuzz
