/*
 * Parses Wavefront OBJ geometry and its MTL material libraries and turns them into one engine
 * mesh. TVEOBJModel reads the OBJ text line by line into arrays of vertices, texture vertices,
 * normals and face corners, groups the faces and tags each one with an index into a list of
 * material names. Whenever a library name comes up, it calls OnLoadLibrary; the importer points
 * that at code which opens the file inside the model's folder and parses it with
 * TVEOBJMaterialLib. That class stores the materials, finds entries with equal values under
 * different names, and lets usemtl names resolve through those aliases. TVEObjModelImporter then
 * walks the faces, opens a primitive for each run of one material, triangulates the faces and
 * finally fills each engine material it bound from its MTL entry.
 */
#include "Engine/engine/models/VEObjImporter.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <typeinfo>
#include <unordered_set>

#include "Engine/engine/models/VEMesh.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEXML.h"
#include "platform/codepage.h"

namespace vesk {

namespace {

constexpr std::string_view kObjCategory = "Obj Importer";

// Only space, tab, CR and LF separate words; other control characters stay part of a token.
bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Calls line(text) for every non-empty line; CR, LF and CR LF end a line.
template <class F>
void ForEachLine(std::string_view text, F&& line) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* e = p;
    while (e < end && *e != '\n' && *e != '\r') ++e;
    if (e > p) line(std::string_view(p, static_cast<std::size_t>(e - p)));
    // CR LF is consumed as a single line end, so the LF does not start another pass.
    if (e < end && *e == '\r' && e + 1 < end && e[1] == '\n') ++e;
    p = e + 1;
  }
}

// The keyword (text before the first delimiter) and the argument text after
// the delimiters that follow it. A line that starts with a delimiter has none.
void SplitStatement(std::string_view line, std::string_view& keyword, std::string_view& args) {
  std::size_t i = 0;
  while (i < line.size() && !IsDelimiter(line[i])) ++i;
  keyword = line.substr(0, i);
  while (i < line.size() && IsDelimiter(line[i])) ++i;
  args = line.substr(i);
}

std::string_view NextToken(std::string_view& rest) {
  std::size_t i = 0;
  while (i < rest.size() && IsDelimiter(rest[i])) ++i;
  std::size_t j = i;
  while (j < rest.size() && !IsDelimiter(rest[j])) ++j;
  const std::string_view token = rest.substr(i, j - i);
  // The rest now starts at the delimiter after the token, which the next call skips.
  rest.remove_prefix(j);
  return token;
}

// Up to count numbers from successive tokens; a token that is no number gives
// 0, missing ones keep what out holds.
void ReadNumbers(std::string_view args, float* out, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string_view token = NextToken(args);
    // Stopping at a missing token is what keeps the defaults callers fill in beforehand, such as w
    // = 1 for "v".
    if (token.empty()) return;
    // A token that is not a number, such as "abc", reads as 0.
    out[i] = NumberToFloat(TVEConverter::TextToFloat(token, 0));
  }
}

std::int32_t ToInteger(std::string_view text) {
  std::string_view digits = text;
  // One leading plus is dropped because from_chars accepts only a minus.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int32_t value = 0;
  // One sign at most: "+-1" is no integer.
  if (!digits.empty() && digits.front() != '+' && !(digits.front() == '-' && digits.size() < text.size())) {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Trailing characters such as "12a", or a value outside the int32 range, also fail and reach
    // the throw.
    if (ec == std::errc() && end == digits.data() + digits.size()) return value;
  }
  // Nothing in this file catches this, so a bad face index or illum value ends the load that
  // called it.
  throw EVEConvertError("'" + platform::AnsiToUtf8(text) + "' is not a valid integer value");
}

std::string_view TrimmedView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The tolerance is absolute: 0.1 and 0.1000005 count as equal, while two different floats near 100
// never do, because their spacing there is about 7.6e-6.
bool SameFloat(float a, float b) { return std::fabs(a - b) <= 0.000001f; }

bool SameColor(const TGLVectorf4& a, const TGLVectorf4& b) {
  return SameFloat(a.x, b.x) && SameFloat(a.y, b.y) && SameFloat(a.z, b.z) && SameFloat(a.w, b.w);
}

