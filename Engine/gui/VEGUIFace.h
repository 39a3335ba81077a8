#pragma once
// Faces: the visible background of GUI items, with up to five visual states
// and an exchangeable shape. A shape turns a face into batches of vertices
// (a pure function of its inputs, tested without OpenGL); a small drawer
// sends them in immediate mode on the compatibility context.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Engine/gui/VEGUIFaceColor.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEMaterial;
class TVERenderInfo;

class EVEGUIException : public EVEException {
 public:
  using EVEException::EVEException;
};

class TVEGUIPlaneTexCoords {
 public:
  TVEGUIPlaneTexCoords() = default;
  TVEGUIPlaneTexCoords(const TVEGUIPlaneTexCoords&) = default;
  TVEGUIPlaneTexCoords& operator=(const TVEGUIPlaneTexCoords&) = default;
  // Scripts hold a face state's coordinates; the handle goes with them.
  ~TVEGUIPlaneTexCoords() { VEForgetHostObject(this); }
  void Assign(const TVEGUIPlaneTexCoords& source) { *this = source; }
  TGLVectorf2 LeftTop{0, 0}, LeftBottom{0, 1}, RightTop{1, 0}, RightBottom{1, 1};
};

struct TVEGUIVertex {
  TGLVectorf3 Position;
  TGLVectorf2 TexCoord;
  TGLVectorf4 Color;
};
using TVEGUIVertexArray = std::vector<TVEGUIVertex>;

// One glBegin/glEnd: the primitive mode and a range of the geometry's vertices.
struct TVEGUIBatch {
  GLenum Mode;
  std::uint32_t First;
  std::uint32_t Count;
};

// The batches of one or more faces in drawing order. Cleared and refilled
// every frame; it keeps its storage, so drawing allocates nothing once warm.
class TVEGUIGeometry {
 public:
  void Clear() {
    Batches.clear();
    Vertices.clear();
  }
  // Opens a batch; a batch left empty is dropped when the next one opens or
  // when Close is called.
  void Begin(GLenum mode);
  void Add(const TVEGUIVertex& v) { Vertices.push_back(v); }
  void Close();
  std::span<const TVEGUIVertex> Batch(std::size_t index) const {
    return {Vertices.data() + Batches[index].First, Batches[index].Count};
  }

  std::vector<TVEGUIBatch> Batches;
  TVEGUIVertexArray Vertices;
};

// Sends every batch: per vertex its colour (through the render-state cache),
// texture coordinate and position. Counts the batches in the frame statistics
// when a render info is given.
void VEGUIDrawGeometry(const TVEGUIGeometry& geometry, TVERenderInfo* info);

// What colours a vertex: the base (the material's face colour, else white),
// the face's colour function, and the alpha factor.
struct TVEGUIShading {
  TGLVectorf4 Base{1, 1, 1, 1};
  const TVEGUIColorFunction* Function = nullptr;
  float Alpha = 1;
};
// The colour at a vertex whose position is (fx, fy) in fractions of the face.
TGLVectorf4 GetCornerColor(const TVEGUIShading& shading, float fx, float fy);

// The base colour of a material: white when there is none or it was freed.
TVEGUIShading VEGUIShading(TVEMaterial* material, const TVEGUIColorFunction* function, float alpha);
// The same for a material already found live (or none): no library lookup.
TVEGUIShading VEGUIShadingOfLive(TVEMaterial* liveMaterial, const TVEGUIColorFunction* function, float alpha);
// The material when it still lives (it is not owned by the face), else none.
TVEMaterial* VEGUILiveMaterial(TVEMaterial* material);

