// Fuzz target: the level script project with its unit loading. The input is
// a project file, optionally followed by "\n--unit--\n" and the bytes of the
// unit files beside it ("unit.pas", "sub/unit.pas"). Whatever the project
// names, nothing outside its folder is opened: a sentinel unit beside the
// folder, also reachable through a link inside it, never reaches a unit.
#include <cstdint>
#include <filesystem>
#include <string>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/component/VELevelScript.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSentinel = "unit OutsideTheProject;";
constexpr std::string_view kMarker = "\n--unit--\n";

const fs::path& ProjectFolder() {
  static const fs::path folder = [] {
    const fs::path outer = vxfuzz::ScratchFolder();
    vxfuzz::WriteScratch("unit.pas", kSentinel);
    vxfuzz::WriteScratch("outside.pas", kSentinel);
    const fs::path dir = outer / "map" / "script";
    fs::create_directories(dir / "sub");
    std::error_code ec;
    fs::create_directory_symlink(outer, dir / "link", ec);
    return dir;
  }();
  return folder;
}

void Write(const fs::path& file, std::string_view bytes) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) vxfuzz::Fail("cannot write a project file");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void CheckUnit(const vesk::TVEScriptUnit* unit) {
  if (!unit) return;
  // The sentinel's whole text: a unit made for a missing file reads "unit <name>;" and more,
  // whatever the name.
  vxfuzz::Check(unit->Source() != kSentinel, "a unit was read from outside the project");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  const fs::path& dir = ProjectFolder();
  const std::string_view input = vxfuzz::AsText(data, size);
  const std::size_t marker = input.find(kMarker);
  const std::string_view project = input.substr(0, marker);
  const std::string_view units = marker == std::string_view::npos ? std::string_view() : input.substr(marker + kMarker.size());
  // Units inside the project that carry the sentinel's text would pass for the one outside.
  if (units.find(kSentinel) != std::string_view::npos) return 0;
  Write(dir / "map.sproject", project);
  Write(dir / "unit.pas", units);
  Write(dir / "sub" / "unit.pas", units);

  TVELevelScript level;
  if (!level.LoadFromURL(TVEURLHelper::FromPath(dir / "map.sproject"))) {
    vxfuzz::Check(level.ProgramUnit() == nullptr && level.ProjectFile().UnitFiles().empty(),
                  "a project that did not load left units behind");
    return 0;
  }
  const TVELevelScriptProjectFile& file = level.ProjectFile();
  vxfuzz::Check(file.UnitFiles().size() == file.UnitNames().size(), "unit names and files differ in number");
  CheckUnit(level.ProgramUnit());
  // Bounded: the lookups scan the loaded units.
  const auto count = static_cast<std::int32_t>(std::min<std::size_t>(file.UnitFiles().size(), 64));
  for (std::int32_t i = 0; i < count; ++i) {
    const TVEScriptUnit* unit = level.GetUnitI(i);
    vxfuzz::Check(unit != nullptr, "a listed unit was not made");
    CheckUnit(unit);
    CheckUnit(level.GetUnitN(file.UnitNames()[static_cast<std::size_t>(i)]));
  }
  return 0;
}
