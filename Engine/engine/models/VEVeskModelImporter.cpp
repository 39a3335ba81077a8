/*
 * Reads and writes the engine's binary model format. Import reads the whole stream into memory and
 * checks the four-byte magic and the version byte. It then walks meshes, primitives and vertices
 * through TVskReader, creating each mesh and primitive as its record begins. Export writes the
 * same layout, field by field, into a string and hands it to the stream in one call. Both sides
 * copy values byte for byte as the machine holds them, so multi-byte fields are in host byte
 * order. Tangents are stored after a vertex's texture sets, and Import packs them back into the
 * first two sets.
 */
#include "Engine/engine/models/VEVeskModelImporter.h"

#include <cstring>
#include <optional>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/vbo/VEMaterial.h"
#include "platform/codepage.h"

namespace vesk {

namespace {

// Smallest records after their count: a string is at least its count; a mesh
// its name and primitive count; a primitive its name, flags and vertex count;
// a vertex position, normal, colour flag and colour, set count, tangent flag.
constexpr std::size_t kMinMesh = 4 + 4;
// A primitive is 10 bytes at least: an empty material name is only its 4-byte count.
constexpr std::size_t kMinPrimitive = 4 + 1 + 1 + 4;
// A vertex is 43 bytes at least: no texture sets and no tangent bytes.
constexpr std::size_t kMinVertex = 12 + 12 + 1 + 16 + 1 + 1;

// Reads out of the file's bytes; every read and count is checked against the
// bytes left, so a forged count allocates nothing.
class TVskReader {
 public:
  explicit TVskReader(std::string_view bytes)
      : FPos(reinterpret_cast<const unsigned char*>(bytes.data())), FEnd(FPos + bytes.size()) {}

  std::size_t Left() const { return static_cast<std::size_t>(FEnd - FPos); }

  void Bytes(void* to, std::size_t n, const char* what) {
    if (Left() < n) throw EReadError(std::string("File ends in the ") + what);
    std::memcpy(to, FPos, n);
    FPos += n;
  }
  template <class T>
  T Value(const char* what) {
    T v;
    Bytes(&v, sizeof v, what);
    return v;
  }
  // A count of records of at least minSize bytes each.
  std::int32_t Count(const char* what, std::size_t minSize) {
    const auto n = Value<std::int32_t>(what);
    // The check divides instead of multiplying, so it cannot overflow. With 100 bytes left and
    // minSize 43, 100/43 is 2, so a count of 3 throws. A zero or negative count passes, and the
    // caller's loop then runs no times.
    if (n > 0 && static_cast<std::size_t>(n) > Left() / minSize)
      throw EReadError(std::string(what) + " " + std::to_string(n) + " is larger than the file");
    return n;
  }
  std::string Text(const char* what) {
    const auto n = Value<std::int32_t>(what);
    // A zero or negative length gives an empty string, and Import takes an empty material name as
    // no material.
    if (n <= 0) return {};
    if (static_cast<std::size_t>(n) > Left()) throw EReadError(std::string("File ends in the ") + what);
    std::string_view ansi(reinterpret_cast<const char*>(FPos), static_cast<std::size_t>(n));
    FPos += n;
    return platform::AnsiToUtf8(ansi);
  }

 private:
  const unsigned char* FPos;
  const unsigned char* FEnd;
};

void PutBytes(std::string& out, const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); }

template <class T>
void Put(std::string& out, const T& v) {
  PutBytes(out, &v, sizeof v);
}

void PutText(std::string& out, const std::string& ansi) {
  Put(out, static_cast<std::int32_t>(ansi.size()));
  out += ansi;
}

std::string AnsiName(const std::string& utf8, const char* what) {
  std::optional<std::string> ansi = platform::Utf8ToAnsi(utf8);
  if (!ansi) throw EWriteError(std::string(what) + " \"" + utf8 + "\" cannot be written in the ANSI code page");
  return *ansi;
}

bool TangentsStored(const TVEPrimitive& primitive, const TVEVertex& vertex) {
  // Tangents are written only when the primitive's material has a Count() above 1 and the vertex
  // has at least two sets. Import tests the same `sets > 1` before it reads them.
  return primitive.Material && primitive.Material->Count() > 1 && vertex.TexCoords.size() > 1;
}

}  // namespace

const TVEModelImporterClass& TVEVeskModelImporter::Class() {
  static const TVEModelImporterClass c{"TVEVeskModelImporter", &SupportsExtension, &GetExtension, &CanExport,
                                       []() -> std::unique_ptr<TVEModelImporter> {
                                         return std::make_unique<TVEVeskModelImporter>();
                                       }};
  return c;
}

