// The regular expressions of module "System.Text": the wrapper over PCRE2's
// 16-bit library, its replacement text, splitting and lists.
#include <gtest/gtest.h>

// pcre2.h needs a code unit width before it is included; the reference walk below calls the
// explicitly suffixed 8-bit functions, so the width only settles the unsuffixed names.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/scriptlib/QelRegEx.h"
#include "Engine/foundation/util/VEStrings.h"

using namespace vesk;

namespace {

// Every match from Match on: "offset+length" (UTF-16 units, from 1).
std::vector<std::string> Walk(TQelRegEx& rx) {
  // Offsets are 1-based UTF-16 positions, as GetMatchedOffset reports them.
  std::vector<std::string> out;
  // Match begins the walk and MatchAgain continues it; the cap of 100 ends a walk that would
  // otherwise never stop.
  for (bool found = rx.Match(); found && out.size() < 100; found = rx.MatchAgain())
    out.push_back(std::to_string(rx.GetMatchedOffset()) + "+" + std::to_string(rx.GetMatchedLength()));
  return out;
}

// The same walk with PCRE2's 8-bit library on the UTF-8 forms, offsets
// converted to UTF-16 units.
std::vector<std::string> Walk8(const std::u16string& pattern, const std::u16string& subject) {
  // The pattern and the subject go to PCRE2 as UTF-8, so byte offsets come back and are converted
  // by units below.
  const std::string p = EncodeUTF8(pattern), s = EncodeUTF8(subject);
  int error;
  PCRE2_SIZE at;
  // The error code and its offset are not read: every pattern passed here is one that compiles.
  pcre2_code_8* code = pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(p.data()), p.size(), PCRE2_UTF, &error, &at, nullptr);
  // The match data gets as many offset pairs as the pattern has groups.
  pcre2_match_data_8* md = pcre2_match_data_create_from_pattern_8(code, nullptr);
  // Turns a byte offset into UTF-16 units by decoding the prefix; over "a\U0001F600b" the byte
  // offset 5 decodes "a\U0001F600" and gives 3.
  auto units = [&](std::size_t bytes) { return DecodeUTF8(s.substr(0, bytes)).size(); };
  std::vector<std::string> out;
  std::size_t from = 0;
  // from may equal the size, so an empty match at the very end is still tried; a negative result,
  // no match or an error, ends the walk.
  while (from <= s.size() && pcre2_match_8(code, reinterpret_cast<PCRE2_SPTR8>(s.data()), s.size(), from, 0, md, nullptr) >= 0) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer_8(md);
    // Adding 1 gives the 1-based form Walk prints, and the length is a difference of unit counts,
    // so a 4-byte emoji counts 2.
    out.push_back(std::to_string(units(ov[0]) + 1) + "+" + std::to_string(units(ov[1]) - units(ov[0])));
    from = ov[1];
    // An empty match would be found again at the same place. Moving one byte on and then past
    // every continuation byte (10xxxxxx) starts the next try on a character boundary: x* over
    // "\U0001F600" gives "1+0", jumps from 0 to 4, then gives "3+0".
    if (ov[0] == ov[1]) {  // one character on
      ++from;
      while (from < s.size() && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80) ++from;
    }
  }
  pcre2_match_data_free_8(md);
  pcre2_code_free_8(code);
  return out;
}

// UTF-8 copies let gtest print the pieces and compare them with the rows' narrow strings.
std::vector<std::string> Utf8(const std::vector<std::u16string>& pieces) {
  std::vector<std::string> out;
  for (const auto& p : pieces) out.push_back(EncodeUTF8(p));
  return out;
}

// Returns the message of an ERegularExpressionError, or "(no error)" when f raises none; any other
// exception passes through.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const ERegularExpressionError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(RegEx, Escape) {
  EXPECT_EQ(TQelRegEx::Escape(u"a.b"), u"a\\.b");
  // Every metacharacter gets one backslash, the backslash itself included.
  EXPECT_EQ(TQelRegEx::Escape(u"$()*+.?[\\]^{|}"), u"\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\]\\^\\{\\|\\}");
  // A NUL becomes the two characters backslash and 0.
  EXPECT_EQ(TQelRegEx::Escape(std::u16string(u"a\0b", 3)), u"a\\0b");
  // Hyphen, é and # are left as they are.
  EXPECT_EQ(TQelRegEx::Escape(u"-\u00e9#"), u"-\u00e9#");
  // An escaped text matches itself.
  TQelRegEx rx(TQelRegEx::Escape(u"(1+1)*[x]"));
  rx.SetSubject(u"is (1+1)*[x]?");
  ASSERT_TRUE(rx.Match());
  // "is " takes units 1 to 3, so the escaped text begins at 4.
  EXPECT_EQ(rx.GetMatchedOffset(), 4);
}