bool SameValues(const TVEOBJMaterial& a, const TVEOBJMaterial& b) {
  // Texts and illum must match exactly, including case; only the numbers use the tolerance.
  return a.Illum == b.Illum && a.MapKa == b.MapKa && a.MapKd == b.MapKd && a.MapKs == b.MapKs &&
         a.MapBump == b.MapBump && a.D == b.D && SameFloat(a.Ns, b.Ns) && SameFloat(a.Ni, b.Ni) &&
         SameColor(a.Ka, b.Ka) && SameColor(a.Kd, b.Kd) && SameColor(a.Ks, b.Ks);
}

std::string LibraryNameOf(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  // For example "model.obj" gives "model.mtl", "a.b.obj" gives "a.b.mtl", and a name without a dot
  // just gets ".mtl" appended.
  return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ".mtl";
}

}  // namespace

// --- MTL ------------------------------------------------------------------------------

void TVEOBJMaterialLib::LoadFromStream(TStream& stream, const std::string& name) {
  LoadFromText(ReadStreamRest(stream), name);
}

void TVEOBJMaterialLib::LoadFromText(std::string_view text, const std::string& name) {
  FName = name;
  // Loading replaces any earlier contents of the library.
  FMaterials.clear();
  ForEachLine(text, [&](std::string_view rawLine) {
    const std::string_view line = TrimmedView(rawLine);
    if (line.empty()) return;
    std::string_view keyword, args;
    SplitStatement(line, keyword, args);
    // Only a "#" followed by a delimiter is seen here; "#note" becomes an unknown keyword and is
    // ignored further down.
    if (keyword == "#") return;
    if (keyword == "newmtl") {
      FMaterials.emplace_back().Name = platform::AnsiToUtf8(args);
      return;
    }
    // Statements before the first newmtl have no material to apply to and are dropped.
    if (FMaterials.empty()) return;
    TVEOBJMaterial& m = FMaterials.back();
    // Property keywords match without regard to ASCII case, so "KD" sets Kd, whereas newmtl must
    // be written exactly.
    auto is = [&](std::string_view k) { return StringEquals(keyword, k, false); };
    auto color = [&](TGLVectorf4& c) {
      // Colours start as opaque black: a line with three numbers keeps w = 1, and a line with one
      // number leaves y and z at 0.
      c = {0, 0, 0, 1};
      ReadNumbers(args, &c.x, 4);
    };
    auto number = [&](float& f) {
      f = 0;
      ReadNumbers(args, &f, 1);
    };
    if (is("Ka")) color(m.Ka);
    else if (is("Kd")) color(m.Kd);
    else if (is("Ks")) color(m.Ks);
    else if (is("illum")) m.Illum = ToInteger(args);
    else if (is("Ns")) number(m.Ns);
    else if (is("map_Ka")) m.MapKa = platform::AnsiToUtf8(args);
    else if (is("map_Kd")) m.MapKd = platform::AnsiToUtf8(args);
    else if (is("map_Ks")) m.MapKs = platform::AnsiToUtf8(args);
    else if (is("map_bump")) m.MapBump = platform::AnsiToUtf8(args);
    else if (is("d")) m.D = platform::AnsiToUtf8(args);
    else if (is("Ni")) number(m.Ni);
  });
  // Aliases are computed only after the whole file has been read, because an alias can point to a
  // material defined later.
  FindAliases();
  FNameIndex.clear();
  // Names that differ only in case share one list, so BindMaterial reaches every entry with that
  // name.
  for (int i = 0; i < GetCount(); ++i) FNameIndex[LowerASCII(FMaterials[static_cast<std::size_t>(i)].Name)].push_back(i);
}