class TVEGUIRenderFace {
 public:
  virtual ~TVEGUIRenderFace() { VEForgetHostObject(this); }
  virtual bool PointInFace(const TGLVectorf3& point, const TGLVectorf2& position, const TGLVectorf3& size) const = 0;
  // Appends the shape's batches for a face at position (top left, screen
  // space) of the given size.
  virtual void BuildBatches(TVEGUIGeometry& out, const TVEGUIShading& shading, const TGLVectorf2& position,
                            const TGLVectorf3& size, const TVEGUIPlaneTexCoords& texCoords) const = 0;
  // Binds the material (when it lives) with the engine data's shader library
  // from the render info's first texture unit, draws the batches, unbinds.
  void Render(TVERenderInfo* info, TVEMaterial* material, float alpha, const TGLVectorf2& position,
              const TGLVectorf3& size, const TVEGUIColorFunction* colorFunction,
              const TVEGUIPlaneTexCoords& texCoords) const;
  // Render for a material already found live (or none).
  void RenderLive(TVERenderInfo* info, TVEMaterial* liveMaterial, float alpha, const TGLVectorf2& position,
                  const TGLVectorf3& size, const TVEGUIColorFunction* colorFunction,
                  const TVEGUIPlaneTexCoords& texCoords) const;
};

class TVEGUIRenderRectangle : public TVEGUIRenderFace {
 public:
  bool PointInFace(const TGLVectorf3& point, const TGLVectorf2& position, const TGLVectorf3& size) const override;
  // One quad: top left, bottom left, bottom right, top right; the right
  // vertices lie at z = size.z.
  void BuildBatches(TVEGUIGeometry& out, const TVEGUIShading& shading, const TGLVectorf2& position,
                    const TGLVectorf3& size, const TVEGUIPlaneTexCoords& texCoords) const override;
};

class TVEGUIRenderRoundRectangle : public TVEGUIRenderRectangle {
 public:
  // An arc has as many segments as its radius in pixels, at most this many:
  // a radius from a file or a script must not ask for millions of vertices.
  static constexpr std::int32_t kMaxArcSegments = 1024;

  TVEGUIRenderRoundRectangle() : TVEGUIRenderRoundRectangle(5) {}
  explicit TVEGUIRenderRoundRectangle(std::int32_t radius, bool outline = false)
      : TVEGUIRenderRoundRectangle(radius, radius, radius, radius, outline) {}
  TVEGUIRenderRoundRectangle(std::int32_t topLeft, std::int32_t topRight, std::int32_t bottomRight,
                             std::int32_t bottomLeft, bool outline = false)
      : RadiusTopLeft(topLeft), RadiusTopRight(topRight), RadiusBottomLeft(bottomLeft),
        RadiusBottomRight(bottomRight), Outline(outline) {}
  void BuildBatches(TVEGUIGeometry& out, const TVEGUIShading& shading, const TGLVectorf2& position,
                    const TGLVectorf3& size, const TVEGUIPlaneTexCoords& texCoords) const override;

  std::int32_t RadiusTopLeft, RadiusTopRight, RadiusBottomLeft, RadiusBottomRight;
  bool Outline;
};

class TVEGUIFaceState {
 public:
  TVEGUIFaceState() = default;
  ~TVEGUIFaceState() { VEForgetHostObject(this); }
  TVEGUIFaceState(const TVEGUIFaceState&) = delete;
  TVEGUIFaceState& operator=(const TVEGUIFaceState&) = delete;

  TVEGUIColorFunction* Color() const { return FColor.get(); }
  // Frees the previous function.
  void SetColor(std::unique_ptr<TVEGUIColorFunction> function) { FColor = std::move(function); }
  TVEGUIPlaneTexCoords& TexCoords() { return FTexCoords; }
  const TVEGUIPlaneTexCoords& TexCoords() const { return FTexCoords; }

  TVEMaterial* Material = nullptr;  // not owned
  bool Enabled = true;

 private:
  std::unique_ptr<TVEGUIColorFunction> FColor;
  TVEGUIPlaneTexCoords FTexCoords;
};

enum class TVEGUIFaceStateKind : std::uint8_t { Normal, Hover, Down, Focused, Disabled };

