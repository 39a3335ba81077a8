#define PCRE2_CODE_UNIT_WIDTH 16
#include "Engine/scriptlib/QelRegEx.h"

#include <pcre2.h>

#include "Engine/scriptlib/QelIncCollections.h"
#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelLibSourcesJsonRegEx.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace QelRegExClasses {
// Script-visible native classes: both expression types derive from the host Object class, and the
// error type derives from the host Exception class.
const TQelNativeClass RegEx{"TPerlRegEx", &QelHostClasses::Object};
const TQelNativeClass RegExList{"TPerlRegExList", &QelHostClasses::Object};
const TQelNativeClass Error{"ERegularExpressionError", &QelHostClasses::Exception};
}  // namespace QelRegExClasses

namespace {

// Bounds of every match: steps of the matcher, its backtracking depth, its
// heap (KiB) and the JIT's stack. Catastrophic patterns raise instead of
// running without end or growing memory without bound.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 1'000'000;
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;
// The JIT stack starts at 32 KiB and may grow to 1 MiB; it is only created once Study has
// JIT-compiled the pattern.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;

// Offset value for a group that took no part in the match; each group accessor compares against
// it.
constexpr std::size_t kUnset = PCRE2_UNSET;

// Fields keep PCRE2 objects as void*; these helpers cast them back at each use.
pcre2_code* Code(void* p) { return static_cast<pcre2_code*>(p); }
pcre2_match_data* MatchData(void* p) { return static_cast<pcre2_match_data*>(p); }
pcre2_match_context* MatchContext(void* p) { return static_cast<pcre2_match_context*>(p); }

// pcre2_get_error_message returns a negative value for an unknown code or when the text does not
// fit the buffer; both cases fall back to the bare number.
std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, 256);
  return n < 0 ? "Unknown error " + std::to_string(code)
               : EncodeUTF8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n)));
}

// UTF-16 surrogate ranges: high units D800-DBFF, low units DC00-DFFF.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// True when every high surrogate is directly followed by a low one and no low surrogate stands
// alone: D83D DE00 passes, but a lone DE00 or a trailing D83D fails. An empty view is valid.
bool ValidUtf16(std::u16string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsHigh(s[i])) {
      if (i + 1 >= s.size() || !IsLow(s[i + 1])) return false;
      ++i;
    } else if (IsLow(s[i])) {
      return false;
    }
  }
  return true;
}

// Returns 0-9 for an ASCII digit at i, or -1 past the end or for any other unit, so callers can
// look ahead without their own bounds check.
std::int32_t DigitAt(std::u16string_view s, std::size_t i) {
  return i < s.size() && s[i] >= u'0' && s[i] <= u'9' ? s[i] - u'0' : -1;
}

}  // namespace

// Replacement text ----------------------------------------------------------------------------

std::u16string QelExpandReplacement(std::u16string_view r, std::int32_t groupCount,
                                    const std::function<std::u16string_view(std::int32_t)>& group,
                                    const std::function<std::int32_t(std::u16string_view)>& number) {
  std::u16string out;
  out.reserve(r.size());
  std::size_t i = 0;
  while (i < r.size()) {
    // Copy up to the next "$" or "\".
    const std::size_t next = r.find_first_of(u"$\\", i);
    if (next == std::u16string_view::npos) {
      out.append(r.substr(i));
      break;
    }
    out.append(r.substr(i, next - i));
    i = next;
    const char16_t mark = r[i];
    const char16_t c = i + 1 < r.size() ? r[i + 1] : u'\0';
    if (c == mark) {  // $$ or \\ .
      out += mark;
      i += 2;
      continue;
    }
    // A backslash reads only one digit: with 12 groups, "\12" gives group 1 followed by a literal
    // "2". A digit above groupCount leaves the backslash literal.
    if (mark == u'\\') {
      const std::int32_t d = DigitAt(r, i + 1);
      if (d >= 0 && d <= groupCount) {
        out.append(group(d));
        i += 2;
      } else {
        out += mark;
        ++i;
      }
      continue;
    }
    // $& is always group 0, the whole match.
    if (c == u'&') {
      out.append(group(0));
      i += 2;
      continue;
    }
    // Two digits win when that group exists. With 12 groups "$12" is group 12; with 5 groups it is
    // group 1 then "2"; with 5 groups "$9" copies "$9" literally, since only the mark is added
    // here and the digit is copied on the next round.
    if (const std::int32_t d1 = DigitAt(r, i + 1); d1 >= 0) {
      const std::int32_t d2 = DigitAt(r, i + 2);
      if (d2 >= 0 && d1 * 10 + d2 <= groupCount) {
        out.append(group(d1 * 10 + d2));
        i += 3;
      } else if (d1 <= groupCount) {
        out.append(group(d1));
        i += 2;
      } else {
        out += mark;
        ++i;
      }
      continue;
    }
    // Braces allow names and numbers beyond two digits. A missing "}", an empty name, an unknown
    // name (number gives -1) or a number above groupCount falls through to the literal $.
    if (c == u'{') {
      const std::size_t close = r.find(u'}', i + 2);
      if (close != std::u16string_view::npos) {
        const std::u16string_view name = r.substr(i + 2, close - i - 2);
        std::int32_t n = -1;
        // Nine digits at most keep n within int32: 999,999,999 is below 2^31.
        if (!name.empty() && name.size() <= 9 && name.find_first_not_of(u"0123456789") == std::u16string_view::npos) {
          n = 0;
          for (char16_t ch : name) n = n * 10 + (ch - u'0');
        } else if (!name.empty()) {
          n = number(name);
        }
        if (n >= 0 && n <= groupCount) {
          out.append(group(n));
          i = close + 1;
          continue;
        }
      }
    }
    // Only the mark is emitted and scanning resumes right after it, so the following text is
    // copied by the next round.
    out += mark;
    ++i;
  }
  return out;
}

