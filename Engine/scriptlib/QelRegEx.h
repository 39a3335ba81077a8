#pragma once
// Regular expressions of module "System.Text" (uQelIncRegEx): a small
// wrapper over PCRE2's 16-bit library. Patterns, subjects and replacements
// are the script's UTF-16 strings, passed without conversion; positions and
// lengths count UTF-16 code units from 1. Every match runs under match,
// depth and heap limits and a JIT stack of fixed size.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

namespace QelRegExClasses {
extern const TQelNativeClass RegEx;
extern const TQelNativeClass RegExList;
extern const TQelNativeClass Error;
}  // namespace QelRegExClasses

// Invalid or empty patterns, limits, a property read without a match.
class ERegularExpressionError : public EQelHostError {
 public:
  explicit ERegularExpressionError(const std::string& message) : EQelHostError(QelRegExClasses::Error, message) {}
};

// TRegExOptions: bit n for flag n.
enum : std::uint8_t {
  reCaseLess = 1 << 0,
  reMultiLine = 1 << 1,
  reSingleLine = 1 << 2,
  reExtended = 1 << 3,
  reAnchored = 1 << 4,
  reUnGreedy = 1 << 5,
  reNoAutoCapture = 1 << 6,
};
// TRegExState.
enum : std::uint8_t {
  reNotBOL = 1 << 0,
  reNotEOL = 1 << 1,
  reNotEmpty = 1 << 2,
};

inline constexpr char kRegExLimitMessage[] = "Regular expression match limit exceeded";

// Replacement text: $0 and $& (the whole match), $1..$99 and ${n}, ${name},
// \0..\9, $$ and \\ (a literal "$" and "\"). A group that took no part gives
// the empty text; a reference to a group the pattern lacks is copied as it
// stands. group(n) answers the text of group n (0..groupCount); number(name)
// answers a named group's number or -1.
std::u16string QelExpandReplacement(std::u16string_view replacement, std::int32_t groupCount,
                                    const std::function<std::u16string_view(std::int32_t)>& group,
                                    const std::function<std::int32_t(std::u16string_view)>& number);

class TQelRegEx : public TQelHostObject, public std::enable_shared_from_this<TQelRegEx> {
 public:
  TQelRegEx();
  explicit TQelRegEx(std::u16string pattern);
  TQelRegEx(std::u16string pattern, std::uint8_t options);
  ~TQelRegEx();
  TQelRegEx(const TQelRegEx&) = delete;
  TQelRegEx& operator=(const TQelRegEx&) = delete;

  // A backslash before each of $ ( ) * + . ? [ \ ] ^ { | }; a zero character as \0.
  static std::u16string Escape(std::u16string text);

  void Compile();
  // JIT-compiles; where the JIT is not available matching goes on without it.
  void Study();
  // From the subject's start / from Start; Start then lies behind the match
  // (one character further for an empty one).
  bool Match();
  bool MatchAgain();
  // Replaces the current match by ComputeReplacement (after OnReplace) and
  // answers the text put in; Start continues behind it.
  std::u16string Replace();
  // False when nothing matched.
  bool ReplaceAll();
  std::u16string ComputeReplacement() const;
  // Keeps the current match's group texts for reads after the subject changes.
  void StoreGroups();
  // A named group's number, or -1.
  std::int32_t NamedGroup(std::u16string name) const;
  // The pieces between matches. Limit 0 or less: no limit, empty pieces
  // kept; Limit n: at most n pieces, the last holding the rest. An empty
  // match at the start of a piece or at the end of the subject splits nothing.
  std::vector<std::u16string> Split(std::int32_t limit);
  // The same, each match's groups between the pieces; from Offset (from 1),
  // the text before it staying in the first piece.
  std::vector<std::u16string> SplitCapture(std::int32_t limit);
  std::vector<std::u16string> SplitCapture(std::int32_t limit, std::int32_t offset);

  bool GetCompiled() const { return code_ != nullptr; }
  bool GetFoundMatch() const { return found_; }
  bool GetStudied() const { return studied_; }
  std::u16string GetMatchedText() const { return GetGroups(0); }
  std::int32_t GetMatchedLength() const { return GetGroupLengths(0); }
  std::int32_t GetMatchedOffset() const { return GetGroupOffsets(0); }
  std::int32_t GetStart() const { return start_; }
  void SetStart(std::int32_t start);
  std::int32_t GetStop() const { return stop_; }
  void SetStop(std::int32_t stop);
  std::uint8_t GetState() const { return state_; }
  void SetState(std::uint8_t state) { state_ = state & (reNotBOL | reNotEOL | reNotEmpty); }
  // Groups of the pattern (the whole match not counted).
  std::int32_t GetGroupCount() const;
  std::u16string GetGroups(std::int32_t index) const;
  std::int32_t GetGroupLengths(std::int32_t index) const;
  // From 1; 0 for a group that took no part.
  std::int32_t GetGroupOffsets(std::int32_t index) const;
  const std::u16string& GetSubject() const { return subject_; }
  void SetSubject(std::u16string subject);
  std::u16string GetSubjectLeft() const;
  std::u16string GetSubjectRight() const;
  std::uint8_t GetOptions() const { return options_; }
  void SetOptions(std::uint8_t options);
  const std::u16string& GetRegEx() const { return pattern_; }
  void SetRegEx(std::u16string pattern);
  const std::u16string& GetReplacement() const { return replacement_; }
  void SetReplacement(std::u16string replacement) { replacement_ = std::move(replacement); }

