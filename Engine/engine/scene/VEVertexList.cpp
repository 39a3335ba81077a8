/*
 * Keeps a level object's geometry in two vertex arrays: base vertices as edited, and final
 * vertices made from them by the object transform and the texture transform. Add and Tesselate
 * change the base array. UpdateVertice then rebuilds the final one, and UpdateVBO hands it to a
 * part of a shared vertex buffer chosen by material and first vertex. SetMaterial ties the
 * material to per-object shader properties and may move the part to another adapter.
 * LoadFromStream and SaveToStream stream versioned records, versions 1 to 10 on read and 10 on
 * write, with the vertex arrays, material name, transforms, flags and shader-property document.
 */
#include "Engine/engine/scene/VEVertexList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VESinCos.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;

// Texture sets are reached only here, so a change of the vertex record's set
// storage touches these helpers alone.
int TexSets(const TVEVertex& v) { return static_cast<int>(v.TexCoords.size()); }
// Growing adds default entries and shrinking drops the trailing sets; every reader and writer
// below goes through these two helpers.
void ResizeTexSets(TVEVertex& v, int k) { v.TexCoords.resize(static_cast<std::size_t>(k)); }

// Exact comparisons: a tiny nonzero offset still counts as a transform to apply.
bool IsZero(const TGLVectorf3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
bool IsOne(const TGLVectorf3& v) { return v.x == 1 && v.y == 1 && v.z == 1; }
TGLVectorf3 Neg(const TGLVectorf3& v) { return {-v.x, -v.y, -v.z}; }
// Each component is divided on its own; callers use it to undo a scale about a centre.
TGLVectorf3 Inverse(const TGLVectorf3& v) { return {1.0f / v.x, 1.0f / v.y, 1.0f / v.z}; }

TGLVectorf3 ScaleAbout(const TGLVectorf3& p, const TGLVectorf3& centre, const TGLVectorf3& scale) {
  // Moves p relative to centre, scales that offset, and moves it back; centre (1,0,0), scale
  // (2,2,2), p (2,0,0) gives (3,0,0).
  return Vec3Add(Vec3Mul(Vec3Sub(p, centre), scale), centre);
}

TVEVectorOrder Reversed(TVEVectorOrder order) {
  // Entry i holds the order whose axes run opposite to order i, so orderXYZ maps to orderZYX;
  // undoing ordered rotations needs the opposite order.
  static constexpr TVEVectorOrder kReverse[6] = {
      TVEVectorOrder::orderZYX, TVEVectorOrder::orderYZX, TVEVectorOrder::orderZXY,
      TVEVectorOrder::orderXZY, TVEVectorOrder::orderYXZ, TVEVectorOrder::orderXYZ};
  const int o = static_cast<int>(order);
  // Values outside the six entries come back unchanged rather than indexing past the table.
  return o >= 0 && o < 6 ? kReverse[o] : order;
}

// Drops the fourth component; texture transforms work on the first three only.
TGLVectorf3 XYZ(const TGLVectorf4& v) { return {v.x, v.y, v.z}; }

// Vertex record: position and normal, k sets, the colour flag, the colour.
constexpr std::int64_t kRecordFixedBytes = 24 + 1 + 16;
// 255 is the largest count one byte can hold.
constexpr int kMaxOldTexSets = 255;  // the newer records store k in one byte

// Reads fields one at a time in the record order, 41 + 16k bytes in all, and clears the buffer
// link and row so the vertex belongs to no part yet.
void ReadVertexBody(TStream& s, TVEVertex& v, int k) {
  v.Position = H::ReadVec3(s);
  v.Normal = H::ReadVec3(s);
  ResizeTexSets(v, k);
  for (int i = 0; i < k; ++i) v.TexCoords[static_cast<std::size_t>(i)] = H::ReadVec4(s);
  v.HasColor = H::ReadByte(s) != 0;
  v.Color = H::ReadVec4(s);
  v.VBO = nullptr;
  v.Row = 0;
}

// The same record from memory read at once.
void ParseVertex(const char*& p, TVEVertex& v, int k) {
  // Copies the bytes just as they lie in the stream into the vector fields and advances p past the
  // whole record, so the caller can parse the next record at once.
  std::memcpy(&v.Position, p, 12);
  std::memcpy(&v.Normal, p + 12, 12);
  p += 24;
  ResizeTexSets(v, k);
  if (k > 0) std::memcpy(v.TexCoords.data(), p, static_cast<std::size_t>(16 * k));
  p += 16 * k;
  v.HasColor = *p++ != 0;
  std::memcpy(&v.Color, p, 16);
  p += 16;
}

// A count that the bytes left could not hold is refused before anything is sized.
void CheckCount(TStream& s, std::int32_t count, std::int64_t minRecordBytes) {
  // A negative count can never be valid, so it fails before any size sum is made.
  if (count < 0) throw EReadError("Invalid vertex count");
  const std::int64_t left = s.BytesLeft();
  // A negative BytesLeft means the length is unknown, and then only the sign check applies.
  // Otherwise 1000 records of 73 bytes need 73000 bytes left.
  if (left >= 0 && static_cast<std::int64_t>(count) * minRecordBytes > left)
    throw EReadError("Vertex count beyond the end of the stream");
}

}  // namespace

// Collects pugixml output in a string through a writer, with no indentation or line breaks, so the
// text fits in one streamed string.
std::string RecordDocumentText(const pugi::xml_document& doc, pugi::xml_encoding encoding) {
  struct Sink : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
  } sink;
  doc.save(sink, "", pugi::format_raw | pugi::format_no_declaration, encoding);
  return std::move(sink.text);
}

