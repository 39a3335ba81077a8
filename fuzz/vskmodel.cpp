// vskmodel files: any input imports or raises an engine exception; what
// imports exports, and that export imports again and exports the same bytes.
#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/models/VEVeskModelImporter.h"
#include "fuzz_support.h"
#include "model_import_targets.h"

namespace {

// Each instance owns the libraries one import fills; Wire connects an importer to them under the
// name model.vskmodel.
struct Libraries : vxfuzz::ImportTargets {
  void Import(const std::string& bytes) {
    vesk::TVEVeskModelImporter importer;
    Wire(importer, "model.vskmodel");
    vesk::TMemoryStream in(bytes);
    importer.Import(in, importer.Options);
  }
  // Writes every mesh in index order through a fresh importer.
  std::string Export() {
    std::vector<vesk::TVEMesh*> all;
    for (int i = 0; i < Meshes.GetCount(); ++i) all.push_back(Meshes.GetItemI(i));
    vesk::TVEVeskModelImporter importer;
    vesk::TMemoryStream out;
    importer.Export(out, all);
    return out.Bytes();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A second instance gives the re-import empty libraries, so nothing from the first import enters
  // the comparison.
  Libraries first;
  try {
    first.Import(std::string(vxfuzz::AsText(data, size)));
  } catch (const vesk::EVEException&) {
    return 0;
  }
  const std::string written = first.Export();
  Libraries second;
  try {
    second.Import(written);
  } catch (const vesk::EVEException&) {
    // An exported model must always import again.
    vxfuzz::Fail("an exported model did not import");
  }
  // Byte equality shows that export, import and export again change nothing.
  vxfuzz::Check(second.Export() == written, "export, import and export changed the bytes");
  return 0;
}