// Materials are bucketed by everything SameValues compares: the texts, illum
// and each number's cell on a grid of 4e-5. Numbers within the 1e-6 tolerance
// of each other share a cell unless one lies near a cell edge; such a number
// also looks in the cell beside, so no equal pair is missed and a library of
// materials that differ only in colour is read in linear time.
namespace {

constexpr double kAliasCell = 4e-5;
// Off the decimal grid, so numbers written with five decimals or fewer sit
// far from an edge.
constexpr double kAliasCellOffset = 0.5e-5 + 0.37e-6;
constexpr double kAliasNearEdge = 2e-6;  // the tolerance with room for float rounding

// Candidate cells of one number: one, or two near an edge. Floats from 16 on
// are spaced wider than the tolerance, so from 32 on (no equal pair crosses
// it) a number equals only itself and its bits are its cell.
int AliasCells(float v, std::int64_t cells[2]) {
  if (std::fabs(v) >= 32.0f) {
    // Shifting the bits up by 2^40 keeps them apart from grid cells, whose indices stay within
    // about plus or minus 800000 for numbers under 32.
    cells[0] = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(v)) + (std::int64_t{1} << 40);
    return 1;
  }
  // Worked example: for v = 0.5, scaled = (0.5 − 0.00000537) / 0.00004 ≈ 12499.866, so the cell is
  // 12499; v lies about 5.4e-6 below the upper edge, which is more than 2e-6, so one cell is
  // enough.
  const double scaled = (static_cast<double>(v) - kAliasCellOffset) / kAliasCell;
  const double cell = std::floor(scaled);
  cells[0] = static_cast<std::int64_t>(cell);
  // Within 2e-6 of the lower edge, the cell below is also a candidate.
  if ((scaled - cell) * kAliasCell <= kAliasNearEdge) {
    cells[1] = cells[0] - 1;
    return 2;
  }
  // Within 2e-6 of the upper edge, the cell above is also a candidate.
  if ((cell + 1 - scaled) * kAliasCell <= kAliasNearEdge) {
    cells[1] = cells[0] + 1;
    return 2;
  }
  return 1;
}

// The numbers are Ns, Ni and the four components each of Ka, Kd and Ks.
constexpr std::size_t kAliasNumbers = 14;

// What a material is bucketed by: its texts and illum, and the candidate
// cells of each number (its own first).
struct TAliasKey {
  std::string Text;
  std::int64_t Cells[kAliasNumbers][2];
  int Counts[kAliasNumbers];
};

// False for a material that equals nothing (NaN, infinity).
bool MakeAliasKey(const TVEOBJMaterial& m, TAliasKey& key) {
  const float numbers[kAliasNumbers] = {m.Ns,   m.Ni,   m.Ka.x, m.Ka.y, m.Ka.z, m.Ka.w, m.Kd.x,
                                        m.Kd.y, m.Kd.z, m.Kd.w, m.Ks.x, m.Ks.y, m.Ks.z, m.Ks.w};
  for (std::size_t i = 0; i < kAliasNumbers; ++i) {
    // A NaN or infinite value fails SameFloat against every value, so such a material is left out
    // of both the tree and the search.
    if (!std::isfinite(numbers[i])) return false;
    key.Counts[i] = AliasCells(numbers[i], key.Cells[i]);
  }
  key.Text = std::to_string(m.Illum);
  for (const std::string* s : {&m.MapKa, &m.MapKd, &m.MapKs, &m.MapBump, &m.D}) {
    // Each text is written as a separator, its length, a colon and its contents, so different
    // splits of the same characters cannot give the same key.
    key.Text += '\x1f';
    key.Text += std::to_string(s->size());
    key.Text += ':';
    key.Text += *s;
  }
  return true;
}

// The cells of the numbers in order, as a tree under the texts: a number near
// an edge follows the cell beside only where a material went, so numbers on
// edges do not multiply the cells looked in.
struct TAliasEdge {
  // The parent node's index; together with Cell it names one child.
  std::size_t Node;
  std::int64_t Cell;
  bool operator==(const TAliasEdge&) const = default;
};
struct TAliasEdgeHash {
  std::size_t operator()(const TAliasEdge& e) const {
    return std::hash<std::int64_t>()(e.Cell) ^ (std::hash<std::size_t>()(e.Node) * 0x9E3779B97F4A7C15ull);
  }
};

}  // namespace