// ---- TVETransform

void TVETransform::Write(TStream& s) const {
  // Order Translate, Scale, ScaleCenter, Rotate, RotateCenter; Read must use the same order, or
  // fields swap on load.
  for (const auto* v : {&Translate, &Scale, &ScaleCenter, &Rotate, &RotateCenter}) H::WriteVec3(s, *v);
}

void TVETransform::Read(TStream& s) {
  // Mirrors Write field for field.
  for (auto* v : {&Translate, &Scale, &ScaleCenter, &Rotate, &RotateCenter}) *v = H::ReadVec3(s);
}

namespace {
// Forward mode appends X then Y then Z rotations. Inverse mode appends Z, Y, X with negated
// angles, which undoes the forward product. Zero angles are skipped, so an unrotated axis adds no
// rounding.
TGLMatrixf4 AxisRotations(TGLMatrixf4 m, const TGLVectorf3& angles, bool inverse) {
  if (!inverse) {
    if (angles.x != 0) m = TMatrix4::Mul(m, TMatrix4::RotateX(angles.x));
    if (angles.y != 0) m = TMatrix4::Mul(m, TMatrix4::RotateY(angles.y));
    if (angles.z != 0) m = TMatrix4::Mul(m, TMatrix4::RotateZ(angles.z));
  } else {
    if (angles.z != 0) m = TMatrix4::Mul(m, TMatrix4::RotateZ(-angles.z));
    if (angles.y != 0) m = TMatrix4::Mul(m, TMatrix4::RotateY(-angles.y));
    if (angles.x != 0) m = TMatrix4::Mul(m, TMatrix4::RotateX(-angles.x));
  }
  return m;
}

// The point that the X, Y, Z rotations carry onto p: undoing them takes the
// reverse order, or a rotation about two axes misses its centre.
TGLVectorf3 UndoRotation(const TGLVectorf3& p, const TGLVectorf3& angles) {
  // The true flag and negated angles make the helper run the inverse order.
  return TVector3::Rotate(p, {}, Neg(angles), true);
}
}  // namespace

namespace {
// Cosine and sine of an angle in degrees from SinCosF, as the elementary
// rotation matrices and the step rotations take them, so a turn about one
// axis gives the same bits here; floats widened to double for the product.
// Nothing to compute for an angle of 0 (the sine of -0 comes out as +0).
struct TCosSin {
  // Defaults are the cosine and sine of 0, which a zero angle returns directly.
  double c = 1, s = 0;
};
TCosSin CosSinOf(float degrees) {
  // Comparing with 0 also catches -0, so no SinCosF call is made for it.
  if (degrees == 0) return {};
  const TSinCosF v = SinCosF(DegToRad(degrees));
  return {v.Cos, v.Sin};
}
}  // namespace

// Poses are made every frame for every animated object, so the matrix is
// built in closed form, in double, rounded once: one sine and cosine per
// turned axis, shared by the rotation and by the turned rotation centre. It
// is the product (row vectors, applied left to right)
//   Trans(Rot(RC, -angles, Z Y X) - RC + T - SC) * Scale(S) * Rx * Ry * Rz,
// which the step-by-step form built with a float rounding per step.
TGLMatrixf4 TVETransform::ToMatrix(const TVETransform& t, bool withScale) {
  // An axis with angle 0 gets c=1, s=0, so its factors drop out of the products below.
  const TCosSin x = CosSinOf(t.Rotate.x), y = CosSinOf(t.Rotate.y), z = CosSinOf(t.Rotate.z);
  // Rx * Ry * Rz.
  const double r[3][3] = {
      {y.c * z.c, y.c * z.s, -y.s},
      {x.s * y.s * z.c - x.c * z.s, x.s * y.s * z.s + x.c * z.c, x.s * y.c},
      {x.c * y.s * z.c + x.s * z.s, x.c * y.s * z.s - x.s * z.c, x.c * y.c},
  };
  // The rotation centre turned back about the origin: Z, then Y, then X,
  // the inverse of the X, Y, Z turn.
  double cx = t.RotateCenter.x, cy = t.RotateCenter.y, cz = t.RotateCenter.z;
  // Turns the centre about Z by -angle: with z.s = 1 (90 degrees), (1,0,z) becomes (0,-1,z).
  double a = cx * z.c + cy * z.s, b = cy * z.c - cx * z.s;
  cx = a, cy = b;
  a = cx * y.c - cz * y.s, b = cz * y.c + cx * y.s;
  cx = a, cz = b;
  a = cy * x.c + cz * x.s, b = cz * x.c - cy * x.s;
  cy = a, cz = b;
  // The rotation centre's offset once turned back, plus the translation; all angles zero leaves w
  // equal to Translate.
  double w[3] = {cx - t.RotateCenter.x + t.Translate.x, cy - t.RotateCenter.y + t.Translate.y,
                 cz - t.RotateCenter.z + t.Translate.z};
  double s[3] = {1, 1, 1};
  if (withScale) {
    s[0] = t.Scale.x, s[1] = t.Scale.y, s[2] = t.Scale.z;
    // With scale, the translation part is taken about ScaleCenter and scaled like the linear part.
    w[0] = (w[0] - t.ScaleCenter.x) * s[0];
    w[1] = (w[1] - t.ScaleCenter.y) * s[1];
    w[2] = (w[2] - t.ScaleCenter.z) * s[2];
  }
  // Row i, column j: rows 0 to 2 hold the scaled rotation, row 3 the translation w times R, and
  // column 3 stays zero except at (3,3).
  TGLMatrixf4 m;  // zeros
  for (int j = 0; j < 3; ++j) {
    // Scale(S) * R scales row i of R by s[i].
    for (int i = 0; i < 3; ++i) m.at(i, j) = static_cast<float>(s[i] * r[i][j]);
    m.at(3, j) = static_cast<float>(w[0] * r[0][j] + w[1] * r[1][j] + w[2] * r[2][j]);
  }
  m.at(3, 3) = 1;
  return m;
}

