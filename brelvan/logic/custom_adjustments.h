#pragma once
// User-written block replacements that live in a preset's "CUSTOM_TWEAK..."
// sections and run like ordered catalogue tweaks.
#include <string>

#include "logic/modification.h"

namespace brelvan {

class TCustomAdjustment : public TOrderedModification {
 public:
  TCustomAdjustment(TFileNameType fileName, TGroupNameType groupName, std::string configKey,
                    std::string name);

  bool Execute(TExecutionContext& context) override;
  // Refuses, naming the adjustment, patterns that are not hex text.
  bool Prepare(TExecutionContext& context) override;
  void LoadDefaults() override;

  // As stored: hex text of the block to find and of its replacement.
  const std::string& OldPattern() const { return FOldPattern; }
  const std::string& NewPattern() const { return FNewPattern; }
  const TLineList& OldText() const { return FOldText; }
  const TLineList& NewText() const { return FNewText; }

 protected:
  void DoLoadConfig(const platform::IniDocument& ini) override;
  void DoSaveConfig(platform::IniDocument& ini) const override;

 private:
  std::string FOldPattern;
  std::string FNewPattern;
  TLineList FOldText;
  TLineList FNewText;
};

}  // namespace brelvan
