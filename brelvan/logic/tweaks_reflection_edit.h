#pragma once
// Shared by the reflection tweaks: their edits run on a copy of the file's
// lines, so a tweak that misses an anchor half-way leaves no half-edited
// shader behind (unbalanced #if blocks would break the whole file).
#include <string>
#include <string_view>
#include <utility>

#include "logic/modification.h"

namespace brelvan::reflection_edit {

template <class Edit>
bool Transaction(TExecutionContext& context, Edit&& edit) {
  if (!context.Lines) return false;
  TLineList* const original = context.Lines;
  TLineList work = *original;
  context.Lines = &work;
  const bool ok = edit(work);
  context.Lines = original;
  if (ok) *original = std::move(work);
  return ok;
}

inline std::string Blanks(int count, std::string_view text) {
  return std::string(static_cast<std::size_t>(count), ' ') + std::string(text);
}

// Replaces every occurrence of a placeholder.
}  // namespace brelvan::reflection_edit
