#pragma once
// Shader text before it reaches the driver: the define lines put in front of
// every stage, the engine's own preprocessing of "#begindef" blocks and
// "#include", "#version" hoisting and the splitting of a combined source into
// its two stages. Nothing here needs an OpenGL context.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/foundation/util/VEHostObjects.h"

namespace vesk {

// A list of text lines, the input of SplitShaderSections.
using TVEShaderSource = std::vector<std::string>;

class TVEShaderDefines {
 public:
  ~TVEShaderDefines() { VEForgetHostObject(this); }  // scripts hold define lists
  void Clear();
  void Add(std::string line);
  bool Delete(int index);  // false out of range
  std::string Items(int index) const;  // empty out of range
  int Count() const { return static_cast<int>(lines_.size()); }
  // Every line followed by CR LF; built once per change.
  const std::string& ToShaderSource() const;

 private:
  std::vector<std::string> lines_;
  mutable std::string text_;
};

// The process-wide defines used when a shader is bound before it was ever
// compiled: BuildQualityDefines(3) with the engine configuration's switches.
TVEShaderDefines& VEDefaultShaderDefines();
// The define text of `defines`, or of the default defines for none.
const std::string& ShaderDefinesText(const TVEShaderDefines* defines);
// Appends "#define VE_QUALITY_1".."VE_QUALITY_<q>" (only _1 outside 1..5),
// then VE_SSAO, VE_ILLUMINATION and VE_GAMMA_CORRECTION 2.2 as configured.
void BuildQualityDefines(int quality, TVEShaderDefines& defines);

// Lines as the engine's string lists split them: at CR LF, LF or CR; a final
// line break makes no empty last line.
std::vector<std::string> SplitTextLines(std::string_view text);
// Blanks and control characters (everything up to U+0020) off both ends.
std::string_view TrimText(std::string_view text);

// "#begindef NAME" ... "#enddef" blocks become one multi-line #define.
std::string ExpandBeginDefBlocks(std::string_view text);

// Moves the highest "#version " line to the top; every line comes out trimmed
// and followed by CR LF.
std::string HoistVersion(std::string_view text);

// Reads the text at a URL; nothing when it cannot be opened.
using TVEShaderSourceReader = std::function<std::optional<std::string>(const TVEURL&)>;
// Reads through the engine's file manager.
TVEShaderSourceReader FileManagerShaderReader();

// Expands "#include" lines. A name resolves against the including source and
// must stay inside the root: the folder of the outermost source, or the root
// given for a text that has no URL of its own. Absolute names, other schemes,
// ".." above the root, include cycles and chains deeper than kMaxIncludeDepth
// are refused with an Error line, and the directive is dropped.
class TVEShaderPreprocessor {
 public:
  static constexpr int kMaxIncludeDepth = 16;
  // Expansion stops growing a text beyond this, whatever the includes say.
  static constexpr std::size_t kMaxTextSize = 16u << 20;

  explicit TVEShaderPreprocessor(TVEShaderSourceReader reader = FileManagerShaderReader());

  // The preprocessed text at url; empty when it cannot be read.
  std::string ReadSource(const TVEURL& url);
  // Preprocesses a text without a URL; includes resolve inside root (a folder
  // URL, a trailing "*" file name is ignored).
  std::string PreprocessText(std::string_view text, const TVEURL& root);

 private:
  std::string ReadNested(const TVEURL& url);
  std::string ExpandIncludes(std::string text, const TVEURL& base);
  std::optional<TVEURL> ResolveInclude(const TVEURL& base, std::string name) const;
  std::string Chain(const TVEURL& last) const;

  TVEShaderSourceReader reader_;
  TVEURL root_;
  std::vector<TVEURL> open_;  // sources being read, outermost first
};

// Splits a combined source at its "[Vertex]" and "[Fragment]" header lines.
// True when both stages, trimmed, are non-empty.
bool SplitShaderSections(const TVEShaderSource* source, std::string& vertex, std::string& fragment);

}  // namespace vesk