void TVEOBJMaterialLib::FindAliases() {
  FAliases.clear();
  FAliasIndex.clear();
  FAliasComparisons = 0;
  FAliasProbes = 0;
  std::vector<TAliasKey> keys(FMaterials.size());
  std::vector<bool> keyed(FMaterials.size());
  std::unordered_map<std::string, std::size_t> roots;
  std::unordered_map<TAliasEdge, std::size_t, TAliasEdgeHash> edges;
  // The materials of each leaf, in index order; inner nodes hold none.
  std::vector<std::vector<int>> nodes;
  for (std::size_t i = 0; i < FMaterials.size(); ++i) {
    keyed[i] = MakeAliasKey(FMaterials[i], keys[i]);
    if (!keyed[i]) continue;
    // The first material with a given text creates that text's root node.
    auto [root, added] = roots.try_emplace(keys[i].Text, nodes.size());
    if (added) nodes.emplace_back();
    std::size_t node = root->second;
    for (std::size_t d = 0; d < kAliasNumbers; ++d) {
      // Building follows only each number's own cell, so every material sits in exactly one leaf.
      auto [edge, made] = edges.try_emplace({node, keys[i].Cells[d][0]}, nodes.size());
      if (made) nodes.emplace_back();
      node = edge->second;
    }
    // Indices are pushed in increasing order, which the early break in scan relies on.
    nodes[node].push_back(static_cast<int>(i));
  }
  // Materials are handled from the last one down; index 0 has nothing before it to match.
  for (int i = GetCount() - 1; i >= 1; --i) {
    if (!keyed[static_cast<std::size_t>(i)]) continue;
    const TVEOBJMaterial& later = FMaterials[static_cast<std::size_t>(i)];
    const TAliasKey& key = keys[static_cast<std::size_t>(i)];
    int first = -1;
    const auto scan = [&](const std::vector<int>& bucket) {
      for (int k : bucket) {
        // Buckets are sorted, so once k reaches i, or the best match already found, no smaller
        // index remains in this bucket.
        if (k >= i || (first >= 0 && k >= first)) break;
        const TVEOBJMaterial& earlier = FMaterials[static_cast<std::size_t>(k)];
        // Entries that share a name are not treated as aliases of each other.
        if (earlier.Name == later.Name) continue;
        ++FAliasComparisons;
        // The first match in a bucket is its lowest index; with the bound above, first ends up as
        // the lowest earlier index whose values equal this one.
        if (SameValues(earlier, later)) {
          first = k;
          break;
        }
      }
    };
    // The lambda receives itself as self because a lambda cannot refer to itself by name.
    const auto visit = [&](const auto& self, std::size_t node, std::size_t d) -> void {
      ++FAliasProbes;
      if (d == kAliasNumbers) {
        scan(nodes[node]);
        return;
      }
      // Only edges that exist are followed, so a number near an edge adds a path only where some
      // material actually went.
      for (int c = 0; c < key.Counts[d]; ++c) {
        const auto edge = edges.find({node, key.Cells[d][c]});
        if (edge != edges.end()) self(self, edge->second, d + 1);
      }
    };
    // at() finds the root here because every keyed material inserted its text in the first loop.
    visit(visit, roots.at(key.Text), 0);
    if (first < 0) continue;
    const TVEOBJMaterial& earlier = FMaterials[static_cast<std::size_t>(first)];
    FAliases.push_back(earlier.Name + "=" + later.Name);
    // try_emplace keeps the first insertion, and i runs downward; with equal A(0), B(1), C(2), i =
    // 2 stores A→C, then i = 1 adds "A=B" to the list but leaves A→C in place.
    FAliasIndex.try_emplace(LowerASCII(earlier.Name), later.Name);
  }
}

std::string TVEOBJMaterialLib::ResolveMaterialName(const std::string& name) const {
  // With no aliases, every name resolves to itself.
  if (FAliasIndex.empty()) return name;
  std::string current = name;
  std::unordered_set<std::string> visited{LowerASCII(current)};
  for (;;) {
    const auto it = FAliasIndex.find(LowerASCII(current));
    if (it == FAliasIndex.end()) return current;
    // Reaching a name seen before means a cycle, so resolution stops at the current name instead
    // of looping.
    if (!visited.insert(LowerASCII(it->second)).second) return current;
    current = it->second;
  }
}

void TVEOBJMaterialLib::BindMaterial(const std::string& name, TVEMaterial* material) {
  // The lookup ignores ASCII case; a name that is not in this library is left alone.
  const auto it = FNameIndex.find(LowerASCII(name));
  if (it == FNameIndex.end()) return;
  for (int i : it->second) FMaterials[static_cast<std::size_t>(i)].EngineMaterial = material;
}

// --- OBJ ------------------------------------------------------------------------------

void TVEOBJModel::LoadFromStream(TStream& stream, const std::string& fileName) {
  LoadFromText(ReadStreamRest(stream), fileName);
}