// Expression ----------------------------------------------------------------------------------

TQelRegEx::TQelRegEx() { HostClass = &QelRegExClasses::RegEx; }
TQelRegEx::TQelRegEx(std::u16string pattern) : TQelRegEx() { pattern_ = std::move(pattern); }
TQelRegEx::TQelRegEx(std::u16string pattern, std::uint8_t options) : TQelRegEx(std::move(pattern)) {
  options_ = options;
}

// Discard frees the compiled code and match data, but the match context and JIT stack survive it,
// so they are freed here; the object is then handed to QelForgetHostObject.
TQelRegEx::~TQelRegEx() {
  Discard();
  if (matchContext_) pcre2_match_context_free(MatchContext(matchContext_));
  if (jitStack_) pcre2_jit_stack_free(static_cast<pcre2_jit_stack*>(jitStack_));
  QelForgetHostObject(static_cast<TQelHostObject*>(this));
}

// Puts a backslash before each metacharacter and writes NUL as "\0", so the pattern holds no raw
// zero unit. For example, "a.b(1)" becomes "a\.b\(1\)".
std::u16string TQelRegEx::Escape(std::u16string text) {
  std::u16string out;
  out.reserve(text.size() + 8);
  for (char16_t c : text) {
    switch (c) {
      case u'$': case u'(': case u')': case u'*': case u'+': case u'.': case u'?':
      case u'[': case u'\\': case u']': case u'^': case u'{': case u'|': case u'}':
        out += u'\\';
        out += c;
        break;
      case u'\0': out += u"\\0"; break;
      default: out += c;
    }
  }
  return out;
}

// Called whenever the pattern or options change and before each Compile. It frees both compiled
// forms and the match data and forgets any match. studied_ is cleared too, so JIT compilation
// needs a new Study. The match context, JIT stack, subject and options are kept.
void TQelRegEx::Discard() {
  if (matchData_) pcre2_match_data_free(MatchData(matchData_));
  if (code_) pcre2_code_free(Code(code_));
  if (invalidCode_) pcre2_code_free(Code(invalidCode_));
  matchData_ = nullptr;
  code_ = nullptr;
  invalidCode_ = nullptr;
  studied_ = false;
  found_ = false;
  stored_ = false;
  offsets_.clear();
  captureCount_ = 0;
}

// PCRE2_UTF is always set, so a surrogate pair counts as one character in both pattern and
// subject; each option bit adds one PCRE2 flag.
std::uint32_t TQelRegEx::CompileFlags() const {
  std::uint32_t flags = PCRE2_UTF;
  if (options_ & reCaseLess) flags |= PCRE2_CASELESS;
  if (options_ & reMultiLine) flags |= PCRE2_MULTILINE;
  if (options_ & reSingleLine) flags |= PCRE2_DOTALL;
  if (options_ & reExtended) flags |= PCRE2_EXTENDED;
  if (options_ & reAnchored) flags |= PCRE2_ANCHORED;
  if (options_ & reUnGreedy) flags |= PCRE2_UNGREEDY;
  if (options_ & reNoAutoCapture) flags |= PCRE2_NO_AUTO_CAPTURE;
  return flags;
}

// Returns code the caller owns. The any-newline convention lets CR, LF, CRLF and the Unicode line
// breaks end lines for ^, $ and dot. Because Compile runs Discard first, studied_ is false there;
// JIT happens here only for the invalid-UTF form built lazily after Study. A failed JIT is ignored
// and matching falls back to the interpreter.
void* TQelRegEx::CompileWith(std::uint32_t flags) const {
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(cc, PCRE2_NEWLINE_ANY);
  int error = 0;
  PCRE2_SIZE at = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), flags, &error,
                                   &at, cc);
  pcre2_compile_context_free(cc);
  if (!code) throw ERegularExpressionError(ErrorText(error) + " at offset " + std::to_string(at));
  if (studied_) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
}

// Refuses an empty pattern. The match data is sized from the compiled pattern, so the ovector
// always has room for group 0 plus every capture.
void TQelRegEx::Compile() {
  Discard();
  if (pattern_.empty()) throw ERegularExpressionError("No regular expression to compile");
  pcre2_code* code = static_cast<pcre2_code*>(CompileWith(CompileFlags()));
  code_ = code;
  matchData_ = pcre2_match_data_create_from_pattern(code, nullptr);
  std::uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  captureCount_ = static_cast<std::int32_t>(captures);
  // The match context, with its limits and any JIT stack assigned by Study, is created once and
  // reused across recompiles.
  if (!matchContext_) {
    pcre2_match_context* mc = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(mc, kMatchLimit);
    pcre2_set_depth_limit(mc, kDepthLimit);
    pcre2_set_heap_limit(mc, kHeapLimitKiB);
    matchContext_ = mc;
  }
}