TEST(RegEx, NonAsciiMatchesAsOnUtf8AtUtf16Positions) {
  const std::u16string subject = u"\u017elu\u0165ou\u010dk\u00fd k\u016f\u0148 \U0001F600 \u00fap\u011bl \u20ac5";
  // Each pattern must give the same offsets and lengths as PCRE2's 8-bit library gives on the
  // UTF-8 forms.
  for (const std::u16string pattern : {u"[\u016f\u00fa]\\w+", u"\\w+", u".", u"\u20ac\\d", u"(?i)\u00da", u"\\b",
                                       u"\U0001F600", u"x*"}) {
    SCOPED_TRACE(EncodeUTF8(pattern));
    TQelRegEx rx(pattern);
    rx.SetSubject(subject);
    EXPECT_EQ(Walk(rx), Walk8(pattern, subject));
  }
  TQelRegEx dot(u".");
  dot.SetSubject(u"a\U0001F600b");
  ASSERT_TRUE(dot.Match());
  ASSERT_TRUE(dot.MatchAgain());
  // The second match is the surrogate pair, starting at unit 2 and two units long.
  EXPECT_EQ(dot.GetMatchedOffset(), 2);
  EXPECT_EQ(dot.GetMatchedLength(), 2);
  EXPECT_EQ(dot.GetMatchedText(), u"\U0001F600");
  // A lone surrogate in the subject is no character: nothing matches it, nothing raises.
  TQelRegEx any(u".");
  any.SetSubject(std::u16string(1, char16_t{0xD800}));
  EXPECT_FALSE(any.Match());
  TQelRegEx around(u".");
  // Units are a, D800, b, DC00 and then the pair at 5 and 6. The lone halves at 2 and 4 are
  // skipped, so the matches are "1+1", "3+1" and "5+2".
  around.SetSubject(std::u16string{u'a', char16_t{0xD800}, u'b', char16_t{0xDC00}} + u"\U0001F600");
  EXPECT_EQ(Walk(around), (std::vector<std::string>{"1+1", "3+1", "5+2"}));
  // A Stop that cuts a pair leaves half a character, which nothing matches.
  around.SetSubject(u"a\U0001F600");
  // Stop 2 ends on the high half of the pair.
  around.SetStop(2);
  EXPECT_EQ(Walk(around), (std::vector<std::string>{"1+1"}));
  // A Start inside a pair begins at the next character.
  around.SetSubject(u"\U0001F600b");
  // Unit 2 is the low half of the pair; MatchAgain searches from Start.
  around.SetStart(2);
  ASSERT_TRUE(around.MatchAgain());
  EXPECT_EQ(around.GetMatchedText(), u"b");
  TQelRegEx lone(std::u16string(1, char16_t{0xDC00}));
  // A pattern that is only a lone low surrogate fails to compile with some message.
  EXPECT_NE(Message([&] { lone.Compile(); }), "(no error)");
}