void TVEOBJModel::LoadFromText(std::string_view text, const std::string& fileName) {
  // The library named after the OBJ file is requested before any line is read, so its aliases are
  // in place for the first usemtl.
  LoadMaterialLib(LibraryNameOf(fileName));
  ForEachLine(text, [&](std::string_view line) {
    std::string_view keyword, args;
    SplitStatement(line, keyword, args);
    // In OBJ text a line that starts with a delimiter gives an empty keyword and is skipped.
    if (keyword.empty()) return;
    switch (keyword[0]) {
      case 'v':
        // Only the exact keywords "v", "vt" and "vn" count; "vp" and other words starting with v
        // are ignored.
        if (keyword.size() == 1) {
          // Positions default to w = 1 and texture vertices to a third value of 1; normals start
          // at zero.
          TVEOBJVertex& v = FVertices.emplace_back(TVEOBJVertex{0, 0, 0, 1});
          ReadNumbers(args, &v.x, 4);
        } else if (keyword == "vt") {
          TVEOBJTexVertex& t = FTexVertices.emplace_back(TVEOBJTexVertex{0, 0, 1});
          ReadNumbers(args, &t.x, 3);
        } else if (keyword == "vn") {
          TVEOBJNormal& n = FNormals.emplace_back();
          ReadNumbers(args, &n.x, 3);
        }
        return;
      case 'f':
        if (keyword.size() == 1) {
          // A face that comes before any "g" gets an unnamed group, since faces are always stored
          // in the last group.
          if (FGroups.empty()) FGroups.emplace_back();
          ParseFace(args);
        }
        return;
      case 'g':
        if (keyword.size() == 1) FGroups.emplace_back().Name = platform::AnsiToUtf8(args);
        return;
      default: break;
    }
    if (keyword == "usemtl") {
      const std::string name = ResolveMaterialName(platform::AnsiToUtf8(args));
      // This comparison is exact: repeating the current name keeps its index, but any other name,
      // even one used before, gets a new entry; startsRun later compares these names ignoring
      // case.
      if (name != FMaterialNames[FCurrentMaterial]) {
        FCurrentMaterial = static_cast<std::uint32_t>(FMaterialNames.size());
        FMaterialNames.push_back(name);
      }
    } else if (keyword == "mtllib") {
      // mtllib goes through the same check as the default library, so a library already loaded is
      // not read again.
      LoadMaterialLib(platform::AnsiToUtf8(args));
    }
  });
}

void TVEOBJModel::ParseFace(std::string_view args) {
  const std::size_t first = FCorners.size();
  // The counts are taken before this face, so a negative index counts back from the entries read
  // so far and a positive one may not point past them.
  const std::int32_t counts[3] = {VertexCount(), TexVertexCount(), NormalCount()};
  bool valid = true;
  for (std::string_view token = NextToken(args); !token.empty(); token = NextToken(args)) {
    TVEOBJFatVertex& corner = FCorners.emplace_back();
    std::int32_t* parts[3] = {&corner.Position, &corner.TexVertex, &corner.Normal};
    std::size_t start = 0;
    // Stopping once start passes the end means "7" sets only Position, and "7//3" sets Position
    // and Normal while TexVertex keeps its initial value.
    for (int part = 0; part < 3 && start <= token.size(); ++part) {
      std::size_t end = token.find('/', start);
      if (end == std::string_view::npos) end = token.size();
      const std::string_view text = token.substr(start, end - start);
      start = end + 1;
      if (text.empty()) continue;
      std::int64_t index = ToInteger(text);
      // Worked example: with 8 vertices read, -1 becomes 8 and -8 becomes 1, while -9 becomes 0
      // and is rejected.
      if (index < 0) index += std::int64_t{counts[part]} + 1;
      // The corner is still written so parsing can finish; the whole face is dropped afterwards.
      if (index < 1 || index > counts[part]) valid = false;
      *parts[part] = static_cast<std::int32_t>(index);
    }
  }
  if (!valid) {
    // Removing this face's corners leaves FCorners holding only the corners of kept faces.
    FCorners.resize(first);
    ++FSkippedFaces;
    return;
  }
  // A face line with no tokens still gets an entry with zero corners, which the importer's
  // triangulation passes over.
  FGroups.back().Faces.push_back(TVEOBJFace{static_cast<std::uint32_t>(first),
                                            static_cast<std::uint32_t>(FCorners.size() - first), FCurrentMaterial});
}

bool TVEOBJModel::HasMtlLib(const std::string& name) const {
  // Library names are compared ignoring ASCII case.
  for (const auto& lib : FLibs)
    if (StringEquals(lib->Name(), name, false)) return true;
  return false;
}

void TVEOBJModel::LoadMaterialLib(const std::string& name) {
  if (HasMtlLib(name)) return;
  // Without a handler nothing is loaded; the importer sets one before parsing.
  if (OnLoadLibrary) OnLoadLibrary(*this, name);
}