// Lazy compilation: every matching path and NamedGroup compiles on first use after a pattern or
// option change.
void TQelRegEx::EnsureCompiled() {
  if (!code_) Compile();
}

// JIT-compiles both compiled forms. The JIT stack is made only after the first successful JIT of
// code_; if creating it fails, none is assigned. studied_ is set even when JIT fails, so the
// invalid-UTF form built later still attempts JIT.
void TQelRegEx::Study() {
  EnsureCompiled();
  if (invalidCode_) pcre2_jit_compile(Code(invalidCode_), PCRE2_JIT_COMPLETE);
  if (pcre2_jit_compile(Code(code_), PCRE2_JIT_COMPLETE) == 0 && !jitStack_) {
    pcre2_jit_stack* stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    if (stack) {
      jitStack_ = stack;
      pcre2_jit_stack_assign(MatchContext(matchContext_), nullptr, stack);
    }
  }
  studied_ = true;
}

// Clamps stop_ to [0, subject size]: a negative stop gives 0, and one past the end gives the
// subject length.
std::size_t TQelRegEx::Limit() const {
  return std::min<std::size_t>(static_cast<std::size_t>(stop_ < 0 ? 0 : stop_), subject_.size());
}

// Where the next search starts after a match ending at end. A non-empty match resumes at end. An
// empty match moves one character on, so the same empty match is not found forever: an empty match
// at 4, where units 4 and 5 form a surrogate pair, resumes at 6.
std::size_t TQelRegEx::After(std::size_t end, bool empty) const {
  if (!empty) return end;
  // One character on; a surrogate pair is one character.
  std::size_t next = end + 1;
  if (end < subject_.size() && IsHigh(subject_[end]) && next < subject_.size() && IsLow(subject_[next])) ++next;
  return next;
}

// offset is 0-based. found_ and stored_ are cleared first, so a failed attempt leaves no stale
// groups. An offset beyond Limit fails without calling PCRE2. state_ bits become per-match PCRE2
// flags, and notify decides whether OnMatch runs.
bool TQelRegEx::MatchFrom(std::size_t offset, bool notify) {
  EnsureCompiled();
  found_ = false;
  stored_ = false;
  const std::size_t limit = Limit();
  if (offset > limit) return false;
  std::uint32_t flags = 0;
  if (state_ & reNotBOL) flags |= PCRE2_NOTBOL;
  if (state_ & reNotEOL) flags |= PCRE2_NOTEOL;
  if (state_ & reNotEmpty) flags |= PCRE2_NOTEMPTY;
  // A Start inside a surrogate pair begins at the next character.
  if (offset > 0 && offset < limit && IsLow(subject_[offset]) && IsHigh(subject_[offset - 1])) ++offset;
  // PCRE2 checks the UTF of the rest of the subject on every call, which
  // makes walking the matches quadratic: a subject that is valid UTF-16 up
  // to the limit is checked once here and matched without PCRE2's check.
  // One that holds a lone surrogate goes to the pattern compiled with
  // PCRE2_MATCH_INVALID_UTF, where nothing matches that unit.
  if (checkedVersion_ != subjectVersion_ || checkedLimit_ != limit) {
    subjectValid_ = ValidUtf16(std::u16string_view(subject_).substr(0, limit));
    checkedVersion_ = subjectVersion_;
    checkedLimit_ = limit;
  }
  void* code = code_;
  if (subjectValid_) {
    flags |= PCRE2_NO_UTF_CHECK;
  } else {
    // Built on the first invalid subject and kept until Discard, so later invalid subjects reuse
    // it.
    if (!invalidCode_) invalidCode_ = CompileWith(CompileFlags() | PCRE2_MATCH_INVALID_UTF);
    code = invalidCode_;
  }
  const int rc = pcre2_match(Code(code), reinterpret_cast<PCRE2_SPTR>(subject_.data()), limit, offset, flags,
                             MatchData(matchData_), MatchContext(matchContext_));
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  // Every resource bound, running out of memory included, raises the same kRegExLimitMessage
  // error, so a script cannot tell which bound was hit.
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY)
    throw ERegularExpressionError(kRegExLimitMessage);
  // Any other negative code raises PCRE2's own message text.
  if (rc < 0) throw ERegularExpressionError(ErrorText(rc));
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(MatchData(matchData_));
  // Group 0 plus each capture, stored as begin/end pairs of 0-based offsets.
  const std::size_t pairs = static_cast<std::size_t>(captureCount_) + 1;
  offsets_.resize(pairs * 2);
  // Groups beyond rc took no part; the ovector may hold stale values there.
  for (std::size_t i = 0; i < pairs * 2; ++i) offsets_[i] = i < static_cast<std::size_t>(rc) * 2 ? ov[i] : kUnset;
  found_ = true;
  // start_ is 1-based. A match over [3,7) sets it to 8, so MatchAgain resumes at offset 7; an
  // empty match at 3 goes through After to 4, giving 5.
  start_ = static_cast<std::int32_t>(After(offsets_[1], offsets_[0] == offsets_[1]) + 1);
  // The handler runs after found_, offsets_ and start_ are set, so the script can read the groups
  // and move Start.
  if (notify && OnMatch) OnMatch(*this);
  return true;
}

