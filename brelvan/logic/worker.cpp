/*
 * This code builds the tweak list from catalogue entries and loads and saves its settings through
 * an INI document. It also runs an apply: each active tweak is prepared against cached shader
 * lines and then executed, and the edited set is written to the target folder with rollback.
 * TModificationContent keeps one parsed line list per shader file, so all tweaks on the same file
 * edit the same lines in turn. ApplyModifications ties the steps together: Execute runs before
 * WriteShaderSet, and nothing is written when preparation failed.
 */
#include "logic/worker.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

#include "logic/custom_adjustments.h"
#include "logic/text_file.h"
#include "platform/ini_document.h"
#include "platform/safe_file.h"

namespace brelvan {
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Catalogue

TCatalogueBuilder::TCatalogueBuilder(TCatalogueEntries entries) {
  for (auto& entry : entries) {
    const int place = entry.Place;
    // A second entry with the same place throws logic_error instead of replacing the first.
    if (!FSlots.emplace(place, Slot{std::move(entry), nullptr, false}).second)
      throw std::logic_error("catalogue place " + std::to_string(place) + " is taken twice");
  }
}

// Creates each tweak lazily, the first time its place is asked for. Create receives the builder,
// so one tweak can fetch another through At. The creating flag turns a cycle, such as A asking for
// B while B asks for A, into a logic_error instead of endless recursion.
TModification& TCatalogueBuilder::At(int place) {
  const auto it = FSlots.find(place);
  if (it == FSlots.end())
    throw std::logic_error("no tweak at catalogue place " + std::to_string(place));
  Slot& slot = it->second;
  if (!slot.tweak) {
    if (slot.creating)
      throw std::logic_error("tweaks link to each other at place " + std::to_string(place));
    slot.creating = true;
    slot.tweak = slot.entry.Create(*this);
    slot.creating = false;
    if (!slot.tweak)
      throw std::logic_error("no tweak made for place " + std::to_string(place));
  }
  return *slot.tweak;
}

std::vector<std::unique_ptr<TModification>> TCatalogueBuilder::Build() {
  // Every slot is created first, so tweaks that link to others are complete before ownership moves
  // out in FSlots' iteration order; the map is then cleared, and a second Build returns an empty
  // list.
  for (auto& [place, slot] : FSlots) At(place);
  std::vector<std::unique_ptr<TModification>> items;
  items.reserve(FSlots.size());
  for (auto& [place, slot] : FSlots) items.push_back(std::move(slot.tweak));
  FSlots.clear();
  return items;
}

// Compares ASCII-lowercased names, so "Water" and "water" count as equal.
int TNameComparer::Compare(const TModification& left, const TModification& right) {
  const std::string a = AsciiLower(left.Name());
  const std::string b = AsciiLower(right.Name());
  return a < b ? -1 : (a > b ? 1 : 0);
}

void TNameComparer::Sort(std::vector<TModification*>& list) {
  // stable_sort keeps the incoming order for names that compare equal.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto* a, const auto* b) { return Compare(*a, *b) < 0; });
}

TModificationList::TModificationList() : TModificationList(CatalogueEntries()) {}

TModificationList::TModificationList(TCatalogueEntries entries)
    : FItems(TCatalogueBuilder(std::move(entries)).Build()) {}

std::vector<TModification*> TModificationList::ItemPointers() const {
  std::vector<TModification*> out;
  out.reserve(FItems.size());
  for (const auto& item : FItems) out.push_back(item.get());
  return out;
}

// Appends the sorted members of one group to target without clearing it, so calls for several
// groups build one list.
void TModificationList::GetSortedGroup(TGroupNameType group,
                                       std::vector<TModification*>& target) const {
  std::vector<TModification*> found;
  for (const auto& item : FItems)
    if (item->GroupName() == group) found.push_back(item.get());
  TNameComparer::Sort(found);
  target.insert(target.end(), found.begin(), found.end());
}

// The key match ignores ASCII case; tweaks with an empty key never match, even for an empty key.
TModification* TModificationList::FindByConfigKey(std::string_view key) const {
  const std::string wanted = AsciiLower(key);
  for (const auto& item : FItems)
    if (!item->ConfigKey().empty() && AsciiLower(item->ConfigKey()) == wanted) return item.get();
  return nullptr;
}

void TModificationList::Load(const platform::IniDocument& ini) {
  // Walking backwards lets erase remove custom tweaks without skipping the element that moves into
  // the erased slot; they are rebuilt from the INI below.
  for (auto i = FItems.size(); i-- > 0;)
    if (dynamic_cast<TCustomAdjustment*>(FItems[i].get())) FItems.erase(FItems.begin() + i);
  for (auto& item : FItems) item->Load(ini);
  LoadCustomTweaks(ini);
  std::string comment = ini.ValueOr("PRESET COMMENTS", "Comment", "");
  // "~^#" marks a line break in the stored comment, and here it becomes CRLF again.
  ReplaceAll(comment, "~^#", "\r\n");
  FComment = std::move(comment);
}

void TModificationList::LoadCustomTweaks(const platform::IniDocument& ini) {
  for (const auto& section : ini.Sections()) {
    // Only sections whose names begin with CUSTOM_TWEAK are read, and a section whose Shader value
    // matches no shader file name, ignoring ASCII case, is skipped.
    if (section.rfind("CUSTOM_TWEAK", 0) != 0) continue;
    const std::string shader = AsciiLower(ini.ValueOr(section, "Shader", ""));
    for (const auto file : AllShaderFiles()) {
      if (AsciiLower(ShaderFileName(file)) != shader) continue;
      auto tweak = MakeModification<TCustomAdjustment>(file, TGroupNameType::gnCustomAdjustments,
                                                       section, ini.ValueOr(section, "Name", ""));
      tweak->Load(ini);
      FItems.push_back(std::move(tweak));
      break;
    }
  }
}

void TModificationList::Save(platform::IniDocument& ini) const {
  std::string comment = FComment;
  // CRLF is replaced first, so "a\r\nb" becomes "a~^#b" with one marker instead of two.
  ReplaceAll(comment, "\r\n", "~^#");
  // A lone CR or LF is a line break too; written as it stands it would cut
  // the value (or be flattened to a blank) and the line would be lost.
  ReplaceAll(comment, "\r", "~^#");
  ReplaceAll(comment, "\n", "~^#");
  ini.SetValue("PRESET COMMENTS", "Comment", comment);
  for (const auto& item : FItems) item->Save(ini);
}

void TModificationList::Saved() {
  for (auto& item : FItems) item->Saved();
}

void TModificationList::LoadDefaults() {
  FComment.clear();
  for (auto& item : FItems) item->LoadDefaults();
}

// ---------------------------------------------------------------------------
// File cache

fs::path ShaderFilePath(const fs::path& folder, TFileNameType file) {
  fs::path path = folder;
  const std::string_view name = ShaderFileName(file);
  std::size_t start = 0;
  // Splits the name on backslashes; "<=" also runs once for an empty name or a trailing backslash,
  // with an empty component. For each missing component, a directory entry whose name matches
  // ignoring ASCII case is used, and otherwise the exact name is kept.
  while (start <= name.size()) {
    const auto end = std::min(name.find('\\', start), name.size());
    const std::string component(name.substr(start, end - start));
    fs::path chosen = path / component;
    std::error_code ec;
    if (!fs::exists(chosen, ec)) {
      const std::string wanted = AsciiLower(component);
      for (fs::directory_iterator it(path, ec), last; !ec && it != last; it.increment(ec)) {
        if (AsciiLower(it->path().filename().string()) == wanted) {
          chosen = it->path();
          break;
        }
      }
    }
    path = chosen;
    start = end + 1;
  }
  return path;
}

TLineList* TModificationContent::Get(TFileNameType file, std::string* error) {
  // A file is read and split only on its first request; later calls return the same list,
  // including edits made by earlier tweaks, and never report an error.
  if (const auto it = FContent.find(file); it != FContent.end()) return it->second.get();
  std::string bytes;
  if (!platform::ReadFileContents(ShaderFilePath(FBasePath, file), bytes, error)) return nullptr;
  auto lines = std::make_unique<TLineList>(SplitLines(DecodeTextFile(bytes)));
  return FContent.emplace(file, std::move(lines)).first->second.get();
}

// ---------------------------------------------------------------------------
// Apply run

void TModificationExecution::Log(TLogEventType type, const std::string& msg) const {
  if (FOnLogEvent) FOnLogEvent(this, type, msg);
}

void TModificationExecution::Execute(const std::vector<TModification*>& modifiers,
                                     TP3DVersion p3dVersion) {
  Log(TLogEventType::eventInfo, "Applying modifications");
  // The flags are reset so that a failed or aborted run never reports the results of an earlier
  // one.
  FExtendedReflectionsOn = false;
  FSuccessful = false;
  FPrepared = false;
  FLeftOut.clear();
  TExecutionContext context(p3dVersion, FOnLogEvent);
  // Known before any preparation: a tweak left out is off for every tweak
  // that reads it, whatever their order.
  for (auto* tweak : modifiers)
    if (tweak->Active() && !tweak->InvalidValues().empty()) FLeftOut.insert(tweak);
  context.LeftOut = &FLeftOut;

  bool prepared = true;
  // Every tweak is prepared even after a failure, so all preparation errors are logged before the
  // run is aborted.
  for (auto* tweak : modifiers)
    if (!PrepareOne(context, *tweak)) prepared = false;
  if (!prepared) {
    Log(TLogEventType::eventError,
        "Apply aborted because of some modifications could not initialize correctly");
    return;
  }
  FPrepared = true;

  bool failed = false;
  std::vector<TOrderedModification*> ordered;
  // Tweaks that are not ordered run in the given order first; ordered ones run afterwards, sorted
  // by TOrderComparer.
  for (auto* tweak : modifiers) {
    if (auto* o = dynamic_cast<TOrderedModification*>(tweak)) {
      ordered.push_back(o);
      continue;
    }
    if (!ExecuteOne(context, *tweak)) failed = true;
  }
  TOrderComparer::Sort(ordered);
  for (auto* tweak : ordered)
    if (!ExecuteOne(context, *tweak)) failed = true;
  FSuccessful = !failed;
}

void TModificationExecution::LogCompletion() const {
  if (FSuccessful)
    Log(TLogEventType::eventSuccess, "Apply complete");
  else
    Log(TLogEventType::eventWarning, "Apply complete but errors occured");
}

bool TModificationExecution::PrepareOne(TExecutionContext& context, TModification& tweak) {
  // Inactive tweaks neither load their file nor block the run.
  if (!tweak.Active()) return true;
  // The last guard: a value of the wrong kind never reaches the shader text.
  // A preset may hold it; the other tweaks still apply.
  if (FLeftOut.count(&tweak)) {
    for (const auto& why : tweak.InvalidValues())
      Log(TLogEventType::eventWarning, tweak.Name() + " - " + why + " - the tweak is not applied");
    return true;
  }
  std::string error;
  context.Lines = FContent.Get(tweak.FileName(), &error);
  if (!context.Lines) {
    Log(TLogEventType::eventError, "Could not read " + std::string(ShaderFileName(tweak.FileName())) +
                                       " from the shader backup: " + error);
    return false;
  }
  return tweak.Prepare(context);
}

bool TModificationExecution::ExecuteOne(TExecutionContext& context, TModification& tweak) {
  const bool leftOut = FLeftOut.count(&tweak) != 0;
  const bool applied = context.Applies(&tweak);
  // The switch state follows whether the tweak actually applied in this run, not only whether it
  // is active.
  if (tweak.IsExtendedReflectionSwitch()) FExtendedReflectionsOn = applied;
  // A tweak the user turned on but that could not be applied is an error of
  // the run, as a failed edit is.
  if (!applied) return !leftOut;
  Log(TLogEventType::eventInfo, "  Executing " + tweak.Name());
  bool ok = false;
  // Files of active tweaks were loaded by the preparation pass.
  context.Lines = FContent.Get(tweak.FileName());
  try {
    // An exception from a tweak is logged and counted as that tweak's failure, and the remaining
    // tweaks still run.
    ok = context.Lines && tweak.Execute(context);
  } catch (const std::exception& e) {
    Log(TLogEventType::eventError, tweak.Name() + ": " + e.what());
    ok = false;
  }
  if (!ok) Log(TLogEventType::eventError, "Failed to apply " + tweak.Name());
  return ok;
}

// ---------------------------------------------------------------------------
// Writing the shader set

bool WriteShaderSet(const TModificationContent& content, const fs::path& backupFolder,
                    const fs::path& targetFolder, std::string* error) {
  struct Planned {
    fs::path target;
    std::string bytes;
    std::optional<std::string> previous;  // nullopt: the target did not exist
  };
  std::vector<Planned> plan;
  // The first pass reads and encodes everything and records each target's previous bytes, so an
  // encoding or read error returns before any file is written.
  for (const auto file : AllShaderFiles()) {
    Planned p{ShaderFilePath(targetFolder, file), {}, std::nullopt};
    const auto cached = content.Content().find(file);
    if (cached != content.Content().end()) {
      std::size_t badLine = 0;
      // Edited files are encoded from their cached lines; badLine receives the line that cannot be
      // stored, and files no tweak touched are copied from the backup folder as bytes.
      auto bytes = EncodeAnsiLines(*cached->second, &badLine);
      if (!bytes) {
        if (error)
          *error = std::string(ShaderFileName(file)) + ", line " + std::to_string(badLine) +
                   ": the text holds characters that the ANSI code page cannot store";
        return false;
      }
      p.bytes = std::move(*bytes);
    } else if (!platform::ReadFileContents(ShaderFilePath(backupFolder, file), p.bytes, error)) {
      return false;
    }
    std::error_code ec;
    if (fs::is_regular_file(p.target, ec)) {
      std::string old;
      if (!platform::ReadFileContents(p.target, old, error)) return false;
      p.previous = std::move(old);
    }
    plan.push_back(std::move(p));
  }

  for (std::size_t i = 0; i < plan.size(); ++i) {
    std::error_code ec;
    fs::create_directories(plan[i].target.parent_path(), ec);
    std::string reason;
    if (platform::ReplaceFileContents(plan[i].target, plan[i].bytes, &reason)) continue;
    // Put back what this run replaced, newest first.
    for (std::size_t k = i; k-- > 0;) {
      if (plan[k].previous)
        platform::ReplaceFileContents(plan[k].target, *plan[k].previous);
      else
        fs::remove(plan[k].target, ec);
    }
    if (error) *error = reason;
    return false;
  }
  return true;
}

TApplyResult ApplyModifications(const std::vector<TModification*>& modifiers,
                                TP3DVersion p3dVersion, const fs::path& backupFolder,
                                const fs::path& targetFolder, const TLogEvent& onLog) {
  TModificationExecution run(backupFolder);
  run.SetOnLogEvent(onLog);
  run.Execute(modifiers, p3dVersion);

  TApplyResult result;
  result.Successful = run.Successful();
  result.ExtendedReflectionsOn = run.ExtendedReflectionsOn();
  // Files are written only after a successful preparation, even when some Execute calls failed; a
  // failed preparation returns without writing.
  if (!run.Prepared()) return result;

  std::string error;
  result.FilesWritten = WriteShaderSet(run.Content(), backupFolder, targetFolder, &error);
  if (!result.FilesWritten) {
    // A write failure also turns Successful false, even when every tweak applied.
    result.Successful = false;
    if (onLog)
      onLog(&run, TLogEventType::eventError, "The shader files could not be written: " + error);
    return result;
  }
  // Only now: an apply whose files could not be written is not complete.
  run.LogCompletion();
  return result;
}

}  // namespace brelvan
