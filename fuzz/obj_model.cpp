// OBJ files with their MTL libraries served from memory: the input is the OBJ
// text, then a line "%%mtl" and the text every library name is answered with.
// Any input imports or raises an engine exception (the conversion errors);
// every primitive holds whole triangles.
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "model_import_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = vxfuzz::AsText(data, size);
  const std::size_t split = input.find("\n%%mtl\n");
  vxfuzz::ImportTargets targets;
  vxfuzz::OneTextObjImporter importer;
  targets.Wire(importer, "model.obj");
  importer.Library = split == std::string_view::npos ? std::string() : std::string(input.substr(split + 7));
  // The options follow the input's length, so every path is reached.
  importer.Options.FlipFaces = size & 1;
  importer.Options.GenerateTangents = size & 2;
  importer.Options.InvertNormals = size & 4;
  importer.Options.ImportGeometry = !(size & 8) || (size & 16);
  importer.Options.ColorSpace = static_cast<std::uint8_t>(size % 7);
  vesk::TMemoryStream in{std::string(input.substr(0, split))};
  try {
    importer.Import(in, importer.Options);
  } catch (const vesk::EVEException&) {
    return 0;
  }
  const vesk::TVEMesh* mesh = targets.Meshes.GetItemN("obj:model.obj");
  vxfuzz::Check(mesh != nullptr, "an import without an exception made no mesh");
  for (const vesk::TVEPrimitive* p : mesh->Primitives())
    vxfuzz::Check(p->GetCount() % 3 == 0, "a primitive holds a partial triangle");
  return 0;
}
