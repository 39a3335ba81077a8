/*
 * Reads a model folder's import.config XML into a pugixml document and answers queries against its
 * root element: the type name, the child of "import" for that type, the render time scale, the
 * vertex inversion flag and the list of vertex transforms. LoadImportConfig finds the file in the
 * model's folder and passes its bytes to LoadFromBytes. BuildImportMatrix folds the transforms
 * into one matrix. The transform list is parsed from "import"/"vertice" on first use and cached
 * until the next LoadFromBytes.
 */
#include "Engine/engine/models/VEModelImportConfig.h"

#include <cmath>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/media/VEResourceFile.h"

namespace vesk {

namespace {
// A configuration is a few lines; anything near this is not one.
constexpr std::size_t kMaxImportConfigBytes = std::size_t{1} << 20;
}  // namespace

TVEModelTransforms::TVEModelTransforms(const TVEXMLElement& element) {
  for (const TVEXMLElement& child : element.children()) {
    // Text, comment and other non-element children are passed over, so whitespace or remarks
    // between transforms add no items.
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    std::int32_t kind;
    if (name == "translate")
      kind = 0;
    else if (name == "rotate")
      kind = 1;
    else if (name == "scale")
      kind = 2;
    else
      continue;
    // The kind codes match TVEModelTransform::Kind and the choice made in BuildImportMatrix.
    FItems.push_back({XMLReadVec3(child), kind});
  }
}

TVEModelImportConfig::TVEModelImportConfig() : FDocument(std::make_unique<pugi::xml_document>()) {}
TVEModelImportConfig::~TVEModelImportConfig() = default;

bool TVEModelImportConfig::LoadFromBytes(std::string_view bytes) {
  // The cached transforms belong to the previous document; dropping them makes GetTransforms
  // rebuild from the new one.
  FTransforms.reset();
  FDocument->reset();
  if (FDocument->load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto)) return true;
  // Clearing again after a failed parse keeps a partly built tree from answering queries, so every
  // getter sees an empty root and returns its default.
  FDocument->reset();
  return false;
}

std::string TVEModelImportConfig::GetTypeName() const { return XMLAttrText(Root().child("type"), "value"); }

TVEXMLElement TVEModelImportConfig::GetTypeElement() const {
  const std::string type = GetTypeName();
  // Without a type there is no child name to look up, so an empty element is returned.
  if (type.empty()) return {};
  return Root().child("import").child(type.c_str());
}

float TVEModelImportConfig::GetTimeScale() const {
  const TVEXMLElement e = Root().child("render").child("timescale");
  const double v = TVEConverter::TextToFloat(XMLAttrText(e, "value"), 1.0);
  // A NaN that parses from the text also falls back to 1.0.
  return std::isnan(v) ? 1.0f : NumberToFloat(v);
}

bool TVEModelImportConfig::GetInvertVertices() const {
  return XMLAttrBool(Root().child("import").child("vertice"), "invert", false);
}

const TVEModelTransforms& TVEModelImportConfig::GetTransforms() const {
  // FTransforms is mutable so this const getter can fill the cache; the reference stays valid
  // until the next LoadFromBytes resets it.
  if (!FTransforms) FTransforms = std::make_unique<TVEModelTransforms>(Root().child("import").child("vertice"));
  return *FTransforms;
}

std::unique_ptr<TVEModelImportConfig> LoadImportConfig(const TVEURL& url) {
  auto config = std::make_unique<TVEModelImportConfig>();
  TVEURL file = url;
  // Only the folder of the model URL is kept: the file name is replaced and query parameters are
  // dropped.
  file.FileName = "import.config";
  file.Params.clear();
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(file, false, false);
  if (!stream) return config;
  const std::string bytes = ReadWholeStream(*stream, kMaxImportConfigBytes);
  // A result longer than the limit is not parsed, so an oversized file gives the same empty
  // configuration as a missing one.
  if (bytes.size() <= kMaxImportConfigBytes) config->LoadFromBytes(bytes);
  return config;
}

void BuildImportMatrix(const TVEModelImportConfig& config, TGLMatrixf4& matrix) {
  matrix = TMatrix4::Identity();
  const TVEModelTransforms& transforms = config.GetTransforms();
  for (int i = 0; i < transforms.Count(); ++i) {
    const TVEModelTransform& t = transforms.GetItem(i);
    // Any kind other than 0 or 1 builds a scale matrix.
    const TGLMatrixf4 m = t.Kind == 0   ? TMatrix4::Trans(t.Vector)
                          : t.Kind == 1 ? TMatrix4::Rotation(t.Vector)
                                        : TMatrix4::Scale(t.Vector);
    matrix = TMatrix4::Mul(matrix, m);
  }
}

}  // namespace vesk
