#pragma once
// Fill a routing table from a library's XML listing, so that a path library
// finds every listed item in a file of its own. With Export set, each listed
// item is also written as its own document below OutputRoot.
#include <string>

#include "Engine/renderer/VEResourceLib.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVETableBuilder {
 public:
  explicit TVETableBuilder(TVERoutingTable& table) : FTable(table) {}
  virtual ~TVETableBuilder() = default;
  virtual void Build() = 0;

 protected:
  TVERoutingTable& FTable;  // not owned
};

class TVEXMLTableBuilder : public TVETableBuilder {
 public:
  // element: the listing element, or an element holding it as a child.
  TVEXMLTableBuilder(TVEXMLElement element, TVERoutingTable& table)
      : TVETableBuilder(table), FElement(element) {}

  // One routing entity per child element, in document order.
  void Build() override;

  bool Export = false;
  // Text that the routed path is appended to, e.g. "file:///out/".
  std::string OutputRoot;

 protected:
  virtual const char* ListingName() const = 0;
  // The child's name and path; false skips the child.
  virtual bool Route(const TVEXMLElement& child, const TVEXMLElement& listing, std::string& name,
                     std::string& path) = 0;
  // Rewrites the references of an exported copy to their routed paths.
  virtual void RewriteForExport(TVEXMLElement copy, const TVEXMLElement& listing) {}

 private:
  void ExportChild(const TVEXMLElement& child, const TVEXMLElement& listing, const std::string& path);
  TVEXMLElement FElement;
};

// The text after the first "data/", or all of it without one.
std::string TakenAfterData(std::string_view path);

class TVETextureDataTableBuilder : public TVEXMLTableBuilder {
 public:
  using TVEXMLTableBuilder::TVEXMLTableBuilder;

 protected:
  const char* ListingName() const override { return "TexturesData"; }
  bool Route(const TVEXMLElement& child, const TVEXMLElement& listing, std::string& name,
             std::string& path) override;
};

class TVESoundTableBuilder : public TVEXMLTableBuilder {
 public:
  using TVEXMLTableBuilder::TVEXMLTableBuilder;

 protected:
  const char* ListingName() const override { return "Sounds"; }
  bool Route(const TVEXMLElement& child, const TVEXMLElement& listing, std::string& name,
             std::string& path) override;
};

class TVETextureTableBuilder : public TVEXMLTableBuilder {
 public:
  TVETextureTableBuilder(TVEXMLElement element, TVERoutingTable& table,
                         const TVERoutingTable& textureDataTable)
      : TVEXMLTableBuilder(element, table), FTextureData(textureDataTable) {}

 protected:
  const char* ListingName() const override { return "Textures"; }
  bool Route(const TVEXMLElement& child, const TVEXMLElement& listing, std::string& name,
             std::string& path) override;
  void RewriteForExport(TVEXMLElement copy, const TVEXMLElement& listing) override;

 private:
  const TVERoutingTable& FTextureData;
};

class TVEMaterialTableBuilder : public TVEXMLTableBuilder {
 public:
  TVEMaterialTableBuilder(TVEXMLElement element, TVERoutingTable& table,
                          const TVERoutingTable& textureTable,
                          const TVERoutingTable& materialShaderTable)
      : TVEXMLTableBuilder(element, table),
        FTextures(textureTable),
        FMaterialShaders(materialShaderTable) {}

  // Put before the routed path of a material without textures.
  std::string NamePrefix;

 protected:
  const char* ListingName() const override { return "Materials"; }
  bool Route(const TVEXMLElement& child, const TVEXMLElement& listing, std::string& name,
             std::string& path) override;
  void RewriteForExport(TVEXMLElement copy, const TVEXMLElement& listing) override;

 private:
  const TVERoutingTable& FTextures;
  const TVERoutingTable& FMaterialShaders;
};

class TVEShaderTableBuilder : public TVEXMLTableBuilder {
 public:
  using TVEXMLTableBuilder::TVEXMLTableBuilder;

 protected:
  const char* ListingName() const override { return "Shaders"; }
  bool Route(const TVEXMLElement& child, const TVEXMLElement& listing, std::string& name,
             std::string& path) override;
  void RewriteForExport(TVEXMLElement copy, const TVEXMLElement& listing) override;
};

class TVEMaterialShaderTableBuilder : public TVEXMLTableBuilder {
 public:
  TVEMaterialShaderTableBuilder(TVEXMLElement element, TVERoutingTable& table,
                                const TVERoutingTable& shaderTable)
      : TVEXMLTableBuilder(element, table), FShaders(shaderTable) {}

 protected:
  const char* ListingName() const override { return "Shaders"; }
  bool Route(const TVEXMLElement& child, const TVEXMLElement& listing, std::string& name,
             std::string& path) override;
  void RewriteForExport(TVEXMLElement copy, const TVEXMLElement& listing) override;

 private:
  const TVERoutingTable& FShaders;
};

}  // namespace vesk