// Always searches from the subject's beginning, ignoring Start.
bool TQelRegEx::Match() { return MatchFrom(0, true); }

// Converts the 1-based start_ to the 0-based offset MatchFrom expects; SetStart and SetSubject
// keep start_ at 1 or more.
bool TQelRegEx::MatchAgain() { return MatchFrom(static_cast<std::size_t>(start_ - 1), true); }

// found_ is cleared by every match attempt, SetSubject and Replace, so group reads after any of
// these raise.
void TQelRegEx::RequireMatch() const {
  if (!found_) throw ERegularExpressionError("No match found");
}

// 0-based, unlike the 1-based GetGroupOffsets.
std::size_t TQelRegEx::MatchBegin() const {
  RequireMatch();
  return offsets_[0];
}

std::int32_t TQelRegEx::GetGroupCount() const {
  RequireMatch();
  return captureCount_;
}

// Copies saved by StoreGroups take precedence while stored_ holds. An unset group yields an empty
// string, the same as an empty match.
std::u16string TQelRegEx::GetGroups(std::int32_t index) const {
  RequireMatch();
  if (index < 0 || index > captureCount_) throw ERegularExpressionError("Group index out of range");
  if (stored_) return storedGroups_[static_cast<std::size_t>(index)];
  const std::size_t b = offsets_[2 * static_cast<std::size_t>(index)];
  if (b == kUnset) return {};
  return subject_.substr(b, offsets_[2 * static_cast<std::size_t>(index) + 1] - b);
}

// 0 both for an unset group and for an empty one.
std::int32_t TQelRegEx::GetGroupLengths(std::int32_t index) const {
  RequireMatch();
  if (index < 0 || index > captureCount_) throw ERegularExpressionError("Group index out of range");
  const std::size_t b = offsets_[2 * static_cast<std::size_t>(index)];
  return b == kUnset ? 0 : static_cast<std::int32_t>(offsets_[2 * static_cast<std::size_t>(index) + 1] - b);
}

// 1-based for scripts, with 0 meaning the group is unset: a group starting at offset 0 reports 1.
std::int32_t TQelRegEx::GetGroupOffsets(std::int32_t index) const {
  RequireMatch();
  if (index < 0 || index > captureCount_) throw ERegularExpressionError("Group index out of range");
  const std::size_t b = offsets_[2 * static_cast<std::size_t>(index)];
  return b == kUnset ? 0 : static_cast<std::int32_t>(b + 1);
}

// GetGroups runs before stored_ is set, so the copies come from the subject. They stay in use
// until the next match attempt or subject change clears stored_.
void TQelRegEx::StoreGroups() {
  RequireMatch();
  std::vector<std::u16string> groups;
  for (std::int32_t i = 0; i <= captureCount_; ++i) groups.push_back(GetGroups(i));
  storedGroups_ = std::move(groups);
  stored_ = true;
}

// Compiles on demand even when called on a const object. c_str supplies the terminating zero PCRE2
// needs. Any negative PCRE2 result, such as an unknown name, becomes -1.
std::int32_t TQelRegEx::NamedGroup(std::u16string name) const {
  if (!code_) const_cast<TQelRegEx*>(this)->Compile();
  const int n = pcre2_substring_number_from_name(Code(code_), reinterpret_cast<PCRE2_SPTR>(name.c_str()));
  return n < 0 ? -1 : n;
}

// Values below 1 become 1. There is no upper clamp; MatchFrom simply fails when the start lies
// past Stop.
void TQelRegEx::SetStart(std::int32_t start) { start_ = start < 1 ? 1 : start; }

// Clamped against the current subject's length, so Stop must be set after the subject; SetSubject
// itself resets Stop to the full length.
void TQelRegEx::SetStop(std::int32_t stop) {
  const auto length = static_cast<std::int32_t>(subject_.size());
  stop_ = stop > length ? length : (stop < 0 ? 0 : stop);
}

// Bumping the version forces a new UTF-16 check and is how ReplaceAll and SplitFrom notice a
// handler edit. Start returns to 1, Stop to the full length, and any match is forgotten.
void TQelRegEx::SetSubject(std::u16string subject) {
  subject_ = std::move(subject);
  ++subjectVersion_;
  start_ = 1;
  stop_ = static_cast<std::int32_t>(subject_.size());
  found_ = false;
  stored_ = false;
}

// Text before the whole match.
std::u16string TQelRegEx::GetSubjectLeft() const {
  RequireMatch();
  return subject_.substr(0, offsets_[0]);
}

// Text after the whole match, to the end of the subject and not just to Stop.
std::u16string TQelRegEx::GetSubjectRight() const {
  RequireMatch();
  return subject_.substr(offsets_[1]);
}

// Keeps only the low seven option bits, then drops the compiled code so the next use recompiles
// with them.
void TQelRegEx::SetOptions(std::uint8_t options) {
  options_ = options & 0x7F;
  Discard();
}

