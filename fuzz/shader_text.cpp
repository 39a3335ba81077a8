// Shader text preprocessing: #begindef blocks, #include against a small set of
// in-memory files (which include each other freely), #version hoisting and
// stage sections. Whatever the text, the pass ends and stays bounded.
#include <map>

#include "Engine/media/VEShaderText.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  const auto parts = vxfuzz::SplitInput(vxfuzz::AsText(data, size), 4);
  std::map<std::string, std::string> files = {
      {"vfs://f.pack:/s/a.glsl", std::string(parts[1])},
      {"vfs://f.pack:/s/lib/b.glsl", std::string(parts[2])},
      {"vfs://f.pack:/c.glsl", std::string(parts[3])},
  };
  TVEShaderPreprocessor pre([&](const TVEURL& url) -> std::optional<std::string> {
    auto it = files.find(TVEURLHelper::ToString(url));
    if (it == files.end()) return std::nullopt;
    return it->second;
  });
  files["vfs://f.pack:/s/main.vert"] = std::string(parts[0]);
  const std::string text = pre.ReadSource(TVEURLHelper::Parse("vfs://f.pack:/s/main.vert"));
  vxfuzz::Check(text.size() <= TVEShaderPreprocessor::kMaxTextSize + parts[0].size(), "expansion beyond its bound");
  pre.PreprocessText(parts[0], TVEURLHelper::Parse("vfs://f.pack:/s/*"));
  // Only the hoisted line is left beginning with "#version ".
  int versions = 0;
  for (const std::string& line : SplitTextLines(HoistVersion(text))) versions += line.rfind("#version ", 0) == 0;
  vxfuzz::Check(versions <= 1, "more than one version line after hoisting");
  TVEShaderSource lines = SplitTextLines(parts[0]);
  std::string vertex, fragment;
  SplitShaderSections(&lines, vertex, fragment);
  return 0;
}