TGLMatrixf4 TVETransform::ToRotationMatrix(const TVETransform& t) {
  // Translates by -RotateCenter, rotates X, Y, Z, then translates by the centre rotated back.
  // Scale and Translate do not enter.
  TGLMatrixf4 m = TMatrix4::Identity();
  TMatrix4::Translate(m, Neg(t.RotateCenter));
  m = AxisRotations(m, t.Rotate, false);
  TMatrix4::Translate(m, UndoRotation(t.RotateCenter, t.Rotate));
  return m;
}

TGLMatrixf4 TVETransform::ToInverseMatrix(const TVETransform& t, bool withScale) {
  TGLMatrixf4 m = TMatrix4::Identity();
  // The centre is rotated forward first so that the inverse rotations that follow bring it back
  // into place.
  TMatrix4::Translate(m, TVector3::Rotate(t.RotateCenter, {}, t.Rotate, false));
  m = AxisRotations(m, t.Rotate, true);
  TMatrix4::Translate(m, Neg(t.RotateCenter));
  // Undoes the scale about ScaleCenter with per-axis reciprocals before the translation is taken
  // off.
  if (withScale) {
    TGLMatrixf4 s = TMatrix4::Identity();
    TMatrix4::Translate(s, t.ScaleCenter);
    m = TMatrix4::Mul(m, TMatrix4::Mul(s, TMatrix4::Scale(Inverse(t.Scale))));
  }
  // The translation comes off last: ToMatrix puts it in the row applied first after the rotation.
  TMatrix4::Translate(m, Neg(t.Translate));
  return m;
}

void TVETransform::PublishTransform(TVEPropertyEditor& editor, TVEEditorHandle group, TVETransform& t,
                                    const std::function<void()>& changed) {
  // h takes each new entry's handle and is overwritten each time; only advanced is used again.
  TVEEditorHandle h = nullptr, advanced = nullptr;
  editor.AddVec3Property(group, "Translate", h, changed, 0, &t.Translate);
  editor.AddVec3Property(group, "Rotate", h, changed, 0, &t.Rotate);
  editor.AddVec3Property(group, "Scale", h, changed, 0, &t.Scale);
  editor.AddGroup(group, "Advanced", advanced, 0);
  editor.AddVec3Property(advanced, "RotateCenter", h, changed, 0, &t.RotateCenter);
  editor.AddVec3Property(advanced, "ScaleCenter", h, changed, 0, &t.ScaleCenter);
}

// ---- TVEVertexList

TVEVertexList::TVEVertexList(TVEVBOAdapterLib* adapters)
    : FAdapters(adapters),
      FBase(std::make_unique<TVEPrimitive>()),
      FFinal(std::make_unique<TVEPrimitive>()),
      FShaderProperties(std::make_unique<TVEShaderProperties>()) {
  // The engine's default set plus what level geometry is at creation.
  Collisions = NormalizeCollisionTypes({ctPhysics, ctOpaque, ctLightBlocker, ctIncludeRaycast, ctSimple,
                                        ctDetailed, ctStatic});
  // Starts with zero translation and rotation, unit scale and zero centres.
  ResetTransform();
  // Texture centres sit at 0.5, the middle of the unit texture square, so texture scale and
  // rotation pivot there.
  ResetTexTransform();
}

TVEVertexList::~TVEVertexList() {
  // The part belongs to the adapter, so it is handed back there before this list's members go
  // away.
  FreeVBOPart();
  FMaterial = nullptr;
}

TVEVertex* TVEVertexList::Added(TVEVertex* vertex) {
  // The hook may return a different pointer than the vertex stored in the base array; every Add
  // and InternalAdd returns what the hook gives.
  return OnVertexAdded ? OnVertexAdded(*this, vertex) : vertex;
}

// Each overload only adds to the base array; final vertices and the buffer change only on
// UpdateVertice and UpdateVBO.
TVEVertex* TVEVertexList::Add(const TGLVectorf3& p, const TGLVectorf3& n) { return Added(FBase->AddVertex(p, n)); }
TVEVertex* TVEVertexList::Add(const TGLVectorf3& p, const TGLVectorf3& n, const TGLVectorf2& t) {
  return Added(FBase->AddVertex(p, n, t));
}
TVEVertex* TVEVertexList::Add(const TGLVectorf3& p, const TGLVectorf3& n, const TGLVectorf2& t0,
                              const TGLVectorf2& t1) {
  return Added(FBase->AddVertex(p, n, t0, t1));
}
TVEVertex* TVEVertexList::Add(const TGLVectorf3& p, const TGLVectorf3& n, const TGLVectorf2& t, bool twoSets) {
  // twoSets false gives a vertex with a single set.
  return Added(twoSets ? FBase->AddVertex(p, n, t, t) : FBase->AddVertex(p, n, t));
}
TVEVertex* TVEVertexList::Add(const TGLVectorf3& p, const TGLVectorf3& n, const TGLVectorf4& t) {
  return Added(FBase->AddVertex(p, n, t));
}
TVEVertex* TVEVertexList::Add(const TGLVectorf3& p, const TGLVectorf3& n, const TGLVectorf4& t0,
                              const TGLVectorf4& t1) {
  return Added(FBase->AddVertex(p, n, t0, t1));
}
TVEVertex* TVEVertexList::Add(const TGLVectorf3& p, const TGLVectorf3& n, const TGLVectorf4& t, bool twoSets) {
  return Added(twoSets ? FBase->AddVertex(p, n, t, t) : FBase->AddVertex(p, n, t));
}
// Copies an existing record, with all its sets and colour, into the base array.
TVEVertex* TVEVertexList::InternalAdd(const TVEVertex& vertex) { return Added(FBase->Add(vertex)); }

