#include "content/model/model_data.h"

#include <unordered_set>

namespace content {

TGLMatrixf4 IdentityMatrix() {
  TGLMatrixf4 m{};
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

TGLMatrixf4 MatrixMultiply(const TGLMatrixf4& a, const TGLMatrixf4& b) {
  TGLMatrixf4 r{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
      r[row * 4 + col] = sum;
    }
  return r;
}

TModelPart::TModelPart() : Transform(IdentityMatrix()) {}

void TModelData::Clear() {
  ModelParts.clear();
  VertexBuffer.clear();
  PeerMap.clear();
  ChildMap.clear();
  TransMap.clear();
  PartScenRefList.clear();
  AnimMap.clear();
  RuntimeTextures.clear();
  RefpSceneDict.clear();
  IndexList.clear();
  Transformations.clear();
}

TCompleteModelData::~TCompleteModelData() {
  // Parts point at materials; drop the materials and textures first, as the
  // parts never read them while being freed.
  Materials.clear();
  Textures.clear();
}

void TCompleteModelData::Clear() {
  TModelData::Clear();
  Materials.clear();
  Textures.clear();
}

bool TCompleteModelData::HasTexture(const std::string& name) const {
  for (const auto& t : Textures)
    if (SameTextIgnoringCase(t->Name, name)) return true;
  return false;
}

std::string TCompleteModelData::GenerateSummary() const {
  // A texture counts once per name, case ignored, as the last of its name.
  std::unordered_set<std::string> names;
  names.reserve(Textures.size());
  for (const auto& t : Textures) names.insert(FoldedAscii(t->Name));
  const size_t uniqueTextures = names.size();
  // A material is unique when no later one equals it: the last of its group.
  const std::vector<int32_t> first = FirstEqualMaterials(Materials);
  std::vector<int32_t> last(Materials.size());
  for (size_t i = 0; i < Materials.size(); ++i) last[static_cast<size_t>(first[i])] = static_cast<int32_t>(i);
  int used = 0, unique = 0, uniqueUsed = 0;
  for (size_t i = 0; i < Materials.size(); ++i) {
    const bool inUse = Materials[i]->UsageCounter > 0;
    if (inUse) ++used;
    if (Materials[i]->IsDynamic() || last[static_cast<size_t>(first[i])] == static_cast<int32_t>(i)) {
      ++unique;
      if (inUse) ++uniqueUsed;
    }
  }
  return std::to_string(Textures.size()) + " textures defined\r\n" + std::to_string(uniqueTextures) +
         " UNIQUE textures defined\r\n" + std::to_string(Materials.size()) + " materials defined - " +
         std::to_string(used) + " in use\r\n" + std::to_string(unique) + " UNIQUE materials defined - " +
         std::to_string(uniqueUsed) + " in use\r\n" + std::to_string(ModelParts.size()) +
         " model parts defined";
}

}  // namespace content