TEST(RegEx, OptionAndStateFlagsActAsTheirPcreOptions) {
  const struct {
    const char* name;
    std::uint8_t options, state;
    // Each row sets one flag: options for compile flags, state for match-time flags.
    std::u16string pattern, subject, without, with;  // matched text without and with the flag; "-" none
  } rows[] = {
      {"reCaseLess", reCaseLess, 0, u"abc", u"xABC", u"-", u"ABC"},
      {"reMultiLine", reMultiLine, 0, u"^b", u"a\nb", u"-", u"b"},
      {"reSingleLine", reSingleLine, 0, u"a.b", u"a\nb", u"-", u"a\nb"},
      {"reExtended", reExtended, 0, u"a b # note", u"ab", u"-", u"ab"},
      {"reAnchored", reAnchored, 0, u"b", u"ab", u"b", u"-"},
      {"reUnGreedy", reUnGreedy, 0, u"a+", u"aaa", u"aaa", u"a"},
      {"reNoAutoCapture", reNoAutoCapture, 0, u"(a)\\1", u"aa", u"aa", u"-"},
      {"reNotBOL", 0, reNotBOL, u"^a", u"ab", u"a", u"-"},
      {"reNotEOL", 0, reNotEOL, u"b$", u"ab", u"b", u"-"},
      {"reNotEmpty", 0, reNotEmpty, u"a*", u"ba", u"", u"a"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    for (const bool set : {false, true}) {
      TQelRegEx rx(r.pattern);
      if (set) {
        // Both are set; the zero one leaves nothing turned on.
        rx.SetOptions(r.options);
        rx.SetState(r.state);
      }
      rx.SetSubject(r.subject);
      const std::u16string expected = set ? r.with : r.without;
      std::u16string got = u"-";
      try {
        if (rx.Match()) got = rx.GetMatchedText();
      } catch (const ERegularExpressionError& e) {
        got = u"error";  // a back-reference to no group does not compile
      }
      // With reNoAutoCapture, (a) makes no group, so \1 names none and compiling fails; that row's
      // "with" column is never compared. Among the other rows, reNotEmpty turns the empty match of
      // a* at 1 of "ba" into the "a" at 2.
      if (std::string(r.name) == "reNoAutoCapture" && set) EXPECT_EQ(got, u"error");
      else EXPECT_EQ(got, expected);
    }
  }
}

TEST(RegEx, StartStopAndSubject) {
  TQelRegEx rx(u"\\d");
  rx.SetSubject(u"a1b2c3");
  // A new subject spans 1 up to its length, 6.
  EXPECT_EQ(rx.GetStart(), 1);
  EXPECT_EQ(rx.GetStop(), 6);
  rx.SetStop(100);
  // A Stop past the end is cut to the length.
  EXPECT_EQ(rx.GetStop(), 6);
  rx.SetStart(0);
  // A Start below 1 is raised to 1.
  EXPECT_EQ(rx.GetStart(), 1);
  rx.SetStop(3);
  // Only "a1b" lies within Stop 3, so the one digit there is at 2.
  EXPECT_EQ(Walk(rx), (std::vector<std::string>{"2+1"}));
  rx.SetStart(5);
  // Start 5 lies past Stop 3.
  EXPECT_FALSE(rx.MatchAgain()) << "nothing between Start and Stop";
  // A new subject resets Start and Stop to its bounds and drops the found match.
  rx.SetSubject(u"99");
  EXPECT_EQ(rx.GetStart(), 1);
  EXPECT_EQ(rx.GetStop(), 2);
  EXPECT_FALSE(rx.GetFoundMatch());
  // Match starts at the subject's start, MatchAgain at Start.
  ASSERT_TRUE(rx.Match());
  // After a match, Start sits just past it: "9" at 1, length 1, gives 2.
  EXPECT_EQ(rx.GetStart(), 2);
  rx.SetStart(2);
  ASSERT_TRUE(rx.MatchAgain());
  EXPECT_EQ(rx.GetMatchedOffset(), 2);
}

TEST(RegEx, MatchAgainWalksEveryMatchAndEmptyOnesMoveOn) {
  const struct {
    std::u16string pattern, subject;
    std::vector<std::string> matches;
  } rows[] = {
      {u"x*", u"ab", {"1+0", "2+0", "3+0"}},
      {u"a|", u"ab", {"1+1", "2+0", "3+0"}},
      {u"\\d+", u"1 22 333", {"1+1", "3+2", "6+3"}},
      {u"z", u"abc", {}},
      {u"", u"", {"1+0"}},
      {u"x*", u"\U0001F600", {"1+0", "3+0"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(EncodeUTF8(r.pattern + u" over " + r.subject));
    TQelRegEx rx(r.pattern);
    rx.SetSubject(r.subject);
    // An empty pattern counts as no pattern, so the row's expected walk is never used.
    if (r.pattern.empty()) {
      EXPECT_EQ(Message([&] { rx.Match(); }), "No regular expression to compile");
      continue;
    }
    EXPECT_EQ(Walk(rx), r.matches);
  }
}

TEST(RegEx, GroupsAndPropertiesWithoutAMatchRaise) {
  TQelRegEx rx(u"(?<year>\\d{4})-(\\d\\d)(x)?");
  rx.SetSubject(u"on 2024-05 ok");
  // Before any match, each of these reads raises.
  for (const auto& read : std::vector<std::function<void()>>{
           [&] { rx.GetMatchedText(); }, [&] { rx.GetMatchedOffset(); }, [&] { rx.GetGroups(1); },
           [&] { rx.GetGroupCount(); }, [&] { rx.GetSubjectLeft(); }, [&] { rx.ComputeReplacement(); }})
    EXPECT_EQ(Message(read), "No match found");
  ASSERT_TRUE(rx.Match());
  // The optional (x) counts even though it took part in nothing.
  EXPECT_EQ(rx.GetGroupCount(), 3);
  EXPECT_EQ(rx.GetGroups(1), u"2024");
  // "on 2024-05": o, n and the space are 1 to 3, "2024" is 4 to 7, "-" is 8, so "05" starts at 9.
  EXPECT_EQ(rx.GetGroupOffsets(2), 9);
  EXPECT_EQ(rx.GetGroupLengths(2), 2);
  // A group outside the match reads as empty text at offset 0.
  EXPECT_EQ(rx.GetGroups(3), u"");
  EXPECT_EQ(rx.GetGroupOffsets(3), 0);
  EXPECT_EQ(rx.GetSubjectLeft(), u"on ");
  EXPECT_EQ(rx.GetSubjectRight(), u" ok");
  EXPECT_EQ(rx.NamedGroup(u"year"), 1);
  // An unknown name gives -1 rather than raising.
  EXPECT_EQ(rx.NamedGroup(u"month"), -1);
  // Only groups 0 to 3 exist.
  EXPECT_EQ(Message([&] { rx.GetGroups(4); }), "Group index out of range");
  // Stored groups outlive a change of subject... until the next match.
  rx.StoreGroups();
  EXPECT_EQ(rx.GetGroups(1), u"2024");
  // No second date follows, so the walk ends.
  EXPECT_FALSE(rx.MatchAgain());
  // A failed match drops the stored groups as well.
  EXPECT_EQ(Message([&] { rx.GetGroups(1); }), "No match found");
}

TEST(RegEx, ReplacementText) {
  // Group 3 never takes part in the match on this subject.
  TQelRegEx rx(u"(?<y>\\d{4})-(\\d\\d)|(never)");
  rx.SetSubject(u"on 2024-05 ok");
  ASSERT_TRUE(rx.Match());
  const struct {
    std::u16string replacement, result;
  } rows[] = {
      {u"$0|$&", u"2024-05|2024-05"},
      {u"$1/$2", u"2024/05"},
      {u"${1}${2}0", u"2024050"},
      {u"${y}", u"2024"},
      {u"\\1.\\2.\\0", u"2024.05.2024-05"},
      {u"$$1 \\\\1", u"$1 \\1"},
      {u"[$3]", u"[]"},
      {u"$4 \\4 ${9} ${z} ${ $", u"$4 \\4 ${9} ${z} ${ $"},
      {u"$12", u"20242"},
      {u"$02", u"05"},
      {u"a\\qb$x", u"a\\qb$x"},
      {u"", u""},
  };
  // All rows use the same match; only the replacement text changes.
  for (const auto& r : rows) {
    SCOPED_TRACE(EncodeUTF8(r.replacement));
    rx.SetReplacement(r.replacement);
    EXPECT_EQ(rx.ComputeReplacement(), r.result);
  }
}

TEST(RegEx, ReplaceAndReplaceAll) {
  TQelRegEx rx(u"\\d+");
  rx.SetSubject(u"a1b22c");
  rx.SetReplacement(u"<$0>");
  ASSERT_TRUE(rx.Match());
  // Replace returns the text it put in and writes it into the subject in place of the match.
  EXPECT_EQ(rx.Replace(), u"<1>");
  EXPECT_EQ(rx.GetSubject(), u"a<1>b22c");
  // The search goes on after the inserted "<1>", so the next match is "22".
  ASSERT_TRUE(rx.MatchAgain());
  EXPECT_EQ(rx.GetMatchedText(), u"22");

  rx.SetSubject(u"a1b22c");
  EXPECT_TRUE(rx.ReplaceAll());
  EXPECT_EQ(rx.GetSubject(), u"a<1>b<22>c");
  rx.SetSubject(u"none");
  // With no match, ReplaceAll returns false and the subject stays as it was.
  EXPECT_FALSE(rx.ReplaceAll());
  EXPECT_EQ(rx.GetSubject(), u"none");

  TQelRegEx empty(u"x*");
  empty.SetSubject(u"ab");
  empty.SetReplacement(u"-");
  EXPECT_TRUE(empty.ReplaceAll());
  // The empty matches at 1, 2 and 3 each take a "-".
  EXPECT_EQ(empty.GetSubject(), u"-a-b-");

  // OnReplace may change the text; OnMatch sees each match once.
  TQelRegEx events(u"[a-z]");
  events.SetSubject(u"a1b");
  events.SetReplacement(u"?");
  std::vector<std::u16string> seen;
  events.OnMatch = [&](TQelRegEx& sender) { seen.push_back(sender.GetMatchedText()); };
  // The replacement arrives by reference, so the handler changes what goes in: each letter is kept
  // and followed by "?".
  events.OnReplace = [](TQelRegEx& sender, std::u16string& with) { with = sender.GetMatchedText() + with; };
  EXPECT_TRUE(events.ReplaceAll());
  EXPECT_EQ(events.GetSubject(), u"a?1b?");
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"a", u"b"}));
  // A handler that changes the subject ends the replacing with an error, not a stale range.
  events.OnMatch = [](TQelRegEx& sender) { sender.SetSubject(u""); };
  events.SetSubject(u"abc");
  // Emptying the subject from OnMatch stops ReplaceAll with this message.
  EXPECT_EQ(Message([&] { events.ReplaceAll(); }), "Subject changed while replacing");
}