void TVEVertexList::Clear() {
  // Both arrays are emptied; SetMaterial(nullptr) then drops the material and, if one was set, the
  // shader properties built for it.
  FBase->Clear();
  FFinal->Clear();
  SetMaterial(nullptr);
}

void TVEVertexList::Assign(const TVEVertexList& source) {
  // Clear empties this list first, so vertices are not appended after its own.
  Clear();
  for (const TVEVertex* v : source.FBase->Vertices())
    if (v) FBase->Add(*v);
  // A source that carries final vertices only (a loaded map drops the base
  // ones) hands those on, or the copy would have nothing to draw or save.
  if (source.FBase->GetCount() == 0)
    for (const TVEVertex* v : source.FFinal->Vertices())
      if (v) FFinal->Add(*v);
  RotateOrder = source.RotateOrder;
  FMaterial = source.FMaterial;
  // FMaterial is set directly, so no shader properties are built here; the source's are copied at
  // the end instead.
  FBase->Material = FFinal->Material = FMaterial;
  Transform = source.Transform;
  Texture = source.Texture;
  Collisions = source.Collisions;
  StaticGeometry = source.StaticGeometry;
  Template = source.Template;
  FIncludeVerticeColor = source.FIncludeVerticeColor;
  ForceIncludeTangent = source.ForceIncludeTangent;
  // The final array is rebuilt under the copied transform, then the buffer part is made or updated
  // for it.
  UpdateVertice();
  UpdateVBO();
  SetEnabled(source.FEnabled);  // after the part is made: it carries the visibility
  // Copied last, so they are the source's own, including edits made after they were built.
  FShaderProperties->Assign(*source.FShaderProperties);
}

void TVEVertexList::ResetTransform() { Transform = TVETransform::Identity(); }

void TVEVertexList::ResetTexTransform() {
  Texture = TVETransform::Identity();
  Texture.ScaleCenter = {0.5f, 0.5f, 0.5f};
  Texture.RotateCenter = {0.5f, 0.5f, 0.5f};
}

void TVEVertexList::SetEnabled(bool value) {
  // The flag is kept even with no part, so a part made later picks it up in UpdateVBO.
  FEnabled = value;
  if (FPart) FPart->Visible = value;
}

void TVEVertexList::SetIncludeVerticeColor(bool value) {
  // Null entries are skipped; the flag goes on every base vertex and then reaches the final array
  // through UpdateVertice.
  for (TVEVertex* v : FBase->Vertices())
    if (v) v->HasColor = value;
  FIncludeVerticeColor = value;
  UpdateVertice();
}

void TVEVertexList::FillShaderProperties() {
  // Records which material these properties belong to, so SetMaterial can tell when they must be
  // rebuilt.
  FPropertiesFor = FMaterial;
  FShaderProperties->Clear();
  if (!FMaterial) return;
  // The material's own shader properties come first; the face colours and shininess are added
  // after them.
  if (FMaterial->ShaderProperty) FShaderProperties->Assign(*FMaterial->ShaderProperty);
  if (const TVEFaceProperties* face = FMaterial->FaceProperties.get()) {
    // Five colour entries, one per GL target, each taking the face property's value.
    const std::pair<std::int32_t, TGLVectorf4> colours[] = {
        {GL_CURRENT_COLOR, face->Color}, {GL_AMBIENT, face->Ambient},   {GL_DIFFUSE, face->Diffuse},
        {GL_SPECULAR, face->Specular},   {GL_EMISSION, face->Emission},
    };
    for (const auto& [target, value] : colours) {
      auto c = std::make_unique<TVEMaterialColor>();
      c->Target = target;
      c->Value = value;
      FShaderProperties->Add(std::move(c));
    }
    // Shininess is added as an integer property under GL_SHININESS.
    auto shininess = std::make_unique<TVEMaterialIntProperty>();
    shininess->Target = GL_SHININESS;
    shininess->Value = face->Shininess;
    FShaderProperties->Add(std::move(shininess));
  }
}

void TVEVertexList::SetMaterial(TVEMaterial* material) {
  // Properties are rebuilt only when the material differs from the one they were made for, so
  // setting the same material again keeps per-object edits.
  if (material != FPropertiesFor) {
    FMaterial = material;
    FillShaderProperties();
  }
  FMaterial = material;
  // Collision queries read the material from the primitives.
  FBase->Material = FFinal->Material = FMaterial;
  // The adapter depends on material and first final vertex. If another adapter would take this
  // vertex, the part is freed and made again in the right buffer.
  if (FAdapter && FAdapters && FFinal->GetCount() > 0) {
    if (FAdapters->GetAdapter(FMaterial, *FFinal->GetItem(0)) != FAdapter) {
      FreeVBOPart();
      UpdateVBO();
    }
  }
}

