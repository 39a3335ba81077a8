// Files that users share or that other programs write must not cost more
// than their size: the cost of reading them is measured here by the memory
// they allocate as the input grows four times.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "allocation_counter.h"
#include "platform/ini_document.h"
#include "platform/registry.h"
#include "temp_folder.h"

namespace {

using platform_test::AllocationCount;

TEST(InputCost, RegistryKeyGrowsLinearlyWithItsDepth) {
  platform_test::TempFolder folder;
  auto load = [&](int parts) {
    std::string path;
    for (int i = 0; i < parts; ++i) path += "k\\\\";
    folder.Write("system.reg", "WINE REGISTRY Version 2\n[" + path + "Leaf] 1\n\"V\"=\"deep\"\n");
    const auto start = AllocationCount::Now();
    auto registry = std::make_unique<platform::WineRegistry>(folder.path());
    const auto cost = AllocationCount::Since(start);

    std::string lookup, half;
    for (int i = 0; i < parts; ++i) lookup += "K\\";
    for (int i = 0; i < parts / 2; ++i) half += "k\\";
    EXPECT_EQ(registry->ReadString(platform::RegistryRoot::LocalMachine, lookup + "leaf", "v"), "deep");
    EXPECT_TRUE(registry->KeyExists(platform::RegistryRoot::LocalMachine, half));
    EXPECT_FALSE(registry->ReadValue(platform::RegistryRoot::LocalMachine, half, "v"));
    return cost;
  };
  const auto small = load(2000), large = load(8000);
  EXPECT_LT(large.bytes, 6 * small.bytes) << small.bytes << " -> " << large.bytes;
  EXPECT_LT(large.count, 6 * small.count) << small.count << " -> " << large.count;
}

// A preset with many custom tweak sections, as users share them.
std::string Preset(int sections) {
  std::string text = "[KSV VERSION]\r\nPreset format=2\r\n\r\n";
  for (int i = 0; i < sections; ++i) {
    const std::string n = std::to_string(100000 + i);
    text += "[CUSTOM_TWEAK_POSTPROCESSING_EFFECT_" + n + "]\r\nIsActive=1\r\nShader=PostProcess.fx\r\nName=Effect " +
            n + "\r\n\r\n";
  }
  return text;
}

TEST(InputCost, IniLookupsDoNotReadTheWholeDocumentAgain) {
  auto lookups = [](int sections) {
    const std::string text = Preset(sections);
    const auto doc = platform::IniDocument::Parse(text);
    EXPECT_EQ(doc.Text(), text);
    const auto start = AllocationCount::Now();
    for (int k = 0; k < 100; ++k) {
      const std::string section = "custom_tweak_postprocessing_effect_" + std::to_string(100000 + k * sections / 100);
      EXPECT_TRUE(doc.HasSection(section));
      EXPECT_EQ(doc.ValueOr(section, "isactive", "0"), "1");
    }
    return AllocationCount::Since(start);
  };
  const auto small = lookups(250), large = lookups(1000);
  EXPECT_LT(large.count, 2 * small.count) << small.count << " -> " << large.count;
}

TEST(InputCost, IniDocumentWrittenAfreshGrowsLinearly) {
  auto write = [](int sections) {
    const auto start = AllocationCount::Now();
    platform::IniDocument doc;
    for (int i = 0; i < sections; ++i) {
      const std::string section = "CUSTOM_TWEAK_POSTPROCESSING_EFFECT_" + std::to_string(100000 + i);
      doc.SetValue(section, "IsActive", "1");
      doc.SetValue(section, "Shader", "PostProcess.fx");
      doc.SetValue(section, "IsActive", "0");
    }
    const auto cost = AllocationCount::Since(start);
    EXPECT_EQ(doc.Value("custom_tweak_postprocessing_effect_" + std::to_string(100000 + sections - 1), "isactive"),
              "0");
    return cost;
  };
  const auto small = write(250), large = write(1000);
  EXPECT_LT(large.count, 6 * small.count) << small.count << " -> " << large.count;
}

}  // namespace