TEST(RegEx, SplitPieces) {
  const struct {
    std::u16string pattern, subject;
    bool capture;
    std::int32_t limit, offset;
    std::vector<std::string> pieces;
  } rows[] = {
      {u",", u"a,b,,c", false, 0, 0, {"a", "b", "", "c"}},
      {u",", u"a,b,,c", false, -1, 0, {"a", "b", "", "c"}},
      {u",", u"a,b,,c", false, 2, 0, {"a", "b,,c"}},
      {u",", u"a,b,,c", false, 1, 0, {"a,b,,c"}},
      {u",", u",a,", false, 0, 0, {"", "a", ""}},
      {u",", u"", false, 0, 0, {""}},
      {u"x*", u"ab", false, 0, 0, {"a", "b"}},
      {u",*", u"a,b", false, 0, 0, {"a", "b"}},
      {u"(\\d)", u"a1b2c", true, 0, 0, {"a", "1", "b", "2", "c"}},
      {u"(\\d)(x)?", u"a1b", true, 0, 0, {"a", "1", "", "b"}},
      {u"(\\d)", u"a1b2c", true, 2, 0, {"a", "1", "b2c"}},
      {u",", u"a,b,c", true, 0, 3, {"a,b", "c"}},
      {u",", u"a,b,c", true, 0, 1, {"a", "b", "c"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(EncodeUTF8(r.pattern + u" over " + r.subject));
    TQelRegEx rx(r.pattern);
    rx.SetSubject(r.subject);
    // An offset of 0 calls the overload without one, so the row checks the default offset.
    const auto pieces = !r.capture ? rx.Split(r.limit) : r.offset ? rx.SplitCapture(r.limit, r.offset) : rx.SplitCapture(r.limit);
    EXPECT_EQ(Utf8(pieces), r.pieces);
  }
}

TEST(RegEx, ListReportsTheEarliestMatchAndHoldsItsExpressions) {
  auto late = std::make_shared<TQelRegEx>(u"b");
  auto early = std::make_shared<TQelRegEx>(u"a|b");
  auto list = std::make_unique<TQelRegExList>();
  // late goes first in the list, so it wins ties.
  list->Add(late.get());
  list->Add(early.get());
  list->SetSubject(u"xab");
  // Over "xab", early finds "a" at 2 and late finds "b" at 3, so early's match is the one
  // reported.
  ASSERT_TRUE(list->Match());
  EXPECT_EQ(list->GetMatchedRegEx(), early.get());
  EXPECT_EQ(early->GetMatchedOffset(), 2);
  // Now both find the "b" at 3.
  ASSERT_TRUE(list->MatchAgain());
  EXPECT_EQ(list->GetMatchedRegEx(), late.get()) << "a tie goes to the first in the list";
  EXPECT_EQ(late->GetMatchedOffset(), 3);
  EXPECT_FALSE(list->MatchAgain());
  // When no expression matches, there is no matched expression.
  EXPECT_EQ(list->GetMatchedRegEx(), nullptr);

  EXPECT_EQ(list->IndexOf(early.get()), 1);
  list->Delete(0);
  EXPECT_EQ(list->GetCount(), 1);
  list->Insert(0, late.get());
  EXPECT_EQ(list->GetRegEx(0), late.get());
  // Index 2 is past the two entries and raises a host error; nil is refused with a regular
  // expression error.
  EXPECT_THROW(list->GetRegEx(2), EQelHostError);
  EXPECT_THROW(list->Add(nullptr), ERegularExpressionError);

  // The list keeps an expression the script let go of; freeing the list leaves them alive.
  TQelRegEx* held = early.get();
  early.reset();
  list->SetSubject(u"b");
  // Over "b" both match at 1, and late is first again.
  ASSERT_TRUE(list->Match());
  EXPECT_EQ(list->GetMatchedRegEx(), late.get());
  EXPECT_EQ(list->GetRegEx(1), held);
  list.reset();
  late->SetSubject(u"abc");
  // late stays usable after the list that held it is freed.
  EXPECT_TRUE(late->Match());
}

TEST(RegEx, LimitsAndPatternErrors) {
  // Over a's alone PCRE2 sees that no "b" follows and answers at once; with
  // a "b" behind the a's every split of them is tried.
  TQelRegEx backtrack(u"(a+)+b");
  backtrack.SetSubject(std::u16string(5000, u'a'));
  EXPECT_FALSE(backtrack.Match());
  backtrack.SetSubject(std::u16string(5000, u'a') + u"cb");
  // With the "b" present, the search runs into the match limit and raises its message.
  EXPECT_EQ(Message([&] { backtrack.Match(); }), kRegExLimitMessage);
  backtrack.Study();
  // Study marks the expression studied, and the limit still holds under it.
  EXPECT_TRUE(backtrack.GetStudied());
  EXPECT_EQ(Message([&] { backtrack.Match(); }), kRegExLimitMessage);

  // Each repetition of the group keeps a backtracking frame on the JIT stack.
  TQelRegEx deep(u"(?:(a)|b)*c");
  deep.SetSubject(std::u16string(200000, u'a') + u"c");
  deep.Study();
  // 200000 repetitions with Study also end at the limit.
  EXPECT_EQ(Message([&] { deep.Match(); }), kRegExLimitMessage);

  TQelRegEx empty;
  EXPECT_EQ(Message([&] { empty.Compile(); }), "No regular expression to compile");
  TQelRegEx open(u"a(");
  // The offset is where PCRE2 stopped, just past "a(".
  EXPECT_EQ(Message([&] { open.Compile(); }), "missing closing parenthesis at offset 2");
  TQelRegEx wide(u"\u00e9\U0001F600(");
  // é is one unit and the emoji two, so the error lies at 4 in UTF-16; in UTF-8 bytes it would be
  // 7.
  EXPECT_EQ(Message([&] { wide.Match(); }), "missing closing parenthesis at offset 4") << "offsets in UTF-16 units";
  // A failed compile leaves nothing compiled.
  EXPECT_FALSE(open.GetCompiled());
  open.SetRegEx(u"a()");
  open.Compile();
  EXPECT_TRUE(open.GetCompiled());
  open.SetOptions(reCaseLess);
  // Changing options throws away the compiled pattern, so the next match compiles again.
  EXPECT_FALSE(open.GetCompiled()) << "options discard the compiled pattern";
}