TVEVertex TVEVertexList::FinalOf(const TVEVertex& base) const {
  TVEVertex v;
  TVEPrimitive::CopyVertex(base, v);
  const TVETransform& t = Transform;
  // Each step runs only when it changes something: a zero translation, unit scale or zero rotation
  // is skipped.
  const bool T = !IsZero(t.Translate), S = !IsOne(t.Scale), R = !IsZero(t.Rotate);
  if (T || S || R) {
    TGLVectorf3 p = v.Position;
    // Order is scale, then rotate about RotateCenter in RotateOrder, then translate;
    // TransformPoint follows the same order.
    if (S) p = ScaleAbout(p, t.ScaleCenter, t.Scale);
    if (R) {
      p = Vec3RotateOrdered(p, t.RotateCenter, t.Rotate, RotateOrder);
      // Normals are rotated about the origin and not scaled or moved.
      v.Normal = Vec3RotateOrdered(v.Normal, {}, t.Rotate, RotateOrder);
    }
    if (T) p = Vec3Add(p, t.Translate);
    v.Position = p;
  }
  const TVETransform& x = Texture;
  const bool tt = !IsZero(x.Translate), ts = !IsOne(x.Scale), tr = !IsZero(x.Rotate);
  if (tt || ts || tr) {
    // Every set gets the texture transform on its first three components, and its fourth is set to
    // 1.
    for (TGLVectorf4& set : v.TexCoords) {
      TGLVectorf3 q = XYZ(set);
      if (ts) q = ScaleAbout(q, x.ScaleCenter, x.Scale);
      if (tr) q = TVector3::Rotate(q, x.RotateCenter, x.Rotate, false);
      if (tt) q = Vec3Add(q, x.Translate);
      set = {q.x, q.y, q.z, 1};
    }
  }
  return v;
}

void TVEVertexList::UpdateVertice() {
  const int count = FBase->GetCount();
  // A list that carries final vertices only (stored so, or loaded by a map,
  // which drops the base ones) keeps them: nothing could make them again.
  if (count == 0 && FFinal->GetCount() > 0) return;
  // A size mismatch throws the final array away; same-sized arrays are refreshed in place so
  // existing final vertex objects stay.
  if (FFinal->GetCount() != count) FFinal->Clear();
  // Capacity is preset only when starting empty, so the adds below do not allocate one by one.
  if (FFinal->GetCount() == 0 && FFinal->VertexCache().Capacity() != count) FFinal->VertexCache().SetCapacity(count);
  for (int i = 0; i < count; ++i) {
    const TVEVertex* base = FBase->GetItem(i);
    if (!base) continue;
    const TVEVertex final = FinalOf(*base);
    // Overwrites the final vertex at the same index when one exists; otherwise appends.
    if (TVEVertex* existing = FFinal->GetItem(i))
      TVEPrimitive::CopyVertex(final, *existing);
    else
      FFinal->Add(final);
  }
  // Tangents are needed when the material's count or ForceIncludeTangent asks for 2 or more: count
  // 1 with ForceIncludeTangent gives max(1,2)=2. They are computed only when the final vertices
  // have at least two texture sets.
  const int wanted = std::max(FMaterial ? FMaterial->Count() : 0, ForceIncludeTangent ? 2 : -1);
  if (wanted > 1 && FFinal->GetTexCoordSetCount() > 1) FFinal->CalculateTangents();
}

// Null until UpdateVBO has made a part.
TVEVBO* TVEVertexList::VBO() const { return FPart ? FPart->GetVBO() : nullptr; }

void TVEVertexList::FreeVBOPart() {
  // Removal goes through the adapter that made the part; both fields are then cleared, so a second
  // call does nothing.
  if (FPart && FAdapter) FAdapter->RemovePart(FPart);
  FPart = nullptr;
  FAdapter = nullptr;
}

void TVEVertexList::UpdateVBO() {
  // A list made without adapters never draws, so it never gets a part.
  if (!FAdapters) return;
  // Nothing to draw: any old part is freed.
  if (FFinal->GetCount() == 0 || !FFinal->GetItem(0)) {
    FreeVBOPart();
    return;
  }
  TVEVBOAdapter* adapter = FAdapters->GetAdapter(FMaterial, *FFinal->GetItem(0));
  // A new material or vertex layout can pick another adapter, and the old part is then removed
  // from the old buffer.
  if (adapter != FAdapter) {
    FreeVBOPart();
    FAdapter = adapter;
  }
  // No adapter fits this material and layout: the list keeps no part.
  if (!FAdapter) return;
  if (FPart) {
    // Same row count lets the part rewrite its rows in place; any other count needs a full
    // rebuild.
    if (FPart->RowCount() == static_cast<std::uint32_t>(FFinal->GetCount()))
      FPart->Update();
    else
      FPart->Rebuild();
  } else {
    // The callback reads FFinal whenever the buffer writes the part, so it sees the current final
    // vertices. Suspended makes it write nothing.
    FPart = FAdapter->AddPart([this](TVEVBOPart&, TVEVBOWriterBase& writer) {
      if (!Suspended) FFinal->WriteToWriter(writer);
    });
  }
  if (BoundingSphere) {
    // The first sphere gives the box: centre (1,2,3), radius 0.5 gives min (0.5,1.5,2.5) and max
    // (1.5,2.5,3.5).
    const TGLVectorf4& s = BoundingSphere[0];
    FPart->BoundsMin = {s.x - s.w, s.y - s.w, s.z - s.w};
    FPart->BoundsMax = {s.x + s.w, s.y + s.w, s.z + s.w};
  }
  // The part points at this list's properties, which it does not own, and takes the current
  // visibility.
  FPart->ShaderProperties = FShaderProperties.get();
  FPart->Visible = FEnabled;
  FBase->Material = FFinal->Material = FMaterial;
}

