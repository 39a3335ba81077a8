#pragma once
// Runs single tweaks on small line lists, as the apply run would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "logic/modification.h"

namespace brelvan::test {

struct Logged {
  TLogEventType type;
  std::string msg;
};

// One tweak on its own: Active set, Lines given, the log collected.
inline bool RunTweak(TModification& tweak, TLineList& lines, TP3DVersion p3d = TP3DVersion::p3d43_0,
                     std::vector<Logged>* log = nullptr) {
  TExecutionContext context(p3d, [log](const void*, TLogEventType type, const std::string& msg) {
    if (log) log->push_back({type, msg});
  });
  context.Lines = &lines;
  return tweak.Execute(context);
}

// Sets a parameter through the editor's view of the tweak, by its caption.
inline void SetParameter(TModification& tweak, const std::string& caption, const std::string& value) {
  TParameterList rows;
  tweak.CollectParameter(rows);
  for (auto& row : rows)
    if (row->Name() == caption) {
      row->SetValue(value);
      return;
    }
  ADD_FAILURE() << "no parameter " << caption << " in " << tweak.Name();
}

inline std::vector<std::string> Captions(TModification& tweak) {
  TParameterList rows;
  tweak.CollectParameter(rows);
  std::vector<std::string> out;
  for (auto& row : rows) out.push_back(row->HasValue() ? row->Name() : "---");
  return out;
}

inline int IndexOf(const TLineList& lines, const std::string& line) {
  const auto it = std::find(lines.begin(), lines.end(), line);
  return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

inline int CountContaining(const TLineList& lines, std::string_view text) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(text) != std::string::npos;
  }));
}

}  // namespace brelvan::test
