/*
 * Holds the helpers that model importers share for placing imported data in the engine's
 * libraries, plus the process-wide registry that maps file extensions to importer classes. A
 * derived importer overrides Import, reads its stream (for example with ReadStreamRest), and calls
 * FindMaterial, CreateMesh, CreatePrimitive, AddTexture and TransformVertex while it builds
 * meshes. The library pointers and Options must be set before those calls. RegisterModelImporters
 * fills the registry once with the built-in classes.
 */
#include "Engine/engine/models/VEModelImporter.h"

#include <algorithm>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/models/VEObjImporter.h"
#include "Engine/engine/models/VEVeskModelImporter.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/foundation/util/VEColorSpace.h"

namespace vesk {

// The base class imports and exports nothing, and its SupportsExtension returns false, so it is
// never picked by extension.
void TVEModelImporter::Import(TStream&, const TVEModelImportOptions&) {}

void TVEModelImporter::Export(TStream&, std::span<TVEMesh* const>) {}

const TVEModelImporterClass& TVEModelImporter::Class() {
  // As a function-local static it is built on the first call and keeps its address, which matters
  // because the registry stores pointers to these records.
  static const TVEModelImporterClass c{"TVEModelImporter", &SupportsExtension, &GetExtension, &CanExport,
                                       [] { return std::make_unique<TVEModelImporter>(); }};
  return c;
}

TVEMaterial* TVEModelImporter::CreateMaterial(const std::string& name, const std::string& prefix) {
  return MaterialLib ? MaterialLib->Add(prefix + name) : nullptr;
}

TVEMaterial* TVEModelImporter::FindMaterial(const std::string& name, const std::string& prefix) {
  if (!MaterialLib) return nullptr;
  if (TVEMaterial* material = MaterialLib->GetItemN(prefix + name)) return material;
  // A missing material is only created when the member Options.ImportMaterials is set, not the
  // options passed to Import.
  return Options.ImportMaterials ? CreateMaterial(name, prefix) : nullptr;
}

TVEMesh* TVEModelImporter::CreateMesh(const std::string& name) {
  if (!MeshLib) throw EVEException("No mesh library to import into");
  TVEMesh* mesh = MeshLib->Add(name);
  // Add gives null when the name is already taken.
  if (!mesh) throw EVEException("Mesh \"" + name + "\" already exists");
  return mesh;
}

TVEPrimitive* TVEModelImporter::CreatePrimitive(TVEMesh& mesh, TVEMaterial* material) {
  auto* primitive = new TVEPrimitive();
  primitive->Material = material;
  mesh.AddPrimitive(primitive);
  return primitive;
}

TVETexture* TVEModelImporter::AddTexture(TVEMaterial& material, const std::string& name, bool prefixed,
                                         const TVEURL& url) {
  // Without a library to own it, the material could not keep the texture.
  if (!TextureLib) return nullptr;
  TVETextureData* data = nullptr;
  // Without a texture data library the texture is still created, just with no data.
  if (TextureDataLib) data = TextureDataLib->AddFromURL(url, (prefixed ? "texdat:import:" : "") + name, false);
  auto texture = std::make_unique<TVETexture>();
  texture->SetName((prefixed ? "tex:import:" : "") + name);
  texture->TexData = data;
  // TextureLib takes ownership of the texture; the material only keeps the returned pointer.
  TVETexture* result = TextureLib->Add(std::move(texture));
  material.Add(result);
  return result;
}

std::unique_ptr<TStream> TVEModelImporter::OpenStream(const TVEURL& url) {
  try {
    if (std::unique_ptr<TStream> file = TVEFileManager::OpenRead(url, false, false))
      return std::make_unique<TVEBufferedStreamAdapter>(std::move(file), true, false);
  } catch (const EVEException&) {
    // A scheme nobody serves, or a file that cannot be read: no stream.
  }
  return nullptr;
}

void TVEModelImporter::TransformVertex(TGLVectorf3& position, TGLVectorf3& normal) const {
  // The order is scale, then rotate about the origin, then translate; the normal is only rotated,
  // never scaled or moved.
  for (int i = 0; i < 3; ++i) position[i] *= Options.Scale[i];
  const TGLVectorf3& r = Options.Rotation;
  // When all three angles are zero, rotation is skipped and both vectors stay exactly as they
  // were.
  if (r[0] != 0 || r[1] != 0 || r[2] != 0) {
    position = TVector3::Rotate(position, TGLVectorf3{}, r, false);
    normal = TVector3::Rotate(normal, TGLVectorf3{}, r, false);
  }
  for (int i = 0; i < 3; ++i) position[i] += Options.Translation[i];
}

void TVEModelImporter::ConvertColor(std::uint8_t mode, const TGLVectorf4& in, TGLVectorf4& out) {
  out = in;
  // The conversions take hues in degrees, as the file gives them: a hue
  // divided by 360 first would come out as a shade of red, whatever it was.
  switch (mode) {
    case 1: TVEColor::HLStoRGB(in[0], in[1], in[2], out[0], out[1], out[2]); break;
    case 2: TVEColor::HSVtoRGB(in[0], in[1], in[2], out[0], out[1], out[2]); break;
    case 3: TVEColor::CMYtoRGB(in[0], in[1], in[2], out[0], out[1], out[2]); break;
    case 4:
      TVEColor::CMYKtoRGB(in[0], in[1], in[2], in[3], out[0], out[1], out[2]);
      out[3] = 0;
      break;
    case 5: TVEColor::XYZToRGB(in[0], in[1], in[2], out[0], out[1], out[2]); break;
    default: break;  // RGB, and modes nobody defined
  }
}

std::string ReadStreamRest(TStream& stream) {
  std::string bytes;
  std::int64_t size = -1;
  try {
    // The remaining size is the total minus the current position; if reporting either one throws,
    // the code falls through to reading in blocks.
    size = stream.GetSize() - stream.Seek(0, TSeekOrigin::soCurrent);
  } catch (const EVEException&) {
    size = -1;
  }
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    // Read takes a 32-bit count, so a large remainder is read in pieces of at most 2^30 bytes.
    const std::int32_t chunk = 1 << 30;
    std::size_t at = 0;
    while (at < bytes.size()) {
      const auto n = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size() - at, chunk));
      const std::int32_t got = stream.Read(bytes.data() + at, n);
      // A stream that ends early stops the sized read, and the string is then trimmed to the bytes
      // actually read.
      if (got <= 0) break;
      at += static_cast<std::size_t>(got);
    }
    bytes.resize(at);
  }
  // A stream that cannot tell its size (or grew) is read to its end in blocks.
  char block[65536];
  // This loop also runs after a sized read and picks up anything beyond the reported size; when
  // the size is unknown it reads everything.
  for (;;) {
    const std::int32_t got = stream.Read(block, sizeof block);
    if (got <= 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  return bytes;
}

TVEModelImporterList& TVEModelImporterList::Instance() {
  static TVEModelImporterList list;
  return list;
}

int TVEModelImporterList::IndexOfExtension(std::string_view extension) const {
  // Searching from the end lets a class registered later take over an extension from one
  // registered earlier.
  for (int i = GetCount() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)]->SupportsExtension(extension)) return i;
  return -1;
}

const TVEModelImporterClass* TVEModelImporterList::GetItemByIndex(int index) const {
  return index >= 0 && index < GetCount() ? FItems[static_cast<std::size_t>(index)] : nullptr;
}

void RegisterModelImporter(const TVEModelImporterClass& importer) { TVEModelImporterList::Instance().Add(importer); }

void RegisterModelImporters() {
  // The initializer of a function-local static runs once even with concurrent callers, so repeated
  // calls never register duplicates.
  static const bool once = [] {
    RegisterModelImporter(TVEModelImporter::Class());
    RegisterModelImporter(TVEObjModelImporter::Class());
    RegisterModelImporter(TVEVeskModelImporter::Class());
    return true;
  }();
  (void)once;
}

std::string LowerASCII(std::string_view text) {
  std::string r(text);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

}  // namespace vesk
