#pragma once
// The parameter editor of one tweak, built into the content area: the
// description, then per parameter a separator line or a name with a check
// box or an edit field. The controls write into the tweak's fields at once.
#include <cstddef>
#include <functional>
#include <string>

#include "logic/modification.h"

namespace brelvan::ui {

class TGroupContentDisplay;

inline constexpr int kLineHeight = 13;
inline constexpr const char* kNoParameterText = "This entry does not have any editable parameter";

// Lines given to a description of Length characters: the tweak's own
// description takes up to 5, a parameter's up to 3.
int TweakDescriptionLines(std::size_t Length);
int ParameterDescriptionLines(std::size_t Length);

// Where the editor's controls report an edit, with the index of their
// parameter in the list the editor was built from.
struct TParameterEditorEvents {
  std::function<void(int Index, bool Checked)> CheckBoxClicked;
  std::function<void(int Index, const std::string& Text)> EditChanged;
};

// Builds the editor of the tweak's collected Parameters into Target (cleared
// by the caller). The controls carry their parameter's index.
void BuildParameterEditor(const TModification& Modification, const TParameterList& Parameters,
                          TGroupContentDisplay& Target, TParameterEditorEvents Events);

inline constexpr const char* kParameterIndexProperty = "parameterIndex";

}  // namespace brelvan::ui
