#include "content/model/model_data.h"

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
  int uniqueTextures = 0;
  for (size_t i = 0; i < Textures.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < Textures.size() && !later; ++j)
      later = SameTextIgnoringCase(Textures[i]->Name, Textures[j]->Name);
    if (!later) ++uniqueTextures;
  }
  int used = 0, unique = 0, uniqueUsed = 0;
  for (size_t i = 0; i < Materials.size(); ++i) {
    const bool inUse = Materials[i]->UsageCounter > 0;
    if (inUse) ++used;
    if (Materials[i]->IsUnique(Materials, static_cast<int>(i) + 1)) {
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
