#pragma once
// Small models for the preview's tests, built in memory: quads facing the
// preview's start camera, materials with chosen flags and values, and
// textures of one known colour.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ModelRenderer.Textures.h"
#include "content/model/model_data.h"

namespace lumvex::test {

// A square of two triangles at depth z, from (-h, -h) to (h, h), facing +z
// (the camera), in the order that faces the camera once mirrored and reversed.
inline std::unique_ptr<content::TVertexBuffer> QuadVertices(float z, float h = 2.0f) {
  std::vector<content::TVertex> v(4);
  const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    v[i].Position[0] = corners[i][0];
    v[i].Position[1] = corners[i][1];
    v[i].Position[2] = z;
    v[i].Normal[0] = 0;
    v[i].Normal[1] = 0;
    v[i].Normal[2] = 1;
    v[i].TexCoord[0] = uv[i][0];
    v[i].TexCoord[1] = uv[i][1];
  }
  return std::make_unique<content::TVertexBuffer>(std::move(v));
}

inline void SetWordFloat(content::TMaterialInfo& m, int word, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  m.Buffer[static_cast<std::size_t>(word)] = bits;
}

// A model of quads, one part and one material each.
class TPreviewModel {
 public:
  content::TCompleteModelData Model;

  content::TModelPart& AddQuad(float z) {
    Model.VertexBuffer.push_back(QuadVertices(z));
    const auto& v = Model.VertexBuffer.back()->VertexList;
    auto part = std::make_unique<content::TModelPart>();
    part->Triangles().push_back({{&v[0], &v[1], &v[2]}});
    part->Triangles().push_back({{&v[0], &v[2], &v[3]}});
    part->Transform = content::IdentityMatrix();
    auto material = std::make_unique<content::TMaterialInfo>(true);
    part->Material = material.get();
    part->MaterialIndex = static_cast<int32_t>(Model.Materials.size());
    Model.Materials.push_back(std::move(material));
    Model.ModelParts.push_back(std::move(part));
    return *Model.ModelParts.back();
  }

  // A loaded 2 x 2 texture of one colour, kept by the model's texture cache.
  content::TModelTextureData* SolidTexture(const std::string& name, std::uint8_t r, std::uint8_t g,
                                           std::uint8_t b, std::uint8_t a) {
    auto data = std::make_unique<content::TModelTextureData>();
    data->Name = name;
    data->Exists = true;
    auto texture = std::make_unique<TPreviewTexture>();
    const std::uint8_t pixels[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    texture->Texture.TexData->CreateTexture(2, 2, vesk::ContentFormatFromName("RGBA", 0), pixels);
    data->Texture = std::move(texture);
    content::TModelTextureData* raw = data.get();
    Model.RuntimeTextures[name] = std::move(data);
    return raw;
  }
};

}  // namespace lumvex::test
