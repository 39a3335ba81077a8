/*
 * Fills routing tables from an XML listing. Build takes the listing element itself, or its child
 * named ListingName(), and asks each builder's Route for a name and path for every element child.
 * It adds each pair to FTable and, when Export is set, writes that child as its own XML file below
 * OutputRoot. The six builders differ only in Route and RewriteForExport. Texture, material and
 * material-shader builders resolve references through other builders' tables, which should be
 * filled first; otherwise Resolve hands back the references unchanged.
 */
#include "Engine/renderer/VETableBuilders.h"

#include <sstream>

#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// An attribute, or else the text of a child element of that name.
std::string AttrOrChild(const TVEXMLElement& element, const char* name) {
  // When both are present, the attribute wins over a child element of that name.
  if (auto a = element.attribute(name)) return a.value();
  return XMLChildText(element, name);
}

// Routes an attribute or child text through a table, where present.
void RouteReference(TVEXMLElement element, const char* name, const TVERoutingTable& table) {
  if (auto a = element.attribute(name)) {
    a.set_value(table.Resolve(a.value()).c_str());
  } else if (auto c = element.child(name)) {
    c.text().set(table.Resolve(c.text().get()).c_str());
  }
}

std::string StripPrefix(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (auto p : prefixes)
    if (text.substr(0, p.size()) == p) return std::string(text.substr(p.size()));
  return std::string(text);
}

std::string ColonsToUnderscores(std::string text) {
  for (char& c : text)
    if (c == ':') c = '_';
  return text;
}

}  // namespace

std::string TakenAfterData(std::string_view path) {
  // Keeps what follows the first "data/". Example: "game/data/tex/a.png" gives "tex/a.png"; a path
  // without "data/" is kept whole.
  const std::size_t p = path.find("data/");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 5));
}

void TVEXMLTableBuilder::Build() {
  TVEXMLElement listing = FElement;
  if (listing && std::string_view(listing.name()) != ListingName()) {
    if (auto inner = listing.child(ListingName())) listing = inner;
  }
  for (TVEXMLElement child = listing.first_child(); child; child = child.next_sibling()) {
    // Comments and text between entries are skipped.
    if (child.type() != pugi::node_element) continue;
    std::string name, path;
    // A false Route (a shader entry without a Shader child) leaves the child unrouted and
    // unexported.
    if (!Route(child, listing, name, path)) continue;
    FTable.Add(name, path);
    if (Export) ExportChild(child, listing, path);
  }
}