TGLVectorf3 TVEVertexList::RotatePoint(const TGLVectorf3& point) const {
  // Only the rotation about RotateCenter, in RotateOrder, with no scale or translation.
  return Vec3RotateOrdered(point, Transform.RotateCenter, Transform.Rotate, RotateOrder);
}

TGLVectorf3 TVEVertexList::TransformPoint(const TGLVectorf3& point, bool withRotation) const {
  // Scale about ScaleCenter, optional rotation, then translation: the order FinalOf applies to
  // positions.
  TGLVectorf3 p = ScaleAbout(point, Transform.ScaleCenter, Transform.Scale);
  if (withRotation) p = RotatePoint(p);
  return Vec3Add(p, Transform.Translate);
}

TGLVectorf3 TVEVertexList::ApplyReverseTransform(const TGLVectorf3& point, bool withTranslation) const {
  TGLVectorf3 p = withTranslation ? Vec3Sub(point, Transform.Translate) : point;
  // Undoes the rotation with negated angles in the opposite axis order, then the scale with
  // reciprocal factors, the reverse of TransformPoint.
  p = Vec3RotateOrdered(p, Transform.RotateCenter, Neg(Transform.Rotate), Reversed(RotateOrder));
  return ScaleAbout(p, Transform.ScaleCenter, Inverse(Transform.Scale));
}

TVEVertex TVEVertexList::TransformVertex(const TVEVertex& vertex, bool packedTexture) const {
  TVEVertex v;
  TVEPrimitive::CopyVertex(vertex, v);
  const TVETransform& t = Transform;
  // Undoes FinalOf in reverse: translation off, rotation back with negated angles and reversed
  // order, then the scale with reciprocal factors. Unlike FinalOf the steps run even when the
  // transform is identity.
  TGLVectorf3 p = Vec3Sub(v.Position, t.Translate);
  if (!IsZero(t.Rotate)) {
    const TVEVectorOrder back = Reversed(RotateOrder);
    v.Normal = Vec3RotateOrdered(v.Normal, {}, Neg(t.Rotate), back);
    p = Vec3RotateOrdered(p, t.RotateCenter, Neg(t.Rotate), back);
  }
  v.Position = ScaleAbout(p, t.ScaleCenter, Inverse(t.Scale));

  const TVETransform& x = Texture;
  // Texture inverse: translation off, rotation undone by the helper's inverse mode, then the scale
  // undone about ScaleCenter.
  auto back = [&](TGLVectorf3 q) {
    q = Vec3Sub(q, x.Translate);
    if (!IsZero(x.Rotate)) q = TVector3::Rotate(q, x.RotateCenter, Neg(x.Rotate), true);
    return ScaleAbout(q, x.ScaleCenter, Inverse(x.Scale));
  };
  // Packed mode needs at least two sets; otherwise each set is mapped back whole.
  if (packedTexture && TexSets(v) > 1) {
    // The pair packs one point into the fourth components of sets 0 and 1.
    const TGLVectorf3 q = back({v.TexCoords[0].w, v.TexCoords[1].w, 0});
    v.TexCoords[0].w = q.x;
    // Only the fourth components change; the first three of sets 0 and 1 keep their values.
    v.TexCoords[1].w = q.y;
  } else {
    for (TGLVectorf4& set : v.TexCoords) {
      const TGLVectorf3 q = back(XYZ(set));
      set = {q.x, q.y, q.z, 1};
    }
  }
  return v;
}

