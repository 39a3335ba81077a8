#pragma once
// A model folder's import configuration, "import.config": the model type,
// the render time scale and the vertex transforms applied on import.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

struct TVEModelTransform {
  TGLVectorf3 Vector{};
  std::int32_t Kind = 0;  // 0 translate, 1 rotate (Euler degrees), 2 scale
};
static_assert(sizeof(TVEModelTransform) == 16);

class TVEModelTransforms {
 public:
  // Children "translate", "rotate", "scale" of the element in order, with
  // attributes "x", "y", "z"; other names are skipped.
  explicit TVEModelTransforms(const TVEXMLElement& element);
  const TVEModelTransform& GetItem(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  int Count() const { return static_cast<int>(FItems.size()); }

 private:
  std::vector<TVEModelTransform> FItems;
};

class TVEModelImportConfig {
 public:
  TVEModelImportConfig();
  ~TVEModelImportConfig();
  // Parses the bytes (encoding detected); a document that does not parse
  // counts as missing and leaves the configuration empty.
  bool LoadFromBytes(std::string_view bytes);

  std::string GetTypeName() const;
  // The child of "import" named as the type; null when either is absent.
  TVEXMLElement GetTypeElement() const;
  // "render"/"timescale" "value"; 1.0 when absent or not a number.
  float GetTimeScale() const;
  bool GetInvertVertices() const;
  // Made on the first request.
  const TVEModelTransforms& GetTransforms() const;
  const pugi::xml_document& Document() const { return *FDocument; }

 private:
  TVEXMLElement Root() const { return FDocument->document_element(); }
  std::unique_ptr<pugi::xml_document> FDocument;
  mutable std::unique_ptr<TVEModelTransforms> FTransforms;
};

// "import.config" in the URL's folder, read through the file manager; a
// missing or unreadable file gives an empty configuration.
std::unique_ptr<TVEModelImportConfig> LoadImportConfig(const TVEURL& url);

// The identity, then each transform of the configuration in order
// (matrix := matrix * T): points are row vectors, so the first listed acts first.
void BuildImportMatrix(const TVEModelImportConfig& config, TGLMatrixf4& matrix);

}  // namespace vesk