// Drops the compiled code; the new pattern compiles on next use, so errors in it surface then.
void TQelRegEx::SetRegEx(std::u16string pattern) {
  pattern_ = std::move(pattern);
  Discard();
}

// Expands replacement_ against the current match. The group views point into subject_ or
// storedGroups_ and are only used during this expansion.
std::u16string TQelRegEx::ComputeReplacement() const {
  RequireMatch();
  return QelExpandReplacement(
      replacement_, captureCount_,
      [this](std::int32_t n) -> std::u16string_view {
        if (stored_) return storedGroups_[static_cast<std::size_t>(n)];
        const std::size_t b = offsets_[2 * static_cast<std::size_t>(n)];
        if (b == kUnset) return {};
        return std::u16string_view(subject_).substr(b, offsets_[2 * static_cast<std::size_t>(n) + 1] - b);
      },
      [this](std::u16string_view name) { return NamedGroup(std::u16string(name)); });
}

// OnReplace may rewrite with by reference. The subject is edited in place, with Stop shifted by
// the size change. Example: subject "abcdef", match [1,3) "bc", with "XYZ": grow is 1, the subject
// becomes "aXYZdef", Stop goes from 6 to 7, and Start becomes 5, just past "XYZ".
std::u16string TQelRegEx::Replace() {
  std::u16string with = ComputeReplacement();
  if (OnReplace) OnReplace(*this, with);
  // The handler may have changed the subject or matched again.
  RequireMatch();
  const std::size_t b = offsets_[0], e = offsets_[1];
  const std::int64_t grow = static_cast<std::int64_t>(with.size()) - static_cast<std::int64_t>(e - b);
  subject_.replace(b, e - b, with);
  ++subjectVersion_;
  stop_ = static_cast<std::int32_t>(std::min<std::int64_t>(stop_ + grow, static_cast<std::int64_t>(subject_.size())));
  // After an empty match, Start moves one character beyond the inserted text, so MatchAgain does
  // not match at the same place again.
  start_ = static_cast<std::int32_t>(After(b + with.size(), b == e) + 1);
  found_ = false;
  stored_ = false;
  return with;
}

// Returns false and leaves the subject untouched when nothing matches. Output is built apart from
// the subject, so inserted text is never searched again. Text outside the matches, including
// anything past Stop, is copied unchanged. The result then goes through SetSubject, which resets
// Start and Stop.
bool TQelRegEx::ReplaceAll() {
  if (!Match()) return false;
  std::u16string out;
  std::size_t copied = 0;
  const std::uint64_t version = subjectVersion_;
  do {
    // A handler that replaced the subject, or matched again and failed, would leave offsets_
    // meaningless for the original text, so the whole operation raises.
    if (!found_ || subjectVersion_ != version) throw ERegularExpressionError("Subject changed while replacing");
    // Copies the gap between the previous match's end and this match's start.
    out.append(subject_, copied, offsets_[0] - copied);
    std::u16string with = ComputeReplacement();
    if (OnReplace) OnReplace(*this, with);
    if (!found_ || subjectVersion_ != version) throw ERegularExpressionError("Subject changed while replacing");
    out += with;
    copied = offsets_[1];
  } while (MatchAgain());
  out.append(subject_, copied);
  SetSubject(std::move(out));
  return true;
}

// limit <= 0 means no limit; otherwise splitting stops once limit pieces would exist, and captured
// groups already pushed count toward it. For "a,b,c" on "," with limit 2, the result is "a" and
// "b,c". OnMatch fires for each separator, and only text before Stop is searched.
std::vector<std::u16string> TQelRegEx::SplitFrom(std::int32_t limit, bool capture, std::size_t offset) {
  std::vector<std::u16string> pieces;
  std::size_t pieceStart = 0;
  std::size_t from = std::min(offset, subject_.size());
  const std::uint64_t version = subjectVersion_;
  while (limit <= 0 || static_cast<std::int32_t>(pieces.size()) + 1 < limit) {
    if (!MatchFrom(from, true)) break;
    if (!found_ || subjectVersion_ != version) throw ERegularExpressionError("Subject changed while splitting");
    const std::size_t b = offsets_[0], e = offsets_[1];
    // start_ already steps past empty matches. For "abc" split on "x*", the empty match at 0 is
    // skipped, those at 1 and 2 cut, and the one at 3 is skipped, giving "a", "b", "c".
    from = static_cast<std::size_t>(start_ - 1);
    // An empty match at a piece's start or at the end separates nothing.
    if (b == e && (b == pieceStart || b >= subject_.size())) continue;
    pieces.push_back(subject_.substr(pieceStart, b - pieceStart));
    if (capture)
      for (std::int32_t g = 1; g <= captureCount_; ++g) pieces.push_back(GetGroups(g));
    pieceStart = e;
  }
  // The rest of the whole subject, including any text past Stop, forms the last piece.
  pieces.push_back(subject_.substr(pieceStart));
  return pieces;
}

