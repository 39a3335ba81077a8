/*
 * Turns a preset's stored block replacement into an ordered tweak. The hex patterns are read from
 * its section, decoded into line lists at load and checked by Prepare. On apply,
 * TCustomAdjustmentExecute replaces the old block in the shader with the new one. Execute uses
 * only the lists that DoLoadConfig decoded, so a load must come before it.
 */
#include "logic/custom_adjustments.h"

#include "platform/ini_document.h"

namespace brelvan {

TCustomAdjustment::TCustomAdjustment(TFileNameType fileName, TGroupNameType groupName,
                                     std::string configKey, std::string name)
    : TOrderedModification(fileName, groupName, std::move(configKey), std::move(name)) {}

void TCustomAdjustment::LoadDefaults() {
  TOrderedModification::LoadDefaults();
  FOldPattern.clear();
  FNewPattern.clear();
}

void TCustomAdjustment::DoLoadConfig(const platform::IniDocument& ini) {
  TOrderedModification::DoLoadConfig(ini);
  // Missing keys keep the current pattern, which Load's reset has just emptied. Bad hex still
  // decodes here (a bad pair becomes a NUL byte, an odd length gives no lines); only Prepare
  // refuses it.
  FOldPattern = ReadConfig(ini, "OldPattern", FOldPattern);
  FNewPattern = ReadConfig(ini, "NewPattern", FNewPattern);
  SetName(ReadConfig(ini, "Name", Name()));
  FOldText = SplitLines(HexToText(FOldPattern));
  FNewText = SplitLines(HexToText(FNewPattern));
}

void TCustomAdjustment::DoSaveConfig(platform::IniDocument& ini) const {
  TOrderedModification::DoSaveConfig(ini);
  WriteConfig(ini, "Shader", ShaderFileName(FileName()));
  WriteConfig(ini, "Name", Name());
  WriteConfig(ini, "OldPattern", FOldPattern);
  WriteConfig(ini, "NewPattern", FNewPattern);
}

bool TCustomAdjustment::Prepare(TExecutionContext& context) {
  bool ok = true;
  // Both patterns are checked without stopping at the first fault, so one run logs every fault.
  for (const auto& [key, pattern] : {std::pair<std::string_view, const std::string*>{"OldPattern", &FOldPattern},
                                     {"NewPattern", &FNewPattern}}) {
    if (const std::string why = HexTextFault(*pattern); !why.empty()) {
      context.Log(this, TLogEventType::eventError,
                  "Custom adjustment \"" + Name() + "\" (" + ConfigKey() + "): " + std::string(key) +
                      " is not hex text - " + why);
      ok = false;
    }
  }
  return ok;
}

bool TCustomAdjustment::Execute(TExecutionContext& context) {
  TCustomAdjustmentExecute editor;
  return editor.Execute(context, FOldText, FNewText);
}

}  // namespace brelvan