std::string TVEOBJModel::ResolveMaterialName(const std::string& name) const {
  std::string result = name;
  // Each library resolves the previous library's result, so an alias in one library can lead into
  // another.
  for (const auto& lib : FLibs) result = lib->ResolveMaterialName(result);
  return result;
}

void TVEOBJModel::BindMaterial(const std::string& name, TVEMaterial* material) {
  // Every library holding entries of that name records the engine material.
  for (const auto& lib : FLibs) lib->BindMaterial(name, material);
}

// --- importer -------------------------------------------------------------------------

const TVEModelImporterClass& TVEObjModelImporter::Class() {
  static const TVEModelImporterClass c{"TVEObjModelImporter", &SupportsExtension, &GetExtension, &CanExport,
                                       []() -> std::unique_ptr<TVEModelImporter> {
                                         return std::make_unique<TVEObjModelImporter>();
                                       }};
  return c;
}

std::unique_ptr<TStream> TVEObjModelImporter::OpenMaterialLibrary(const std::string& name) {
  // Names that ContainedFileURL cannot place inside the model's folder are refused with a warning.
  const std::optional<TVEURL> url = ContainedFileURL(SourceURL, name);
  if (!url) {
    VEEventLog().Warning(kObjCategory, "Material library outside the model's folder not opened: " + name);
    return nullptr;
  }
  return OpenFile(*url);
}

void TVEObjModelImporter::LoadMaterialLib(TVEOBJModel& model, const std::string& name) {
  std::unique_ptr<TStream> stream = OpenMaterialLibrary(name);
  // A library that cannot be opened is skipped without a message, so its usemtl names simply find
  // no entries.
  if (!stream || model.HasMtlLib(name)) return;
  auto lib = std::make_unique<TVEOBJMaterialLib>();
  lib->LoadFromStream(*stream, name);
  model.AddMtlLib(std::move(lib));
}