std::vector<std::u16string> TQelRegEx::Split(std::int32_t limit) { return SplitFrom(limit, false, 0); }
std::vector<std::u16string> TQelRegEx::SplitCapture(std::int32_t limit) { return SplitFrom(limit, true, 0); }
// offset is 1-based, and values of 1 or less search from the beginning. Pieces still start at 0,
// so text before the offset joins the first piece.
std::vector<std::u16string> TQelRegEx::SplitCapture(std::int32_t limit, std::int32_t offset) {
  return SplitFrom(limit, true, offset > 1 ? static_cast<std::size_t>(offset - 1) : 0);
}

// List ----------------------------------------------------------------------------------------

TQelRegExList::TQelRegExList() { HostClass = &QelRegExClasses::RegExList; }
TQelRegExList::~TQelRegExList() { QelForgetHostObject(static_cast<TQelHostObject*>(this)); }

// Shares ownership through the expression's own control block, so the list keeps each expression
// alive. Nil and objects not already owned by a shared_ptr are refused.
std::shared_ptr<TQelRegEx> TQelRegExList::Hold(TQelRegEx* regex) {
  if (!regex) throw ERegularExpressionError("Regular expression is nil");
  std::shared_ptr<TQelRegEx> held = regex->weak_from_this().lock();
  if (!held) throw ERegularExpressionError("Regular expression is not held by a script");
  return held;
}

// With end set, index may equal the count, so Insert can append.
void TQelRegExList::CheckIndex(std::int32_t index, bool end) const {
  if (index < 0 || index > GetCount() - (end ? 0 : 1))
    throw EQelHostError(QelHostClasses::RangeError, "List index out of bounds (" + std::to_string(index) + ")");
}

// Duplicates are allowed; IndexOf reports the first one.
std::int32_t TQelRegExList::Add(TQelRegEx* regex) {
  items_.push_back({Hold(regex)});
  return GetCount() - 1;
}

// matched_ points into a held expression, so it is forgotten along with the items.
void TQelRegExList::Clear() {
  items_.clear();
  matched_ = nullptr;
}

// matched_ is cleared first when it refers to the item being removed, since the list may have been
// that expression's last owner.
void TQelRegExList::Delete(std::int32_t index) {
  CheckIndex(index, false);
  if (items_[static_cast<std::size_t>(index)].RegEx.get() == matched_) matched_ = nullptr;
  items_.erase(items_.begin() + index);
}

// Compares pointers and returns the first position, or -1.
std::int32_t TQelRegExList::IndexOf(TQelRegEx* regex) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].RegEx.get() == regex) return static_cast<std::int32_t>(i);
  return -1;
}

void TQelRegExList::Insert(std::int32_t index, TQelRegEx* regex) {
  CheckIndex(index, true);
  items_.insert(items_.begin() + index, TItem{Hold(regex)});
}

TQelRegEx* TQelRegExList::GetRegEx(std::int32_t index) const {
  CheckIndex(index, false);
  return items_[static_cast<std::size_t>(index)].RegEx.get();
}

// The old item's expression loses the list's share, so matched_ is dropped if it pointed there.
void TQelRegExList::SetRegEx(std::int32_t index, TQelRegEx* regex) {
  CheckIndex(index, false);
  TItem& item = items_[static_cast<std::size_t>(index)];
  if (item.RegEx.get() == matched_) matched_ = nullptr;
  item = {Hold(regex)};
}

// Expressions are not touched here; MatchAgain hands them the new subject before it next matches.
void TQelRegExList::SetSubject(std::u16string subject) {
  subject_ = std::move(subject);
  start_ = 1;
  stop_ = static_cast<std::int32_t>(subject_.size());
  matched_ = nullptr;
}

void TQelRegExList::SetStop(std::int32_t stop) {
  const auto length = static_cast<std::int32_t>(subject_.size());
  stop_ = stop > length ? length : (stop < 0 ? 0 : stop);
}

// Restarts at the subject's beginning, then behaves like MatchAgain.
bool TQelRegExList::Match() {
  start_ = 1;
  return MatchAgain();
}

// Every expression is matched quietly from the list's Start within its Stop. The earliest begin
// wins, and a tie keeps the earlier item: with A matching at 5 and B at 2, B wins. Only the
// winner's OnMatch runs.
bool TQelRegExList::MatchAgain() {
  matched_ = nullptr;
  std::size_t best = 0;
  for (TItem& item : items_) {
    TQelRegEx& rx = *item.RegEx;
    // The list's subject, given to an expression only when it changed since.
    if (item.SubjectVersion != rx.SubjectVersion() || rx.GetSubject().size() != subject_.size()) {
      // Recording the version after the copy lets later rounds skip copying an unchanged subject.
      rx.SetSubject(subject_);
      item.SubjectVersion = rx.SubjectVersion();
    }
    // Set on every round, because SetSubject resets each expression's Stop to the full length.
    rx.SetStop(stop_);
    if (!rx.MatchQuietly(static_cast<std::size_t>(start_ - 1))) continue;
    if (!matched_ || rx.MatchBegin() < best) {
      matched_ = &rx;
      best = rx.MatchBegin();
    }
  }
  if (!matched_) return false;
  // The winner's Start becomes the list's, so the next round resumes past the chosen match for
  // every expression.
  start_ = matched_->GetStart();
  matched_->NotifyMatch();
  return true;
}