void TVEVertexList::Tesselate() {
  // The count is taken once, so triangles appended below are not split again in the same call.
  const int count = FBase->GetCount();
  for (int i = 0; i + 2 < count; i += 3) {
    TVEVertex* A = FBase->GetItem(i);
    TVEVertex* B = FBase->GetItem(i + 1);
    TVEVertex* C = FBase->GetItem(i + 2);
    if (!A || !B || !C) continue;
    // a is AB, b is AC, c is BC; the longest edge is split. With a=5, b=3, c=4: a>b and a>c, so
    // AB.
    const float a = Vec3Distance(A->Position, B->Position);
    const float b = Vec3Distance(A->Position, C->Position);
    const float c = Vec3Distance(B->Position, C->Position);
    enum { AB, BC, AC } edge;
    if (a > b)
      edge = a > c ? AB : BC;
    else
      edge = b > c ? AC : BC;
    const TVEVertex* first = edge == BC ? B : A;
    const TVEVertex* second = edge == AB ? B : C;

    TVEVertex m;
    // The midpoint takes half of each of position, normal and colour; the colour flag comes from
    // first.
    m.Position = Vec3Scale(Vec3Add(first->Position, second->Position), 0.5f);
    m.Normal = Vec3Scale(Vec3Add(first->Normal, second->Normal), 0.5f);
    m.Color = Vec4Scale(Vec4Add(first->Color, second->Color), 0.5f);
    m.HasColor = first->HasColor;
    // The midpoint has as many sets as first; sets that second lacks count as zero, which halves
    // first's value.
    ResizeTexSets(m, TexSets(*first));
    for (int k = 0; k < TexSets(m); ++k) {
      const TGLVectorf4 other = k < TexSets(*second) ? second->TexCoords[static_cast<std::size_t>(k)] : TGLVectorf4{};
      m.TexCoords[static_cast<std::size_t>(k)] =
          Vec4Scale(Vec4Add(first->TexCoords[static_cast<std::size_t>(k)], other), 0.5f);
    }
    // Copies are taken before B or C is overwritten, so the new triangle still gets the old
    // corners.
    TVEVertex oldB, oldC;
    TVEPrimitive::CopyVertex(*B, oldB);
    TVEPrimitive::CopyVertex(*C, oldC);
    TVEVertex oldA;
    TVEPrimitive::CopyVertex(*A, oldA);
    // The original triangle keeps one half in place: the split edge's far end becomes the
    // midpoint, so for AB the triangle becomes A, M, C.
    TVEPrimitive::CopyVertex(m, edge == AB ? *B : *C);
    switch (edge) {
      case AB:
        // The other half is appended in the same winding: B, C, M for AB; C, A, M for BC; C, M, B
        // for AC.
        InternalAdd(oldB), InternalAdd(oldC), InternalAdd(m);
        break;
      case BC:
        InternalAdd(oldC), InternalAdd(oldA), InternalAdd(m);
        break;
      case AC:
        InternalAdd(oldC), InternalAdd(m), InternalAdd(oldB);
        break;
    }
  }
}

// ---- record

void TVEVertexList::ReadVertices(TStream& s, TVEPrimitive& into, int version) {
  // The target is emptied first, so a read that fails leaves it without any old vertices.
  into.Clear();
  if (version >= 6) {
    // From version 6 one set count k, in one byte, holds for all records.
    const int k = H::ReadByte(s);
    const std::int32_t count = H::ReadInteger(s);
    // 41 + 16k bytes each: k = 2 gives 73.
    const std::int64_t record = kRecordFixedBytes + 16 * k;
    CheckCount(s, count, record);
    // The raw records arrive in blocks of one read each, so memory grows only
    // with the bytes that came, whatever the count claims; once all are here
    // the vertices get one block of their own, not an allocation each.
    const std::int64_t perBlock = std::max<std::int64_t>(1, 65536 / record) * record;
    const std::int64_t total = static_cast<std::int64_t>(count) * record;
    std::string raw;
    // 1000 records of 73 bytes take two reads, 65481 and then 7519 bytes.
    for (std::int64_t done = 0; done < total;) {
      const std::int64_t n = std::min(perBlock, total - done);
      raw.resize(static_cast<std::size_t>(done + n));
      s.ReadBuffer(raw.data() + done, n);
      done += n;
    }
    into.VertexCache().SetCapacity(count);
    const char* p = raw.data();
    // Each vertex comes from AddVertex and is then filled from the raw bytes; p moves past one
    // record per call.
    for (std::int32_t i = 0; i < count; ++i) ParseVertex(p, *into.AddVertex({}, {}), k);
  } else {
    const std::int32_t count = H::ReadInteger(s);
    // In the older layout each record carries its own 4-byte set count, so the smallest record has
    // 4 + 41 bytes.
    CheckCount(s, count, 4 + kRecordFixedBytes);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t k = H::ReadInteger(s);
      if (k < 0 || k > kMaxOldTexSets) throw EReadError("Invalid texture coordinate set count");
      // Checks that this one record, with its own set count, fits in the bytes left.
      CheckCount(s, 1, kRecordFixedBytes + 16 * k);
      TVEVertex v;
      ReadVertexBody(s, v, k);
      into.Add(v);
    }
  }
}

void TVEVertexList::WriteVertices(TStream& s, const TVEPrimitive& from, int sets) const {
  // The set count goes out as one byte; the caller keeps it at 255 or below.
  H::WriteByte(s, static_cast<std::uint8_t>(sets));
  H::WriteInteger(s, from.GetCount());
  const TGLVectorf4 zero{};
  for (const TVEVertex* v : from.Vertices()) {
    H::WriteVec3(s, v->Position);
    H::WriteVec3(s, v->Normal);
    // Every record carries exactly the first vertex's set count, so a reader sizes them all alike.
    for (int k = 0; k < sets; ++k) H::WriteVec4(s, k < TexSets(*v) ? v->TexCoords[static_cast<std::size_t>(k)] : zero);
    H::WriteByte(s, v->HasColor ? 1 : 0);
    H::WriteVec4(s, v->Color);
  }
}

void TVEVertexList::LoadFromStream(TStream& s, TVEEngineData* engineData) {
  // LoadRecord can throw from any read; the catch empties both vertex arrays and passes the error
  // on.
  try {
    LoadRecord(s, engineData);
  } catch (...) {
    // Nothing half read stays behind.
    FBase->Clear();
    FFinal->Clear();
    throw;
  }
}

