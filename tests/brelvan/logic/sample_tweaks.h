/*
 * Defines test tweaks whose effects are easy to predict. TSampleTweak and TSampleOrdered append a
 * marker comment to the context's line list, so a test can read which tweaks ran and in what
 * order. TScriptedTweak takes its prepare, execute, edit and throw outcomes from public flags that
 * the test sets. TSparseTweak writes its single key only when that key differs from its default.
 * SampleCatalogue puts three of these tweaks at catalogue places 1 to 3, so list tests can build a
 * TModificationList from known members.
 */
#pragma once
// Small tweaks with known behaviour for the framework tests.
#include <stdexcept>
#include <string>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan::test {

// Declared parameters: a text, a separator and a check box.
class TSampleTweak : public TModification {
 public:
  explicit TSampleTweak(std::string key = "SAMPLE SECTION", std::string name = "Sample",
                        TFileNameType file = TFileNameType::tfHDR)
      : TModification(file, TGroupNameType::gnWater, std::move(key), std::move(name)) {
    // Binds FRed to the preset key "Red" with default "1.00". A Load whose section lacks that key
    // leaves FRed at the default.
    DeclareParameter("Red", FRed, "Red", "1.00");
    // The line takes a parameter slot but holds no value, so CollectParameter yields three entries
    // with this one in the middle.
    DeclareHorizontalLine("Advanced");
    // The trailing true makes this a check box shown with the help text; its default "0" is
    // unticked.
    DeclareParameter("Use it", FUse, "UseIt", "0", "Help line", true);
  }

  // Appends "// <Name> <Red>" so a run shows what executed, in which order.
  bool Execute(TExecutionContext& context) override {
    // FRed is printed as stored, not parsed, so the test sees exactly the text that a preset or
    // parameter set.
    context.Lines->push_back("// " + Name() + " " + FRed);
    return true;
  }

  std::string FRed;
  std::string FUse;
};

// Behaviour chosen by the test.
class TScriptedTweak : public TModification {
 public:
  TScriptedTweak(std::string name, TFileNameType file)
      : TModification(file, TGroupNameType::gnLighting, "SCRIPTED " + name, name) {}

  bool Execute(TExecutionContext& context) override {
    // The throw comes before any edit, so a throwing tweak never changes the lines.
    if (throws) throw std::runtime_error("broken tweak");
    if (edits) context.Lines->push_back("// edited by " + Name());
    // The result does not depend on edits, so a test can combine a failed Execute with changed
    // lines.
    return executes;
  }
  bool Prepare(TExecutionContext&) override { return prepares; }
  bool IsExtendedReflectionSwitch() const override { return reflectionSwitch; }

  // The defaults describe a well-behaved tweak; each test flips only the flags it needs.
  bool executes = true;
  bool prepares = true;
  bool edits = true;
  bool throws = false;
  bool reflectionSwitch = false;
};

class TSampleOrdered : public TOrderedModification {
 public:
  TSampleOrdered(std::string key, std::string name, int32_t order)
      : TOrderedModification(TFileNameType::tfHDR, TGroupNameType::gnCustomPostProcess,
                             std::move(key), std::move(name)),
        FInitialOrder(order) {}
  void LoadDefaults() override {
    TOrderedModification::LoadDefaults();
    // This runs after the base reset, so the order given to the constructor replaces whatever the
    // base defaults set.
    SetOrder(FInitialOrder);
  }
  bool Execute(TExecutionContext& context) override {
    context.Lines->push_back("// " + Name());
    return true;
  }

 private:
  int32_t FInitialOrder;
};

// Keys stored only when they differ from their defaults.
class TSparseTweak : public TModification {
 public:
  TSparseTweak()
      : TModification(TFileNameType::tfGeneral, TGroupNameType::gnReflections, "SPARSE", "Sparse") {}
  void LoadDefaults() override {
    TModification::LoadDefaults();
    FLevel = "1.0";
  }
  bool Execute(TExecutionContext&) override { return true; }
  std::string FLevel;

 protected:
  void DoLoadConfig(const platform::IniDocument& ini) override {
    // The current FLevel is passed as the fallback, so a missing key keeps the value that
    // LoadDefaults gave.
    FLevel = ReadConfig(ini, "Level", FLevel);
  }
  void DoSaveConfig(platform::IniDocument& ini) const override {
    // When FLevel equals "1.0", the key is left out of the preset entirely.
    WriteConfigUnlessDefault(ini, "Level", FLevel, "1.0");
  }
  void DoCollectParameter(TParameterList& target) override {
    target.push_back(std::make_unique<TModificationParameter>("Level", &FLevel));
  }
};

// Places 1 to 3 give list tests a small fixed catalogue; the ordered Sepia entry starts at order
// 0.
inline TCatalogueEntries SampleCatalogue() {
  return {
      {1, [](TCatalogueBuilder&) { return MakeModification<TSampleTweak>(); }},
      {2, [](TCatalogueBuilder&) { return MakeModification<TSparseTweak>(); }},
      {3, [](TCatalogueBuilder&) {
         return MakeModification<TSampleOrdered>("POSTPROCESS_SHADER Sepia", "Sepia", 0);
       }},
  };
}

}  // namespace brelvan::test