void TVEVeskModelImporter::Import(TStream& stream, const TVEModelImportOptions& options) {
  const std::string bytes = ReadStreamRest(stream);
  // The magic is compared before the file is checked for a version byte, so a 4-byte file with the
  // wrong magic gives a version error, not a short-read error.
  if (bytes.size() < 4) throw EVEException("Could not read stream version");
  std::uint32_t magic;
  std::memcpy(&magic, bytes.data(), 4);
  if (magic != kMagic) TVEStreamHelper::RaiseVersionError();
  if (bytes.size() < 5) throw EVEException("Could not read stream version");
  if (static_cast<std::uint8_t>(bytes[4]) != kVersion) TVEStreamHelper::RaiseVersionError();

  TVskReader in(std::string_view(bytes).substr(5));
  const std::int32_t meshes = in.Count("mesh count", kMinMesh);
  for (std::int32_t m = 0; m < meshes; ++m) {
    TVEMesh* mesh = CreateMesh(in.Text("mesh name"));
    const std::int32_t primitives = in.Count("primitive count", kMinPrimitive);
    for (std::int32_t p = 0; p < primitives; ++p) {
      const std::string materialName = in.Text("material name");
      // An empty name is how a primitive without a material was written.
      TVEMaterial* material = materialName.empty() ? nullptr : FindMaterial(materialName, options.MaterialPrefix);
      TVEPrimitive* primitive = CreatePrimitive(*mesh, material);
      primitive->Flag1 = in.Value<std::uint8_t>("primitive flags") != 0;
      primitive->Flag2 = in.Value<std::uint8_t>("primitive flags") != 0;
      const std::int32_t vertices = in.Count("vertex count", kMinVertex);
      if (vertices <= 0) continue;
      primitive->VertexCache().SetCapacity(vertices);
      // One vertex is reused for every record. Each field is overwritten, including Color when
      // HasColor is false, and TexCoords is resized to this record's set count.
      TVEVertex v;
      for (std::int32_t i = 0; i < vertices; ++i) {
        in.Bytes(&v.Position.x, 12, "vertex position");
        in.Bytes(&v.Normal.x, 12, "vertex normal");
        v.HasColor = in.Value<std::uint8_t>("vertex colour") != 0;
        in.Bytes(&v.Color.x, 16, "vertex colour");
        const std::uint8_t sets = in.Value<std::uint8_t>("texture set count");
        // The set count is one byte, so it can reach 255; any value above 127 throws before bytes
        // are read for it.
        if (sets > kMaxSets) throw EReadError("Texture set count " + std::to_string(sets) + " is above 127");
        v.TexCoords.resize(sets);
        in.Bytes(v.TexCoords.data(), sets * sizeof(TGLVectorf4), "texture sets");
        const bool tangents = in.Value<std::uint8_t>("tangent flag") != 0;
        // When the flag is set but there are fewer than two sets, no tangent bytes follow, which
        // matches what Export writes.
        if (tangents && sets > 1) {
          TGLVectorf3 tangent, bitangent;
          in.Bytes(&tangent.x, 12, "tangent");
          in.Bytes(&bitangent.x, 12, "bitangent");
          // Example: stored sets (0.25, 0.75, 0, 1), tangent t and bitangent b give set 0 = (t,
          // 0.25) and set 1 = (b, 0.75). This is the packed form that Export started from.
          const float u = v.TexCoords[0][0], w = v.TexCoords[0][1];
          v.TexCoords[0] = {tangent[0], tangent[1], tangent[2], u};
          v.TexCoords[1] = {bitangent[0], bitangent[1], bitangent[2], w};
        }
        // Position and normal go through TransformVertex before the vertex is added.
        TransformVertex(v.Position, v.Normal);
        primitive->Add(v);
      }
    }
  }
}

void TVEVeskModelImporter::Export(TStream& stream, std::span<TVEMesh* const> meshes) {
  std::string out;
  Put(out, kMagic);
  Put(out, kVersion);
  Put(out, static_cast<std::int32_t>(meshes.size()));
  for (const TVEMesh* mesh : meshes) {
    PutText(out, AnsiName(mesh->Name(), "Mesh name"));
    Put(out, static_cast<std::int32_t>(mesh->Primitives().size()));
    for (const TVEPrimitive* primitive : mesh->Primitives()) {
      // A primitive without a material is written with an empty name, which Import reads back as
      // no material.
      PutText(out, primitive->Material ? AnsiName(primitive->Material->Name(), "Material name") : std::string());
      Put(out, static_cast<std::uint8_t>(primitive->Flag1));
      Put(out, static_cast<std::uint8_t>(primitive->Flag2));
      Put(out, static_cast<std::int32_t>(primitive->GetCount()));
      for (const TVEVertex* v : primitive->Vertices()) {
        // The set count must fit the byte Import reads and stay within its limit of 127.
        if (v->TexCoords.size() > kMaxSets)
          throw EWriteError("A vertex of mesh \"" + mesh->Name() + "\" has more than 127 texture sets");
        PutBytes(out, &v->Position.x, 12);
        PutBytes(out, &v->Normal.x, 12);
        Put(out, static_cast<std::uint8_t>(v->HasColor));
        PutBytes(out, &v->Color.x, 16);
        Put(out, static_cast<std::uint8_t>(v->TexCoords.size()));
        const bool tangents = TangentsStored(*primitive, *v);
        for (std::size_t s = 0; s < v->TexCoords.size(); ++s) {
          if (tangents && s < 2) {
            // With tangents, sets 0 and 1 both carry the packed u and v from their fourth
            // components. Example: (tx,ty,tz,0.25) and (bx,by,bz,0.75) are both written as (0.25,
            // 0.75, 0, 1), and their xyz values follow the flag.
            const TGLVectorf4 uv{v->TexCoords[0][3], v->TexCoords[1][3], 0, 1};
            Put(out, uv);
          } else {
            Put(out, v->TexCoords[s]);
          }
        }
        Put(out, static_cast<std::uint8_t>(tangents));
        if (tangents) {
          PutBytes(out, &v->TexCoords[0].x, 12);
          PutBytes(out, &v->TexCoords[1].x, 12);
        }
      }
    }
  }
  // Built whole first, so a refused name leaves the stream untouched.
  stream.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
}

}  // namespace vesk