// Module --------------------------------------------------------------------------------------

namespace uQelIncRegEx {

namespace {

using D = TQelExecutionData;
using U32 = std::uint32_t;
using R = TQelRegEx;
using L = TQelRegExList;
// Module name under which the script unit and its native rows are registered.
constexpr std::u16string_view kModule = u"System.Text";

// Calls a script's event method: Sender (and ReplaceWith by reference) on the
// context that runs the native, whose run loop reports script faults.
void CallEvent(D& d, const TQelNativeMethodPointer& pointer, R& sender, std::u16string* replaceWith) {
  std::vector<TQelCallArg> args;
  // Sender is passed as a tagged object handle; the replacement string goes by reference, so
  // script edits reach the caller's string.
  args.push_back(TQelCallArg::Tagged(TQelCallArg::Object, d.HandleOfHostObject(QelHostPointer(&sender), sender.HostClass)));
  if (replaceWith) args.push_back(TQelCallArg::Ref(replaceWith));
  QelCallScriptMethod(d, pointer, std::move(args));
}

}  // namespace

// The pointer is stored so GetOnMatch can return it. A pointer without Code clears the handler.
void SetOnMatch(D& d, U32 self, TQelNativeMethodPointer pointer) {
  R& r = qel_row::Self<R>(d, self);
  r.OnMatchPointer = pointer;
  r.OnMatch = nullptr;
  // The expression lives in d's keeping, so d outlives the handler.
  if (pointer.Code) r.OnMatch = [data = &d, pointer](R& rx) { CallEvent(*data, pointer, rx, nullptr); };
}

// Same scheme as SetOnMatch; with is the string Replace and ReplaceAll insert, so a script edit
// changes the inserted text.
void SetOnReplace(D& d, U32 self, TQelNativeMethodPointer pointer) {
  R& r = qel_row::Self<R>(d, self);
  r.OnReplacePointer = pointer;
  r.OnReplace = nullptr;
  if (pointer.Code)
    r.OnReplace = [data = &d, pointer](R& rx, std::u16string& with) { CallEvent(*data, pointer, rx, &with); };
}

namespace {

// Return the stored script pointers, not the native handlers.
TQelNativeMethodPointer GetOnMatch(D& d, U32 self) { return qel_row::Self<R>(d, self).OnMatchPointer; }
TQelNativeMethodPointer GetOnReplace(D& d, U32 self) { return qel_row::Self<R>(d, self).OnReplacePointer; }

// Wraps a free function taking the execution data as a native routine for rows that need more than
// a member forward.
template <auto F>
std::unique_ptr<TQelNativeRoutine> Logic() {
  return QelNativeOnData(std::function(F));
}

// Split and SplitCapture fill the script's string list of "System.Collections".
void SplitInto(D& d, U32 self, U32 strings, std::int32_t limit) {
  uQelIncCollections::FillStrings(d, strings, qel_row::Self<R>(d, self).Split(limit));
}
void SplitCaptureInto(D& d, U32 self, U32 strings, std::int32_t limit) {
  uQelIncCollections::FillStrings(d, strings, qel_row::Self<R>(d, self).SplitCapture(limit));
}
// offset stays 1-based here; SplitCapture converts it.
void SplitCaptureFrom(D& d, U32 self, U32 strings, std::int32_t limit, std::int32_t offset) {
  uQelIncCollections::FillStrings(d, strings, qel_row::Self<R>(d, self).SplitCapture(limit, offset));
}

// Each row binds a script name to a member, constructor or routine. The bracketed number separates
// overloads of the same name, such as Create with zero, one or two arguments. Event accessors use
// the EventRead and EventWrite kinds.
constexpr TQelMethodRow kMethods[] = {
    QelClassLevel<&R::Escape>(u"TRegEx.Escape[0]"),
    QelConstructor<R>(u"TRegEx.Create[0]"),
    QelConstructor<R, std::u16string>(u"TRegEx.Create[1]"),
    QelConstructor<R, std::u16string, std::uint8_t>(u"TRegEx.Create[2]"),
    QelForward<&R::Compile>(u"TRegEx.Compile[0]"),
    QelForward<&R::Study>(u"TRegEx.Study[0]"),
    QelForward<&R::Match>(u"TRegEx.Match[0]"),
    QelForward<&R::MatchAgain>(u"TRegEx.MatchAgain[0]"),
    QelForward<&R::Replace>(u"TRegEx.Replace[0]"),
    QelForward<&R::ReplaceAll>(u"TRegEx.ReplaceAll[0]"),
    QelForward<&R::ComputeReplacement>(u"TRegEx.ComputeReplacement[0]"),
    QelForward<&R::StoreGroups>(u"TRegEx.StoreGroups[0]"),
    QelForward<&R::NamedGroup>(u"TRegEx.NamedGroup[0]"),
    QelLogic(u"TRegEx.Split[0]", Logic<SplitInto>),
    QelLogic(u"TRegEx.SplitCapture[0]", Logic<SplitCaptureInto>),
    QelLogic(u"TRegEx.SplitCapture[1]", Logic<SplitCaptureFrom>),
    QelForward<&R::GetCompiled>(u"TRegEx.|GetCompiled[0]"),
    QelForward<&R::GetFoundMatch>(u"TRegEx.|GetFoundMatch[0]"),
    QelForward<&R::GetStudied>(u"TRegEx.|GetStudied[0]"),
    QelForward<&R::GetMatchedText>(u"TRegEx.|GetMatchedText[0]"),
    QelForward<&R::GetMatchedLength>(u"TRegEx.|GetMatchedLength[0]"),
    QelForward<&R::GetMatchedOffset>(u"TRegEx.|GetMatchedOffset[0]"),
    QelForward<&R::GetStart>(u"TRegEx.|GetStart[0]"),
    QelForward<&R::SetStart>(u"TRegEx.|SetStart[0]"),
    QelForward<&R::GetStop>(u"TRegEx.|GetStop[0]"),
    QelForward<&R::SetStop>(u"TRegEx.|SetStop[0]"),
    QelForward<&R::GetState>(u"TRegEx.|GetState[0]"),
    QelForward<&R::SetState>(u"TRegEx.|SetState[0]"),
    QelForward<&R::GetGroupCount>(u"TRegEx.|GetGroupCount[0]"),
    QelForward<&R::GetGroups>(u"TRegEx.|GetGroups[0]"),
    QelForward<&R::GetGroupLengths>(u"TRegEx.|GetGroupLengths[0]"),
    QelForward<&R::GetGroupOffsets>(u"TRegEx.|GetGroupOffsets[0]"),
    QelForward<&R::GetSubject>(u"TRegEx.|GetSubject[0]"),
    QelForward<&R::SetSubject>(u"TRegEx.|SetSubject[0]"),
    QelForward<&R::GetSubjectLeft>(u"TRegEx.|GetSubjectLeft[0]"),
    QelForward<&R::GetSubjectRight>(u"TRegEx.|GetSubjectRight[0]"),
    QelForward<&R::GetOptions>(u"TRegEx.|GetOptions[0]"),
    QelForward<&R::SetOptions>(u"TRegEx.|SetOptions[0]"),
    QelForward<&R::GetRegEx>(u"TRegEx.|GetRegEx[0]"),
    QelForward<&R::SetRegEx>(u"TRegEx.|SetRegEx[0]"),
    QelForward<&R::GetReplacement>(u"TRegEx.|GetReplacement[0]"),
    QelForward<&R::SetReplacement>(u"TRegEx.|SetReplacement[0]"),
    {u"TRegEx.|GetOnMatch[0]", TQelRowKind::EventRead, Logic<GetOnMatch>},
    {u"TRegEx.|SetOnMatch[0]", TQelRowKind::EventWrite, Logic<SetOnMatch>},
    {u"TRegEx.|GetOnReplace[0]", TQelRowKind::EventRead, Logic<GetOnReplace>},
    {u"TRegEx.|SetOnReplace[0]", TQelRowKind::EventWrite, Logic<SetOnReplace>},
    QelConstructor<L>(u"TRegExList.Create[0]"),
    QelForward<&L::Add>(u"TRegExList.Add[0]"),
    QelForward<&L::Clear>(u"TRegExList.Clear[0]", TQelRowKind::VirtualCall),
    QelForward<&L::Delete>(u"TRegExList.Delete[0]"),
    QelForward<&L::IndexOf>(u"TRegExList.IndexOf[0]"),
    QelForward<&L::Insert>(u"TRegExList.Insert[0]"),
    QelForward<&L::Match>(u"TRegExList.Match[0]"),
    QelForward<&L::MatchAgain>(u"TRegExList.MatchAgain[0]"),
    QelForward<&L::GetRegEx>(u"TRegExList.|GetRegEx[0]"),
    QelForward<&L::SetRegEx>(u"TRegExList.|SetRegEx[0]"),
    QelForward<&L::GetCount>(u"TRegExList.|GetCount[0]"),
    QelForward<&L::GetSubject>(u"TRegExList.|GetSubject[0]"),
    QelForward<&L::SetSubject>(u"TRegExList.|SetSubject[0]"),
    QelForward<&L::GetStart>(u"TRegExList.|GetStart[0]"),
    QelForward<&L::SetStart>(u"TRegExList.|SetStart[0]"),
    QelForward<&L::GetStop>(u"TRegExList.|GetStop[0]"),
    QelForward<&L::SetStop>(u"TRegExList.|SetStop[0]"),
    QelForward<&L::GetMatchedRegEx>(u"TRegExList.|GetMatchedRegEx[0]"),
};

// Pairs each native class with its script type name.
constexpr TQelClassRow kClasses[] = {
    {&QelRegExClasses::RegEx, u"TRegEx"},
    {&QelRegExClasses::RegExList, u"TRegExList"},
};

}  // namespace

// Module table: name, method rows, class rows, and an empty final entry.
const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

// Script-side source of the unit, taken from QelLibSources::RegEx.
std::u16string_view GetScriptSource() { return QelLibSources::RegEx; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// Registers the unit under kModule with its source and both binders.
void RegisterScriptUnit() { QelRegisterUnit({kModule, 0, GetScriptSource(), BindMethods, nullptr, BindClasses}); }

}  // namespace uQelIncRegEx

}  // namespace vesk
