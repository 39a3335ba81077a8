#pragma once
// Wavefront OBJ with its MTL material libraries: parsed into an intermediate
// model, then built into one mesh "obj:" + file name, one primitive per run of
// faces with the same material, and (when asked) filled engine materials.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/engine/models/VEModelImporter.h"

namespace vesk {

// A face corner or an "illum" value that is not an integer.
class EVEConvertError : public EVEException {
 public:
  using EVEException::EVEException;
};

using TVEOBJVertex = TGLVectorf4;
using TVEOBJTexVertex = TGLVectorf3;
using TVEOBJNormal = TGLVectorf3;

// 1-based indices; -1 for a missing component.
struct TVEOBJFatVertex {
  std::int32_t Position = -1;
  std::int32_t TexVertex = -1;
  std::int32_t Normal = -1;
};

// The corners live in the model's one corner array; the material name is an
// index into the model's name table, so a face costs no allocation.
struct TVEOBJFace {
  std::uint32_t FirstCorner = 0;
  std::uint32_t CornerCount = 0;
  std::uint32_t MaterialName = 0;
};

struct TVEOBJGroup {
  std::string Name;
  std::vector<TVEOBJFace> Faces;
};

struct TVEOBJMaterial {
  TVEMaterial* EngineMaterial = nullptr;  // not owned; nil until bound
  std::string Name;
  TGLVectorf4 Ka{0, 0, 0, 1}, Kd{1, 1, 1, 1}, Ks{0, 0, 0, 1};
  std::int32_t Illum = 0;
  float Ns = 0;
  std::string MapKa, MapKd, MapKs, MapBump;
  std::string D;  // the "d" statement's text
  float Ni = 1;
};

class TVEOBJMaterialLib {
 public:
  // Takes the name and replaces the materials by the stream's (ANSI text).
  // EVEConvertError for an "illum" that is not an integer.
  void LoadFromStream(TStream& stream, const std::string& name);
  void LoadFromText(std::string_view text, const std::string& name);
  // Follows the aliases (any case) to the first name without one; stops at a
  // name already visited.
  std::string ResolveMaterialName(const std::string& name) const;

  TVEOBJMaterial GetMtl(int index) const { return FMaterials.at(static_cast<std::size_t>(index)); }
  TVEOBJMaterial& Material(int index) { return FMaterials.at(static_cast<std::size_t>(index)); }
  int GetCount() const { return static_cast<int>(FMaterials.size()); }
  const std::string& Name() const { return FName; }
  // Entries "name=name", in the order they were found.
  const std::vector<std::string>& Aliases() const { return FAliases; }
  // Every material of that name (any case) gets the engine material.
  void BindMaterial(const std::string& name, TVEMaterial* material);
  // Material pairs compared while the last load looked for aliases.
  std::uint64_t AliasComparisons() const { return FAliasComparisons; }
  // Bucket cells looked in while the last load looked for aliases.
  std::uint64_t AliasProbes() const { return FAliasProbes; }

 private:
  void FindAliases();
  std::string FName;
  std::vector<TVEOBJMaterial> FMaterials;
  std::vector<std::string> FAliases;
  // Lower-case name to the target of its first entry.
  std::unordered_map<std::string, std::string> FAliasIndex;
  // Lower-case name to the materials of that name.
  std::unordered_map<std::string, std::vector<int>> FNameIndex;
  std::uint64_t FAliasComparisons = 0;
  std::uint64_t FAliasProbes = 0;
};

class TVEOBJModel {
 public:
  using TLoadLibraryEvent = std::function<void(TVEOBJModel& model, const std::string& name)>;

  // Asks for the library named like the file with ".mtl" first. Faces with an
  // index of 0 or beyond the entries of their kind read so far are skipped
  // and counted (SkippedFaces). EVEConvertError for a corner that is no number.
  void LoadFromStream(TStream& stream, const std::string& fileName);
  void LoadFromText(std::string_view text, const std::string& fileName);
  // Nothing when a library of that name (any case) is loaded, else the event.
  void LoadMaterialLib(const std::string& name);
  bool HasMtlLib(const std::string& name) const;
  void AddMtlLib(std::unique_ptr<TVEOBJMaterialLib> lib) { FLibs.push_back(std::move(lib)); }
  // Through the aliases of every library, in load order.
  std::string ResolveMaterialName(const std::string& name) const;
  void BindMaterial(const std::string& name, TVEMaterial* material);

  // 1-based.
  const TVEOBJVertex& GetVertex(int index) const { return FVertices.at(static_cast<std::size_t>(index - 1)); }
  const TVEOBJTexVertex& GetTexVertex(int index) const {
    return FTexVertices.at(static_cast<std::size_t>(index - 1));
  }
  const TVEOBJNormal& GetNormal(int index) const { return FNormals.at(static_cast<std::size_t>(index - 1)); }
  int VertexCount() const { return static_cast<int>(FVertices.size()); }
  int TexVertexCount() const { return static_cast<int>(FTexVertices.size()); }
  int NormalCount() const { return static_cast<int>(FNormals.size()); }
  // 0-based.
  const TVEOBJGroup& GetGroup(int index) const { return FGroups.at(static_cast<std::size_t>(index)); }
  int GroupCount() const { return static_cast<int>(FGroups.size()); }
  TVEOBJMaterialLib& GetMtlLib(int index) const { return *FLibs.at(static_cast<std::size_t>(index)); }
  int MtlLibCount() const { return static_cast<int>(FLibs.size()); }
  const TVEOBJFatVertex& Corner(std::uint32_t index) const { return FCorners[index]; }
  const std::string& MaterialName(std::uint32_t index) const { return FMaterialNames[index]; }
  const std::string& CurrentMaterial() const { return FMaterialNames[FCurrentMaterial]; }
  int SkippedFaces() const { return FSkippedFaces; }

  TLoadLibraryEvent OnLoadLibrary;

 private:
  void ParseFace(std::string_view args);

  std::vector<TVEOBJVertex> FVertices;
  std::vector<TVEOBJTexVertex> FTexVertices;
  std::vector<TVEOBJNormal> FNormals;
  std::vector<TVEOBJGroup> FGroups;
  std::vector<TVEOBJFatVertex> FCorners;
  // Index 0 is the empty name faces carry before any "usemtl".
  std::vector<std::string> FMaterialNames{std::string()};
  std::uint32_t FCurrentMaterial = 0;
  std::vector<std::unique_ptr<TVEOBJMaterialLib>> FLibs;
  int FSkippedFaces = 0;
};

class TVEObjModelImporter : public TVEModelImporter {
 public:
  void Import(TStream& stream, const TVEModelImportOptions& options) override;

  static bool SupportsExtension(std::string_view extension) { return StringEquals(extension, ".obj", false); }
  static std::string GetExtension() { return ".obj"; }
  static const TVEModelImporterClass& Class();

 protected:
  // A file beside the model (OpenStream); tests and the fuzz target serve
  // files from memory here.
  virtual std::unique_ptr<TStream> OpenFile(const TVEURL& url) { return OpenStream(url); }

 private:
  // The library beside the model; nil when it is missing. A name that would
  // leave the model's folder is not opened (Warning).
  std::unique_ptr<TStream> OpenMaterialLibrary(const std::string& name);
  void LoadMaterialLib(TVEOBJModel& model, const std::string& name);
  void FillMaterial(const TVEOBJMaterial& source, TVEMaterial& material, std::uint8_t colorSpace);
  void AddMapTexture(TVEMaterial& material, const std::string& map);
};

}  // namespace vesk