  // Host-side events; the script's method pointers are kept beside them.
  std::function<void(TQelRegEx&)> OnMatch;
  std::function<void(TQelRegEx&, std::u16string&)> OnReplace;
  TQelNativeMethodPointer OnMatchPointer, OnReplacePointer;

  // Subject changes, for lists that keep their expressions' subjects in step.
  std::uint64_t SubjectVersion() const { return subjectVersion_; }
  // Matching from a 0-based offset without the OnMatch event (the list
  // reports only the expression it chose).
  bool MatchQuietly(std::size_t offset) { return MatchFrom(offset, false); }
  void NotifyMatch() {
    if (OnMatch) OnMatch(*this);
  }
  // 0-based offset of the current match.
  std::size_t MatchBegin() const;

 private:
  bool MatchFrom(std::size_t offset, bool notify);
  std::uint32_t CompileFlags() const;
  void* CompileWith(std::uint32_t flags) const;
  void EnsureCompiled();
  void Discard();
  void RequireMatch() const;
  std::size_t Limit() const;
  std::vector<std::u16string> SplitFrom(std::int32_t limit, bool capture, std::size_t offset);
  std::size_t After(std::size_t end, bool empty) const;

  std::u16string pattern_, subject_, replacement_;
  std::uint8_t options_ = 0, state_ = 0;
  std::int32_t start_ = 1, stop_ = 0;
  bool found_ = false, studied_ = false;
  std::uint64_t subjectVersion_ = 0;
  // PCRE2 objects (opaque here: pcre2.h stays in the source file).
  void* code_ = nullptr;
  // The same pattern with PCRE2_MATCH_INVALID_UTF, for subjects holding a lone surrogate.
  void* invalidCode_ = nullptr;
  std::uint64_t checkedVersion_ = ~std::uint64_t{0};
  std::size_t checkedLimit_ = 0;
  bool subjectValid_ = false;
  void* matchData_ = nullptr;
  void* matchContext_ = nullptr;
  void* jitStack_ = nullptr;
  // Match offsets, 0-based, two per group (whole match first); npos for unset.
  std::vector<std::size_t> offsets_;
  std::int32_t captureCount_ = 0;
  bool stored_ = false;
  std::vector<std::u16string> storedGroups_;
};

// Several expressions matched on one subject as if one alternation: the
// earliest match wins, the first in the list on a tie. The list holds its
// expressions without owning them for the script: freeing the list leaves
// them alive, and an expression the script frees stays usable in the list.
class TQelRegExList : public TQelHostObject {
 public:
  TQelRegExList();
  ~TQelRegExList();

  std::int32_t Add(TQelRegEx* regex);
  virtual void Clear();
  void Delete(std::int32_t index);
  std::int32_t IndexOf(TQelRegEx* regex) const;
  void Insert(std::int32_t index, TQelRegEx* regex);
  bool Match();
  bool MatchAgain();
  TQelRegEx* GetRegEx(std::int32_t index) const;
  void SetRegEx(std::int32_t index, TQelRegEx* regex);
  std::int32_t GetCount() const { return static_cast<std::int32_t>(items_.size()); }
  const std::u16string& GetSubject() const { return subject_; }
  void SetSubject(std::u16string subject);
  std::int32_t GetStart() const { return start_; }
  void SetStart(std::int32_t start) { start_ = start < 1 ? 1 : start; }
  std::int32_t GetStop() const { return stop_; }
  void SetStop(std::int32_t stop);
  TQelRegEx* GetMatchedRegEx() const { return matched_; }

 private:
  struct TItem {
    std::shared_ptr<TQelRegEx> RegEx;
    std::uint64_t SubjectVersion = ~std::uint64_t{0};
  };
  static std::shared_ptr<TQelRegEx> Hold(TQelRegEx* regex);
  void CheckIndex(std::int32_t index, bool end) const;

  std::vector<TItem> items_;
  std::u16string subject_;
  std::int32_t start_ = 1, stop_ = 0;
  TQelRegEx* matched_ = nullptr;
};

template <>
struct TQelHostType<TQelRegEx> {
  static const TQelNativeClass& Class() { return QelRegExClasses::RegEx; }
};
template <>
struct TQelHostType<TQelRegExList> {
  static const TQelNativeClass& Class() { return QelRegExClasses::RegExList; }
};

namespace uQelIncRegEx {
// The event setters behind "|SetOnMatch" and "|SetOnReplace": the script's
// method is called with the expression as Sender (and ReplaceWith by reference).
void SetOnMatch(TQelExecutionData& data, std::uint32_t self, TQelNativeMethodPointer pointer);
void SetOnReplace(TQelExecutionData& data, std::uint32_t self, TQelNativeMethodPointer pointer);
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncRegEx

}  // namespace vesk