void TVEVertexList::LoadRecord(TStream& s, TVEEngineData* engineData) {
  const int version = H::ReadVersion(s);
  if (version < 1 || version > 10) H::RaiseVersionError();
  // Before version 3 there is no mode byte, and mode 0 means both arrays follow.
  const int mode = version >= 3 ? H::ReadByte(s) : 0;
  if (version >= 7) FIncludeVerticeColor = H::ReadByte(s) != 0;
  if (version >= 8) ForceIncludeTangent = H::ReadByte(s) != 0;
  // Mode 0 streams both arrays, mode 1 the final ones only, and mode 2 neither.
  if (mode == 0)
    ReadVertices(s, *FBase, version);
  else
    FBase->Clear();
  if (mode == 0 || mode == 1)
    ReadVertices(s, *FFinal, version);
  else
    FFinal->Clear();

  std::string materialName;
  H::ReadAnsiString(s, materialName);
  TVEMaterial* material = nullptr;
  // An empty name means no material. A name with no match, or no engine data to search, logs a
  // warning and leaves the list without a material.
  if (!materialName.empty() && engineData) {
    material = engineData->Material().GetItemN(materialName);
    if (!material) VEEventLog().Warning("MapVertice", "Material not found: " + materialName);
  } else if (!materialName.empty()) {
    VEEventLog().Warning("MapVertice", "Material not found: " + materialName);
  }
  // Runs the material logic, so shader properties are built for the loaded material; version 9
  // records then replace them below.
  SetMaterial(material);

  Transform.Read(s);
  Texture.Read(s);
  if (version >= 5) {
    const int order = H::ReadByte(s);
    // A byte above 5 names no order and falls back to orderXYZ.
    RotateOrder = order <= 5 ? static_cast<TVEVectorOrder>(order) : TVEVectorOrder::orderXYZ;
  }
  // SetEnabled also sets a part's visibility if one exists.
  if (version >= 2) SetEnabled(H::ReadByte(s) != 0);

  if (version >= 10) {
    Collisions.Bits = H::ReadCardinal(s);
  } else {
    // Older records map their flags onto collision types. Before version 4, simple and detailed
    // take the enabled state and dynamic is false.
    bool simple = FEnabled, detailed = FEnabled, dynamic = false;
    if (version >= 4) {
      simple = H::ReadByte(s) != 0;
      detailed = H::ReadByte(s) != 0;
      dynamic = H::ReadByte(s) != 0;
    }
    // Either flag makes the object raycast-visible; neither gives ctIgnoreRaycast.
    TVECollisionTypes c{simple || detailed ? ctIncludeRaycast : ctIgnoreRaycast};
    if (detailed)
      for (auto t : {ctDetailed, ctPhysics, ctOpaque, ctLightBlocker}) c.Include(t);
    if (simple)
      for (auto t : {ctSimple, ctTransparent, ctLightTransparent}) c.Include(t);
    // Every mapped set gets exactly one of ctDynamic and ctStatic.
    c.Include(dynamic ? ctDynamic : ctStatic);
    Collisions = NormalizeCollisionTypes(c);
  }
  if (version >= 4) {
    StaticGeometry = H::ReadByte(s) != 0;
    Template = H::ReadByte(s) != 0;
  } else {
    // Older records treat a disabled list as a template.
    Template = !FEnabled;
  }

  if (version >= 9) {
    std::string text;
    H::ReadAnsiString(s, text);
    // An empty string keeps the shader properties SetMaterial built for the material.
    if (!text.empty()) {
      pugi::xml_document doc;
      // Text that does not parse fails the whole load, and the catch in LoadFromStream empties
      // both arrays.
      if (!doc.load_buffer(text.data(), text.size())) throw EReadError("Invalid shader property document");
      FShaderProperties->LoadFromNode(doc.child("properties"));
    }
  } else {
    // Records older than version 9 carry no properties, so they are built from the material.
    FillShaderProperties();
  }
}

void TVEVertexList::SaveToStream(TStream& s, bool storeFlag) const {
  H::WriteVersion(s, 10);
  // storeFlag false writes both arrays (mode 0). Otherwise a template writes none (2) and any
  // other list writes only the final ones (1).
  const int mode = !storeFlag ? 0 : (Template ? 2 : 1);
  H::WriteByte(s, static_cast<std::uint8_t>(mode));
  H::WriteByte(s, FIncludeVerticeColor ? 1 : 0);
  H::WriteByte(s, ForceIncludeTangent ? 1 : 0);
  // A list whose base vertices were dropped after loading writes its final
  // ones: their first vertex decides the set count, or their texture
  // coordinates would be lost.
  const TVEVertex* first = FBase->GetItem(0);
  if (!first) first = FFinal->GetItem(0);
  // One count for every record, capped at the one-byte limit; no vertices gives 0.
  const int sets = first ? std::min(TexSets(*first), 255) : 0;
  if (mode == 0) WriteVertices(s, *FBase, sets);
  if (mode == 0 || mode == 1) WriteVertices(s, *FFinal, sets);
  // The material goes out by name only; the loader looks it up again in the engine data.
  H::WriteAnsiString(s, FMaterial ? FMaterial->Name() : std::string());
  Transform.Write(s);
  Texture.Write(s);
  H::WriteByte(s, static_cast<std::uint8_t>(RotateOrder));
  H::WriteByte(s, FEnabled ? 1 : 0);
  H::WriteCardinal(s, Collisions.Bits);
  H::WriteByte(s, StaticGeometry ? 1 : 0);
  H::WriteByte(s, Template ? 1 : 0);
  std::string text;
  // Properties are written only when there are any; an empty string tells the loader to keep those
  // built from the material.
  if (FShaderProperties->Count() > 0) {
    pugi::xml_document doc;
    TVEXMLElement root = doc.append_child("properties");
    FShaderProperties->SaveToNode(root);
    text = RecordDocumentText(doc);
  }
  H::WriteAnsiString(s, text);
}

}  // namespace vesk