void TVEObjModelImporter::Import(TStream& stream, const TVEModelImportOptions& options) {
  TVEOBJModel model;
  // The callback captures this; it is safe to do so only because the model is local to Import and
  // is gone before the importer.
  model.OnLoadLibrary = [this](TVEOBJModel& m, const std::string& name) { LoadMaterialLib(m, name); };
  // Parsing also loads the material libraries through the callback, so all MTL data is present
  // before faces become primitives.
  model.LoadFromStream(stream, SourceURL.FileName);
  // CreateMesh throws when "obj:" plus the file name already exists, before any primitive is
  // added.
  TVEMesh* mesh = CreateMesh("obj:" + SourceURL.FileName);

  // A face starts a new primitive when its material name differs from the
  // face before it in more than case (the first face always does). Vertex
  // records are not presized: a block for every row is written twice (made,
  // then filled) and handed out from its end, which measured a third slower
  // than records made as they are filled.
  auto startsRun = [&model](const TVEOBJFace& face, const TVEOBJFace* before) {
    // Comparing indices first avoids a string comparison when consecutive faces share an entry.
    return !before || (face.MaterialName != before->MaterialName &&
                       !StringEquals(model.MaterialName(face.MaterialName), model.MaterialName(before->MaterialName),
                                     false));
  };

  TVELoggerPool& log = VEEventLog();
  TVEPrimitive* primitive = nullptr;
  bool tangents = false;
  // Tangent errors are logged under the runtime class name, so a derived importer reports under
  // its own name.
  const std::string tangentCategory = ClassNameOf(typeid(*this));
  // These three vertex records are reused for every triangle, and buildVertex resets every field
  // it uses.
  TVEVertex built[3];

  auto buildVertex = [&](const TVEOBJFatVertex& c, TVEVertex& v) {
    v.HasColor = false;
    v.Color = {1, 1, 1, 1};
    v.Position = {};
    v.Normal = {};
    v.TexCoords.clear();
    // A value not above 0 means the face gave no such index; ParseFace drops faces whose given
    // indices fall outside 1..count.
    if (c.TexVertex > 0) {
      const TVEOBJTexVertex& t = model.GetTexVertex(c.TexVertex);
      // Two copies of (u, v, 0, 0) are stored so that tangent generation has a second slot to
      // write into.
      v.TexCoords.assign(2, TGLVectorf4{t.x, t.y, 0, 0});
    }
    if (c.Normal > 0) {
      // The normal is normalised before TransformVertex rotates it, and it is never scaled.
      v.Normal = Vec3Normalize(model.GetNormal(c.Normal));
      if (options.InvertNormals) v.Normal = {-v.Normal.x, -v.Normal.y, -v.Normal.z};
    }
    if (c.Position > 0) {
      const TVEOBJVertex& p = model.GetVertex(c.Position);
      v.Position = {p.x, p.y, p.z};
      TransformVertex(v.Position, v.Normal);
    } else if (log.WillLog(3)) {
      log.Error(kObjCategory, "Vertex does not have a position");
    }
  };

  auto addTriangle = [&](const TVEOBJFatVertex& a, const TVEOBJFatVertex& b, const TVEOBJFatVertex& c) {
    const TVEOBJFatVertex* order[3] = {&a, &b, &c};
    // Swapping the first and last corners reverses the winding.
    if (options.FlipFaces) std::swap(order[0], order[2]);
    for (int i = 0; i < 3; ++i) buildVertex(*order[i], built[i]);
    // When the face's first corner has no normal, all three vertices get the flat normal of the
    // built positions, which are already transformed and possibly flipped.
    if (a.Normal <= 0) {
      const TGLVectorf3 n = TriangleNormal(built[0].Position, built[1].Position, built[2].Position);
      for (TVEVertex& v : built) v.Normal = n;
    }
    if (tangents) {
      // Tangents need texture coordinates on the first vertex; without them the triangle keeps its
      // plain UVs.
      if (built[0].TexCoords.size() < 2) {
        if (log.WillLog(3))
          log.Error(tangentCategory, "Could not assign tangent/bitangent - not enought texture coordinates");
      } else {
        auto uv = [](const TVEVertex& v) {
          return v.TexCoords.size() > 0 ? TGLVectorf2{v.TexCoords[0].x, v.TexCoords[0].y} : TGLVectorf2{};
        };
        TGLVectorf3 t, bt;
        CalcTangentBasis(built[0].Position, built[1].Position, built[2].Position, built[0].Normal, uv(built[0]),
                         uv(built[1]), uv(built[2]), t, bt);
        for (TVEVertex& v : built) {
          const TGLVectorf2 w = uv(v);
          v.TexCoords.resize(std::max<std::size_t>(v.TexCoords.size(), 2));
          // Slot 0 becomes the tangent with u in w, and slot 1 the bitangent with v in w,
          // replacing the plain (u, v) copies.
          v.TexCoords[0] = {t.x, t.y, t.z, w.x};
          v.TexCoords[1] = {bt.x, bt.y, bt.z, w.y};
        }
      }
    }
    for (const TVEVertex& v : built) primitive->Add(v);
  };

  const TVEOBJFace* before = nullptr;
  for (int g = 0; g < model.GroupCount(); ++g) {
    for (const TVEOBJFace& face : model.GetGroup(g).Faces) {
      // Materials are looked up and bound even when geometry is skipped, so that ImportMaterials
      // can still fill them at the end.
      if (startsRun(face, before)) {
        const std::string& name = model.MaterialName(face.MaterialName);
        TVEMaterial* material = FindMaterial(name, options.MaterialPrefix);
        model.BindMaterial(name, material);
        if (options.ImportGeometry) {
          primitive = CreatePrimitive(*mesh, material);
          // Tangents are chosen once per run, from the material's Count() at the moment the run
          // starts.
          tangents = options.GenerateTangents && material && material->Count() > 1;
        }
      }
      // before is also updated when geometry is skipped, and it is not reset between groups, so a
      // run can span a group boundary.
      before = &face;
      if (!options.ImportGeometry) continue;
      const std::uint32_t n = face.CornerCount;
      auto corner = [&](std::uint32_t k) -> const TVEOBJFatVertex& { return model.Corner(face.FirstCorner + k); };
      if (n == 3) {
        addTriangle(corner(0), corner(1), corner(2));
      } else if (n == 4) {
        addTriangle(corner(0), corner(1), corner(2));
        // A quad is split along the 0–2 diagonal into (0,1,2) and (2,3,0).
        addTriangle(corner(2), corner(3), corner(0));
      } else if (n == 5) {
        addTriangle(corner(0), corner(1), corner(2));
        addTriangle(corner(2), corner(3), corner(4));
        // A pentagon becomes (0,1,2) and (2,3,4), with (4,0,2) filling the middle.
        addTriangle(corner(4), corner(0), corner(2));
      } else if (n >= 6) {
        // Larger polygons are fanned from corner 0; a hexagon gives (0,1,2), (0,2,3), (0,3,4),
        // (0,4,5). Faces with one or two corners add nothing.
        for (std::uint32_t k = 2; k < n; ++k) addTriangle(corner(0), corner(k - 1), corner(k));
      }
    }
  }
  // Faces dropped by the parser are reported once, as a count.
  if (model.SkippedFaces() > 0)
    log.Error(kObjCategory, "Skipped " + std::to_string(model.SkippedFaces()) +
                                " faces with an index of 0 or beyond the entries read before them");

  if (options.ImportMaterials)
    for (int l = 0; l < model.MtlLibCount(); ++l) {
      TVEOBJMaterialLib& lib = model.GetMtlLib(l);
      for (int i = 0; i < lib.GetCount(); ++i) {
        const TVEOBJMaterial& source = lib.Material(i);
        // Tag marks engine materials already filled: a material whose Tag is nonzero is left
        // unchanged, so one bound from several MTL entries is filled only from the first.
        if (!source.EngineMaterial || source.EngineMaterial->Tag != 0) continue;
        source.EngineMaterial->Tag = 1;
        FillMaterial(source, *source.EngineMaterial, options.ColorSpace);
      }
    }
}

