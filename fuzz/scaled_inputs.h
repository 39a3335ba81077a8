#pragma once
// Text inputs of growing size, shaped like the seeds of the fuzz targets: the
// scaling tests count their allocations, the parser benchmark times them.
// Size n grows each input linearly.
#include <string>

namespace vxfuzz::scaled {

inline std::string Repeat(const std::string& text, int count) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// One key of 20 n path parts.
inline std::string DeepRegistryKey(int n) {
  return "WINE REGISTRY Version 2\n\n[" + Repeat("Part\\\\", 20 * n) + "Leaf] 1\n\"Name\"=\"value\"\n";
}

// 20 n keys with two values each.
inline std::string ManyRegistryKeys(int n) {
  std::string text = "WINE REGISTRY Version 2\n\n";
  for (int i = 0; i < 20 * n; ++i)
    text += "[Software\\\\Vendor\\\\Key" + std::to_string(i) + "] 1\n\"Value\"=dword:0000002a\n\"Text\"=\"x\"\n\n";
  return text;
}

// 5 n sections of two keys each.
inline std::string IniSections(int n) {
  std::string text = "; preset\r\n";
  for (int i = 0; i < 5 * n; ++i)
    text += "[Section" + std::to_string(i) + "]\r\nIsActive=1\r\nIndex=" + std::to_string(i) + "\r\n";
  return text;
}

// A preset of n custom tweaks; oldPatternHex is the hex text of the block each replaces.
inline std::string PresetWithCustomTweaks(int n, const std::string& oldPatternHex) {
  std::string text = "[KSV VERSION]\r\nPreset format=2\r\n";
  for (int i = 1; i <= n; ++i)
    text += "[CUSTOM_TWEAK" + std::to_string(i) + "]\r\nIsActive=1\r\nIndex=" + std::to_string(i) +
            "\r\nShader=General.fx\r\nName=Tweak " + std::to_string(i) + "\r\nOldPattern=" + oldPatternHex +
            "\r\nNewPattern=41\r\n";
  return text;
}

// 50 n folders and 50 n parameters.
inline std::string LongUrl(int n) {
  return "file:///" + Repeat("folder/", 50 * n) + "name.txt?" + Repeat("a=b&", 50 * n);
}

// 1000 n digits: 1.555...E-3.
inline std::string LongNumber(int n) { return "1." + std::string(1000 * static_cast<std::size_t>(n), '5') + "E-3"; }

inline std::string ShaderLines(int n) { return Repeat("float4 value = tex2D(sampler, uv);\r\n", 100 * n); }

// 40 n lines whose every other line starts the block searched for, which
// only matches at the end.
inline std::string RepeatingShader(int n) {
  return Repeat("    float4 color = tex2D(s, uv);\r\n  return color;\r\n", 20 * n) + "  // end\r\n";
}
inline constexpr const char* kRepeatingBlock = "  return color;\n  // end";

}  // namespace vxfuzz::scaled