void TVEXMLTableBuilder::ExportChild(const TVEXMLElement& child, const TVEXMLElement& listing,
                                     const std::string& path) {
  // Exports stay below the output root, whatever the listing names.
  if (!IsContainedResourcePath(path)) {
    VEEventLog().Log(ClassNameOf(typeid(*this)),
                     "Export path leaves the output root, skipped: \"" + path + "\"", 3);
    return;
  }
  pugi::xml_document doc;
  // The copy lives in its own document, so removing Name and rewriting references leave the
  // listing untouched.
  TVEXMLElement copy = doc.append_copy(child);
  copy.remove_attribute("Name");
  RewriteForExport(copy, listing);
  std::ostringstream text;
  text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  copy.print(text, "  ", pugi::format_default);

  std::string root = OutputRoot;
  // Example: root "out" and path "tex/a.tex" give "out/tex/a.tex". An empty root leaves the path
  // as given.
  if (!root.empty() && root.back() != '/') root += '/';
  std::unique_ptr<TStream> out = TVEFileManager::OpenWrite(TVEURLHelper::Parse(root + path));
  if (!out) return;  // the file manager has logged why
  const std::u16string units = DecodeUTF8(text.str());
  std::string bytes;
  bytes.reserve(units.size() * 2);
  // Each UTF-16 unit is written low byte first, two bytes per unit, with no byte-order mark.
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  out->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// --- the six builders ---

bool TVETextureDataTableBuilder::Route(const TVEXMLElement& child, const TVEXMLElement& listing,
                                       std::string& name, std::string& path) {
  name = XMLAttrText(child, "Name");
  // Example: UrlRoot "data/textures/" and URL "a.png" give the path "textures/a.png".
  path = TakenAfterData(XMLAttrText(listing, "UrlRoot") + AttrOrChild(child, "URL"));
  return true;
}

bool TVESoundTableBuilder::Route(const TVEXMLElement& child, const TVEXMLElement& listing,
                                 std::string& name, std::string& path) {
  name = XMLAttrText(child, "Name");
  path = TakenAfterData(XMLAttrText(listing, "UrlRoot") + AttrOrChild(child, "url"));
  return true;
}

bool TVETextureTableBuilder::Route(const TVEXMLElement& child, const TVEXMLElement&,
                                   std::string& name, std::string& path) {
  name = XMLAttrText(child, "Name");
  // The extension is replaced with ".tex". A dot counts only after the last '/': "v1.2/stone"
  // gives "v1.2/stone.tex" and "tex/stone.png" gives "tex/stone.tex".
  path = FTextureData.Resolve(AttrOrChild(child, "TexData"));
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  path += ".tex";
  return true;
}

void TVETextureTableBuilder::RewriteForExport(TVEXMLElement copy, const TVEXMLElement&) {
  RouteReference(copy, "TexData", FTextureData);
}

bool TVEMaterialTableBuilder::Route(const TVEXMLElement& child, const TVEXMLElement&,
                                    std::string& name, std::string& path) {
  name = XMLAttrText(child, "Name");
  TVEXMLElement first;
  // Only the first element child of Textures names the path.
  if (auto textures = child.child("Textures")) first = textures.find_child([](pugi::xml_node n) {
    return n.type() == pugi::node_element;
  });
  if (first) {
    path = FTextures.Resolve(first.text().get());
    const std::size_t dot = path.rfind('.');
    // Example: "tex/stone.tex" becomes "tex/stone".
    if (dot != std::string::npos) path.erase(dot);
    // A second material on the same first texture gets the last part of its name.
    if (FTable.IndexOfPath(path + ".mat") >= 0) {
      // Example: a second material "mat:rock" on "tex/stone" gets "tex/stone.rock.mat".
      const std::size_t colon = name.rfind(':');
      path += "." + (colon == std::string::npos ? name : name.substr(colon + 1));
    }
    path += ".mat";
  } else {
    // Without textures, "mat:wood:dark" becomes NamePrefix + "wood_dark.mat".
    path = NamePrefix + ColonsToUnderscores(StripPrefix(name, {"mat:", "mesh:"})) + ".mat";
  }
  return true;
}

void TVEMaterialTableBuilder::RewriteForExport(TVEXMLElement copy, const TVEXMLElement&) {
  // The exported file names its shader and textures by routed paths instead of listing names.
  RouteReference(copy, "Shader", FMaterialShaders);
  if (auto textures = copy.child("Textures"))
    for (auto t = textures.first_child(); t; t = t.next_sibling())
      if (t.type() == pugi::node_element) t.text().set(FTextures.Resolve(t.text().get()).c_str());
}

bool TVEShaderTableBuilder::Route(const TVEXMLElement& child, const TVEXMLElement& listing,
                                  std::string& name, std::string& path) {
  const TVEXMLElement shader = child.child("Shader");
  if (!shader) return false;
  name = XMLAttrText(child, "Name");
  path = TakenAfterData(XMLAttrText(listing, "UrlRoot") + AttrOrChild(shader, "Vertex"));
  const std::size_t dot = path.rfind('.');
  // Example: "shaders/basic.vert" gives "shaders/basic.shader"; a path without a dot gets
  // ".shader" appended.
  path = (dot == std::string::npos ? path + "." : path.substr(0, dot + 1)) + "shader";
  return true;
}

void TVEShaderTableBuilder::RewriteForExport(TVEXMLElement copy, const TVEXMLElement& listing) {
  TVEXMLElement shader = copy.child("Shader");
  const std::string root = XMLAttrText(listing, "UrlRoot");
  for (const char* stage : {"Vertex", "Fragment"}) {
    const std::string routed = "resource:///" + TakenAfterData(root + AttrOrChild(shader, stage));
    if (auto a = shader.attribute(stage))
      a.set_value(routed.c_str());
    else if (auto c = shader.child(stage))
      c.text().set(routed.c_str());
  }
}

bool TVEMaterialShaderTableBuilder::Route(const TVEXMLElement& child, const TVEXMLElement&,
                                          std::string& name, std::string& path) {
  name = XMLAttrText(child, "Name");
  // Example: "shader:lit" gives "lit.matshader", and "a:b" gives "a_b.matshader".
  path = ColonsToUnderscores(StripPrefix(name, {"mat:", "shader:"})) + ".matshader";
  return true;
}

void TVEMaterialShaderTableBuilder::RewriteForExport(TVEXMLElement copy, const TVEXMLElement&) {
  // Each of the five shader references present is routed through the shader table; absent ones are
  // left alone.
  for (const char* kind : {"Depth", "ColorNoLight", "ColorOneLight", "Deferred", "VolumetricLight"})
    RouteReference(copy, kind, FShaders);
}

}  // namespace vesk