class TVEGUIFace {
 public:
  // Five states, all but Normal disabled; a plain rectangle as shape.
  TVEGUIFace() = default;
  ~TVEGUIFace() { VEForgetHostObject(this); }
  TVEGUIFace(const TVEGUIFace&) = delete;
  TVEGUIFace& operator=(const TVEGUIFace&) = delete;

  // A state other than Normal is made here on first use: the caller (a
  // script, say) may keep or change it.
  TVEGUIFaceState& State(TVEGUIFaceStateKind kind) {
    return kind == TVEGUIFaceStateKind::Normal ? FNormal : Others()[static_cast<std::size_t>(kind) - 1];
  }
  // Without one made, a state other than Normal reads as a new disabled one.
  const TVEGUIFaceState& State(TVEGUIFaceStateKind kind) const {
    if (kind == TVEGUIFaceStateKind::Normal) return FNormal;
    return FOthers ? (*FOthers)[static_cast<std::size_t>(kind) - 1] : UnmadeState();
  }
  // The five states (enabled flag, material, a duplicate of the colour
  // function, texture coordinates) and a copy of the shape.
  void Assign(const TVEGUIFace& source);
  TVEGUIFaceState& Normal() { return State(TVEGUIFaceStateKind::Normal); }
  TVEGUIFaceState& Hover() { return State(TVEGUIFaceStateKind::Hover); }
  TVEGUIFaceState& Down() { return State(TVEGUIFaceStateKind::Down); }
  TVEGUIFaceState& Focused() { return State(TVEGUIFaceStateKind::Focused); }
  TVEGUIFaceState& Disabled() { return State(TVEGUIFaceStateKind::Disabled); }
  // The face's own shape: a face still on the shared plain rectangle makes
  // its own here, since the caller (a script, say) may keep or change it.
  TVEGUIRenderFace& Renderer();
  // The shape that draws, without making one.
  const TVEGUIRenderFace& Shape() const { return FRenderer ? *FRenderer : DefaultShape(); }
  // None raises "The renderer can not be null" and keeps the shape; the
  // previous shape is freed.
  void SetRenderer(std::unique_ptr<TVEGUIRenderFace> shape);

  TVEGUIFaceStateKind ChooseState(bool enabled, bool focused, bool mouseIn, bool down) const;
  // The chosen state's batches; nothing without material and colour function,
  // with width 0 or height below 1.
  void BuildBatches(TVEGUIGeometry& out, const TGLVectorf2& position, const TGLVectorf3& size, float alpha,
                    bool enabled, bool focused, bool mouseIn, bool down) const;
  void Render(TVERenderInfo* info, const TGLVectorf2& position, const TGLVectorf3& size, float alpha, bool enabled,
              bool focused, bool mouseIn, bool down) const;

 private:
  // liveMaterial: the state's material when it lives, else nil; the one
  // library lookup of a face per frame.
  const TVEGUIFaceState* DrawnState(const TGLVectorf3& size, bool enabled, bool focused, bool mouseIn, bool down,
                                    TVEMaterial*& liveMaterial) const;
  // The plain rectangle every face draws with until it has a shape of its
  // own: most faces never change theirs, and it holds nothing to change.
  static const TVEGUIRenderFace& DefaultShape();
  // What a state other than Normal is before it is made: disabled, nothing set.
  static const TVEGUIFaceState& UnmadeState();
  using TOtherStates = std::array<TVEGUIFaceState, 4>;  // Hover, Down, Focused, Disabled
  TOtherStates& Others();
  // The shape first: a script's handle of the face must not be its first
  // state's. None while the face uses the shared plain rectangle.
  std::unique_ptr<TVEGUIRenderFace> FRenderer;
  TVEGUIFaceState FNormal;
  // Most faces only ever use Normal: the other four, which start disabled,
  // are made when first asked for.
  std::unique_ptr<TOtherStates> FOthers;
};

}  // namespace vesk
