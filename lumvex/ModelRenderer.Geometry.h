#pragma once
// What the preview draws of a model part: its triangles as rows of an engine
// vertex buffer, each row position, normal and two texture-coordinate sets
// that carry the triangle's tangent frame next to (u, v):
//   set 0 = (tangent x, y, z, u), set 1 = (bitangent x, y, z, v).
// Rows go in the order vertex 2, 1, 0 of each triangle: the preview mirrors
// the model in x, which turns the winding back to counter-clockwise.
#include <cstdint>
#include <memory>

#include "Engine/vbo/VEVBO.h"
#include "Engine/foundation/util/VEVectors.h"
#include "content/model/model_data.h"

namespace lumvex {

inline constexpr std::uint32_t kPreviewRowBytes = 56;
inline constexpr std::uint32_t kPreviewTriangleBytes = 3 * kPreviewRowBytes;
inline constexpr int kPreviewTextureSets = 2;

// The engine vertex buffer a part owns.
class TPreviewVBO final : public content::TEngineObject {
 public:
  vesk::TVEVBO VBO{"ModelPart"};
};

// The part's buffer, or null when it has none (or one of another kind).
vesk::TVEVBO* PartVBO(const content::TModelPart& Part);

// Tangent and bitangent of the triangle A, B, C, orthogonal to A's normal.
// Texture coordinates without area (a zero determinant) get a basis built from
// the edge A->B, or from an axis, so the result is always finite.
void ComputeTangentFrame(const content::TVertex& A, const content::TVertex& B, const content::TVertex& C,
                         vesk::TGLVectorf3& Bitangent, vesk::TGLVectorf3& Tangent);

void WriteTangentVertex(const content::TVertex& Vertex, vesk::TVEVBO& Buffer, const vesk::TGLVectorf3& Tangent,
                        const vesk::TGLVectorf3& Bitangent);

// Declares the columns and writes the part's rows into the buffer's memory
// copy (no GL). A triangle with a missing vertex is left out.
void WriteModelPartRows(const content::TModelPart& Part, vesk::TVEVBO& Buffer);

// (Re)builds the part's vertex buffer and uploads it; needs a current context.
void ToVBO(content::TModelPart& Part);

}  // namespace lumvex