void TVEObjModelImporter::AddMapTexture(TVEMaterial& material, const std::string& map) {
  // An empty or blank map line adds no texture.
  const std::string trimmed = Trimmed(map);
  if (trimmed.empty()) return;
  const std::optional<TVEURL> url = ContainedFileURL(SourceURL, trimmed);
  if (!url) {
    VEEventLog().Warning(kObjCategory, "Texture outside the model's folder not opened: " + trimmed);
    return;
  }
  // The URL is built from the trimmed text, while the texture name is taken from map as given.
  AddTexture(material, map, true, *url);
}

void TVEObjModelImporter::FillMaterial(const TVEOBJMaterial& source, TVEMaterial& material, std::uint8_t space) {
  // Face properties are created when the material has none yet.
  if (!material.FaceProperties) material.FaceProperties = std::make_unique<TVEFaceProperties>();
  TVEFaceProperties& face = *material.FaceProperties;
  ConvertColor(space, source.Kd, face.Color);
  ConvertColor(space, source.Ka, face.Ambient);
  // Diffuse copies the converted Kd, the same value as Color.
  face.Diffuse = face.Color;
  ConvertColor(space, source.Ks, face.Specular);
  const double ns = std::nearbyint(static_cast<double>(source.Ns));
  // Worked examples: Ns 200 gives 127, −5 gives 0 and 34.2 gives 34; NaN gives 0.
  face.Shininess = static_cast<std::uint8_t>(std::isnan(ns) ? 0 : std::clamp(ns, 0.0, 127.0));
  face.DoColor = true;
  face.UseColorMat = false;

  // The diffuse map is added first, so when present it becomes texture 0, which Illumination and
  // the shader choice below depend on.
  AddMapTexture(material, source.MapKd);
  AddMapTexture(material, source.MapBump);

  // Illumination defaults to the diffuse colour with a fixed 0.5 in w; texture 0's average colour
  // replaces it when that texture has data.
  face.Illumination = {face.Color.x, face.Color.y, face.Color.z, 0.5f};
  if (material.Count() > 0)
    if (const TVETexture* texture = material.Texture(0); texture && texture->TexData) {
      const TGLVectorf3 average = texture->TexData->GetAverageColor();
      face.Illumination = {average.x, average.y, average.z, 0.5f};
    }

  if (MaterialShaderLib) {
    static const char* const kSets[3][2] = {
        {"materialshader/forward/notexture.matshader", "materialshader/deferred/notexture.matshader"},
        {"materialshader/forward/diffuse.matshader", "materialshader/deferred/diffuse.matshader"},
        {"materialshader/forward/bump.matshader", "materialshader/deferred/bump.matshader"}};
    // min(Count, 2) picks the set: no texture gives notexture, one gives diffuse, and two or more
    // give bump.
    const auto& names = kSets[std::min(material.Count(), 2)];
    // A shader name missing from the library leaves that pass's shader unchanged.
    if (TVEMaterialShader* forward = MaterialShaderLib->GetItemByName(names[0])) material.SetForwardMatShader(forward);
    if (TVEMaterialShader* deferred = MaterialShaderLib->GetItemByName(names[1]))
      material.SetDeferredMatShader(deferred);
  }
}

}  // namespace vesk
