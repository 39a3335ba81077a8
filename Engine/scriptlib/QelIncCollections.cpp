/*
 * Implements the native side of module System.Collections: the host list objects (an untyped word
 * list, the typed integer, int64 and float lists, a locked thread list and a string list) and the
 * adapters that the method table binds to script rows. A script call reaches a row by its name,
 * the adapter receives the unwrapped list and forwards to a member, and failures surface as
 * EQelListError or EQelStringListError. String-list mutators bracket each change with Changing and
 * Changed, which fire the script's OnChanging and OnChange only while UpdateCount is zero.
 * RegisterScriptUnit registers this unit at order 0; three script-only units join the same module
 * at orders 1, 10 and 20.
 */
#include "Engine/scriptlib/QelIncCollections.h"

#include <algorithm>
#include <cmath>

#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/scriptlib/QelLibSourcesIO.h"
#include "Engine/foundation/util/VEStrings.h"
#include "platform/codepage.h"
#include "platform/unicode.h"

namespace vesk {

namespace QelCollectionClasses {
// Each descriptor names a class and points at its parent; Assign walks this chain with
// InheritsFrom to accept any source derived from Strings.
const TQelNativeClass List{"TList", &QelHostClasses::Object};
const TQelNativeClass ThreadList{"TThreadList", &QelHostClasses::Object};
const TQelNativeClass Strings{"TStrings", &QelSystemClasses::Persistent};
const TQelNativeClass StringList{"TStringList", &Strings};
const TQelNativeClass IntegerList{"TIntegerList", &List};
const TQelNativeClass Int64List{"TInt64List", &List};
const TQelNativeClass FloatList{"TFloatList", &List};
const TQelNativeClass ListError{"EListError", &QelHostClasses::Exception};
const TQelNativeClass StringListError{"EStringListError", &QelHostClasses::Exception};
}  // namespace QelCollectionClasses

namespace {

// Shared by every range check in this file; for example, index 5 on a three-item list throws "List
// index out of bounds (5)".
[[noreturn]] void IndexError(std::int64_t index) {
  throw EQelListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

// --- Lists --------------------------------------------------------------------------------

TQelScriptListBase::~TQelScriptListBase() { QelForgetHostObject(static_cast<TQelHostObject*>(this)); }

// Takes int64 so that wide indexes are not narrowed before the test; the valid range is
// 0..Count()-1, so an empty list rejects every index, 0 included.
void TQelScriptListBase::CheckIndex(std::int64_t index) const {
  if (index < 0 || index >= Count()) IndexError(index);
}

// A linear scan from the front that returns the first match, comparing through Word(i); for the
// typed lists that is the truncated 32-bit form, not the stored value.
std::int32_t TQelScriptListBase::IndexOfWord(std::uint32_t word) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (Word(i) == word) return i;
  return -1;
}

// Growing pads the list with T{} (zero); shrinking drops the tail. capacity_ only ever rises here,
// so shrinking the count leaves the reported capacity unchanged.
template <class T>
void TQelScriptValueList<T>::SetCount(std::int32_t count) {
  if (count < 0) throw EQelListError("List count out of bounds (" + std::to_string(count) + ")");
  Items.resize(static_cast<std::size_t>(count), T{});
  capacity_ = std::max(capacity_, count);
}

// reserve never gives storage back, but capacity_ records the requested value: with 3 items and
// capacity 10, SetCapacity(5) reports 5 while the vector keeps room for 10.
template <class T>
void TQelScriptValueList<T>::SetCapacity(std::int32_t capacity) {
  if (capacity < Count()) throw EQelListError("List capacity out of bounds (" + std::to_string(capacity) + ")");
  Items.reserve(static_cast<std::size_t>(capacity));
  capacity_ = capacity;
}

template <class T>
std::uint32_t TQelScriptValueList<T>::Word(std::int32_t index) const {
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(Get(index)));
}

// Reads the word as signed first, so 0xFFFFFFFF is stored as -1 in the int64 and float lists and
// round-trips through Word.
template <class T>
void TQelScriptValueList<T>::SetWord(std::int32_t index, std::uint32_t word) {
  Set(index, static_cast<T>(static_cast<std::int32_t>(word)));
}

template <class T>
void TQelScriptValueList<T>::Insert(std::int32_t index, T value) {
  // index may equal Count(), which appends.
  if (index < 0 || index > Count()) IndexError(index);
  Items.insert(Items.begin() + index, value);
  // Growth is ours: the vector's.
  capacity_ = std::max(capacity_, Count());
}

template <class T>
void TQelScriptValueList<T>::Delete(std::int32_t index) {
  // capacity_ is left as it was.
  CheckIndex(index);
  Items.erase(Items.begin() + index);
}

template <class T>
void TQelScriptValueList<T>::Exchange(std::int32_t a, std::int32_t b) {
  // Both indexes are checked before the swap, so a bad index leaves the list untouched.
  CheckIndex(a);
  CheckIndex(b);
  std::swap(Items[std::size_t(a)], Items[std::size_t(b)]);
}

template <class T>
void TQelScriptValueList<T>::Move(std::int32_t from, std::int32_t to) {
  if (from == to) return;
  // Both indexes are checked against the count before the erase, so to = Count()-1 still means the
  // last slot afterwards: [a,b,c] with Move(0,2) erases a to give [b,c], then inserts at 2 to give
  // [b,c,a].
  CheckIndex(from);
  CheckIndex(to);
  const T v = Items[std::size_t(from)];
  Items.erase(Items.begin() + from);
  Items.insert(Items.begin() + to, v);
}

template <class T>
void TQelScriptValueList<T>::Pack() {
  // Removes every element equal to T{}; in the float list -0.0 compares equal to 0.0 and goes too,
  // while NaN never compares equal and stays.
  Items.erase(std::remove(Items.begin(), Items.end(), T{}), Items.end());
}

// The member templates are defined only in this file, so these four element types are the only
// ones that link.
template class TQelScriptValueList<std::uint32_t>;
template class TQelScriptValueList<std::int32_t>;
template class TQelScriptValueList<std::int64_t>;
template class TQelScriptValueList<double>;

namespace {

// std::sort is not stable, and less arrives as a plain function pointer; the reversed lambda turns
// the same predicate into a largest-first order.
template <class L, class T>
void SortValues(L& list, bool ascending, bool (*less)(T, T)) {
  // Ascending true gives the largest first, as the flag has always meant.
  if (ascending) std::sort(list.Items.begin(), list.Items.end(), [less](T a, T b) { return less(b, a); });
  else std::sort(list.Items.begin(), list.Items.end(), less);
}
template <class T>
bool Less(T a, T b) {
  return a < b;
}
// NaN matches NaN, so IndexOf and Remove can find a stored NaN, which a plain == never would.
bool FloatSame(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; }

}  // namespace

// Searches from the front, while the int64 and float lists search from the back: for [5,7,5],
// IndexOf(5) is 0 here and 2 in a TInt64List, and Remove deletes that same slot.
std::int32_t TQelScriptIntegerList::IndexOf(std::int32_t v) const {
  const auto it = std::find(Items.begin(), Items.end(), v);
  return it == Items.end() ? -1 : static_cast<std::int32_t>(it - Items.begin());
}
std::int32_t TQelScriptIntegerList::Remove(std::int32_t v) {
  const std::int32_t i = IndexOf(v);
  if (i >= 0) Delete(i);
  return i;
}
void TQelScriptIntegerList::Sort(bool ascending) { SortValues(*this, ascending, &Less<std::int32_t>); }

std::int32_t TQelScriptInt64List::IndexOf(std::int64_t v) const {
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (Items[std::size_t(i)] == v) return i;
  return -1;
}
std::int32_t TQelScriptInt64List::Remove(std::int64_t v) {
  const std::int32_t i = IndexOf(v);
  if (i >= 0) Delete(i);
  return i;
}
void TQelScriptInt64List::Sort(bool ascending) { SortValues(*this, ascending, &Less<std::int64_t>); }

std::int32_t TQelScriptFloatList::IndexOf(double v) const {
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (FloatSame(Items[std::size_t(i)], v)) return i;
  return -1;
}
std::int32_t TQelScriptFloatList::Remove(double v) {
  const std::int32_t i = IndexOf(v);
  if (i >= 0) Delete(i);
  return i;
}
void TQelScriptFloatList::Sort(bool ascending) {
  // Not-a-number stays last in both directions.
  const auto nan = std::stable_partition(Items.begin(), Items.end(), [](double x) { return !std::isnan(x); });
  if (ascending) std::sort(Items.begin(), nan, [](double a, double b) { return b < a; });
  else std::sort(Items.begin(), nan);
}

// --- Thread list ----------------------------------------------------------------------------

TQelScriptThreadList::~TQelScriptThreadList() { QelForgetHostObject(static_cast<TQelHostObject*>(this)); }

// Duplicates 1 always adds; otherwise a word already present is skipped, or rejected when
// Duplicates is 2, so 0 and any value above 2 act as ignore.
void TQelScriptThreadList::Add(std::uint32_t word) {
  TQelScriptList& list = LockList();
  try {
    if (Duplicates == 1 || list.IndexOfWord(word) < 0) list.Add(word);
    else if (Duplicates == 2) throw EQelListError("Duplicates not allowed in this list ($" + std::to_string(word) + ")");
  } catch (...) {
    UnlockList();
    throw;
  }
  UnlockList();
}

void TQelScriptThreadList::Remove(std::uint32_t word) {
  TQelScriptList& list = LockList();
  // Only the first matching word is removed.
  const std::int32_t i = list.IndexOfWord(word);
  if (i >= 0) list.Delete(i);
  UnlockList();
}

void TQelScriptThreadList::Clear() {
  LockList().Clear();
  UnlockList();
}

// --- String list ----------------------------------------------------------------------------

TQelScriptStringList::TQelScriptStringList() { HostClass = &QelCollectionClasses::StringList; }
TQelScriptStringList::~TQelScriptStringList() { QelForgetHostObject(static_cast<TQelHostObject*>(this)); }

// A source of class StringList, or of any class inheriting from Strings, is copied item by item
// with texts and objects; any other source goes to the base Assign.
void TQelScriptStringList::Assign(TPersistent* source) {
  if (source && source->HostClass && (source->HostClass == &QelCollectionClasses::StringList ||
                                      source->HostClass->InheritsFrom(&QelCollectionClasses::Strings))) {
    auto* from = static_cast<TQelScriptStringList*>(source);
    // Self-assignment returns before Changing, so it fires no events.
    if (from == this) return;
    Changing();
    Items = from->Items;
    // The copy is re-sorted stably with this list's own case rule, but duplicates are kept
    // whatever Duplicates says.
    if (Sorted) std::stable_sort(Items.begin(), Items.end(), [this](const auto& a, const auto& b) { return Compare(a.Text, b.Text) < 0; });
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void TQelScriptStringList::Changing() {
  // Both fire only outside a BeginUpdate bracket.
  if (UpdateCount == 0 && OnChanging) OnChanging(*this);
}
void TQelScriptStringList::Changed() {
  if (UpdateCount == 0 && OnChange) OnChange(*this);
}
void TQelScriptStringList::EndUpdate() {
  // A call with UpdateCount already 0 does nothing; the call that brings it to 0 fires a single
  // Changed, with no matching Changing.
  if (UpdateCount > 0 && --UpdateCount == 0) Changed();
}

void TQelScriptStringList::CheckIndex(std::int64_t index) const {
  if (index < 0 || index >= Count()) IndexError(index);
}

std::int32_t TQelScriptStringList::Compare(std::u16string_view a, std::u16string_view b) const {
  // The third argument is true when the list is case-insensitive, so every search and sort follows
  // CaseSensitive.
  return platform::UnicodeCompare(a, b, !CaseSensitive);
}

// A binary search that assumes Items is already ordered by Compare; index receives the insertion
// point when nothing matches, for example ["a","c"] searched for "b" ends with lo 1 and false.
bool TQelScriptStringList::Find(std::u16string_view s, std::int32_t& index) const {
  std::int32_t lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const std::int32_t c = Compare(Items[std::size_t(mid)].Text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Unless duplicates are accepted, the search stops at this match by pushing lo past hi;
        // with Duplicates 1 it keeps going left and ends on the first equal item.
        if (Duplicates != 1) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

// Appends when unsorted. When sorted, it inserts at Find's index, returns the existing index
// without adding for Duplicates 0, and throws for 2. With 1 the new item goes before its equals.
std::int32_t TQelScriptStringList::AddObject(std::u16string s, std::uint32_t object) {
  std::int32_t at = Count();
  if (Sorted) {
    if (Find(s, at)) {
      if (Duplicates == 0) return at;
      if (Duplicates == 2) throw EQelStringListError("String list does not allow duplicates");
    }
  }
  Changing();
  Items.insert(Items.begin() + at, TQelStringItem{std::move(s), object});
  Changed();
  return at;
}

void TQelScriptStringList::Insert(std::int32_t index, std::u16string s, std::uint32_t object) {
  // Positional inserts would break the order, so a sorted list refuses them before checking the
  // index.
  if (Sorted) throw EQelStringListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) IndexError(index);
  Changing();
  Items.insert(Items.begin() + index, TQelStringItem{std::move(s), object});
  Changed();
}

void TQelScriptStringList::Delete(std::int32_t index) {
  CheckIndex(index);
  Changing();
  Items.erase(Items.begin() + index);
  Changed();
}

void TQelScriptStringList::Clear() {
  // An empty list fires no events.
  if (Items.empty()) return;
  Changing();
  Items.clear();
  Changed();
}

void TQelScriptStringList::Exchange(std::int32_t a, std::int32_t b) {
  CheckIndex(a);
  CheckIndex(b);
  Changing();
  std::swap(Items[std::size_t(a)], Items[std::size_t(b)]);
  Changed();
}

void TQelScriptStringList::Move(std::int32_t from, std::int32_t to) {
  if (from == to) return;
  CheckIndex(from);
  CheckIndex(to);
  Changing();
  TQelStringItem item = std::move(Items[std::size_t(from)]);
  Items.erase(Items.begin() + from);
  Items.insert(Items.begin() + to, std::move(item));
  Changed();
}

std::int32_t TQelScriptStringList::IndexOf(std::u16string_view s) const {
  if (Sorted) {
    // Sorted lists use Find, so which duplicate is returned follows Find's duplicates rule;
    // unsorted lists scan for the first match under the case rule.
    std::int32_t at = 0;
    return Find(s, at) ? at : -1;
  }
  for (std::int32_t i = 0; i < Count(); ++i)
    if (Compare(Items[std::size_t(i)].Text, s) == 0) return i;
  return -1;
}

std::int32_t TQelScriptStringList::IndexOfName(std::u16string_view name) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const std::u16string& t = Items[std::size_t(i)].Text;
    const std::size_t sep = t.find(NameValueSeparator);
    // Only the first separator splits the line, so "a=b=c" has the name "a"; lines without a
    // separator never match.
    if (sep != std::u16string::npos && Compare(std::u16string_view(t).substr(0, sep), name) == 0) return i;
  }
  return -1;
}

std::int32_t TQelScriptStringList::IndexOfObject(std::uint32_t object) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (Items[std::size_t(i)].Object == object) return i;
  return -1;
}

void TQelScriptStringList::Sort() {
  // Fewer than two items fires no events; with more, std::sort may reorder entries that compare
  // equal, such as case variants in a case-insensitive list.
  if (Items.size() < 2) return;
  Changing();
  std::sort(Items.begin(), Items.end(), [this](const TQelStringItem& a, const TQelStringItem& b) {
    return Compare(a.Text, b.Text) < 0;
  });
  Changed();
}

void TQelScriptStringList::SetSorted(bool sorted) {
  if (sorted && !Sorted) {
    // Sorted is set before Sort runs; turning sorting off keeps the current order.
    Sorted = true;
    Sort();
  }
  Sorted = sorted;
}

void TQelScriptStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == CaseSensitive) return;
  CaseSensitive = caseSensitive;
  // Because the order depends on the case rule, changing the rule re-sorts a sorted list.
  if (Sorted) Sort();
}

std::u16string TQelScriptStringList::GetText() const {
  std::u16string out;
  // Every line, the last included, ends with CR LF: ["a","b"] gives "a\r\nb\r\n", and an empty
  // list gives an empty string.
  for (const TQelStringItem& item : Items) out.append(item.Text).append(u"\r\n");
  return out;
}

// Breaks on CR, LF or CR LF, and a trailing break adds no empty line, so "a\r\n\r\nb" gives [a,
// "", b]. The update bracket folds all the Clear and Add events into one Changed, and the catch
// closes it when an Add throws on a sorted list that forbids duplicates.
void TQelScriptStringList::SetText(std::u16string_view text) {
  BeginUpdate();
  try {
    Clear();
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = at;
      while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
      Add(std::u16string(text.substr(at, end - at)));
      if (end < text.size() && text[end] == u'\r') ++end;
      if (end < text.size() && text[end] == u'\n') ++end;
      at = end;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Quoted when empty or holding the delimiter, the quote character, a space or
// a control character; inner quotes doubled. The reader takes back exactly this.
std::u16string TQelScriptStringList::GetDelimitedText(char16_t delimiter, char16_t quote) const {
  // For example, items a, b c and x"y give a,"b c","x""y".
  std::u16string out;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (i) out += delimiter;
    const std::u16string& t = Items[i].Text;
    const bool quoted = t.empty() || std::any_of(t.begin(), t.end(), [&](char16_t c) {
                          return c == delimiter || c == quote || c <= u' ' || c == u'\x7f';
                        });
    if (!quoted) {
      out += t;
      continue;
    }
    out += quote;
    for (char16_t c : t) {
      if (c == quote) out += quote;
      out += c;
    }
    out += quote;
  }
  return out;
}

// Blanks are characters 1 through space; NUL is not a blank. A quoted item runs to its closing
// quote, a doubled quote inside gives one quote, and a missing close takes the rest of the text.
// An unquoted item stops at a blank or the delimiter, so a b gives two items. Text right after a
// closing quote starts a new item.
void TQelScriptStringList::SetDelimitedText(std::u16string_view text, char16_t delimiter, char16_t quote) {
  BeginUpdate();
  try {
    Clear();
    std::size_t p = 0;
    auto blank = [&](std::size_t at) { return at < text.size() && text[at] >= 1 && text[at] <= u' '; };
    while (blank(p)) ++p;
    while (p < text.size()) {
      std::u16string item;
      if (text[p] == quote) {
        ++p;
        while (p < text.size()) {
          if (text[p] == quote) {
            if (p + 1 < text.size() && text[p + 1] == quote) {
              item += quote;
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          item += text[p++];
        }
      } else {
        // A NUL is a character like any other of a script text, not its end.
        const std::size_t from = p;
        while (p < text.size() && !blank(p) && text[p] != delimiter) ++p;
        item.assign(text.substr(from, p - from));
      }
      Add(std::move(item));
      while (blank(p)) ++p;
      if (p < text.size() && text[p] == delimiter) {
        // A delimiter as the very last character adds one empty item, so a, "b""c" , gives [a,
        // b"c, ""]; "a,,b" gives [a, "", b] through the unquoted branch.
        if (p + 1 == text.size()) Add(u"");
        do ++p;
        while (blank(p));
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::u16string TQelScriptStringList::Name(std::int32_t index) const {
  CheckIndex(index);
  const std::u16string& t = Items[std::size_t(index)].Text;
  const std::size_t sep = t.find(NameValueSeparator);
  // A line without the separator has an empty name.
  return sep == std::u16string::npos ? std::u16string() : t.substr(0, sep);
}

std::u16string TQelScriptStringList::ValueFromIndex(std::int32_t index) const {
  CheckIndex(index);
  const std::u16string& t = Items[std::size_t(index)].Text;
  const std::size_t sep = t.find(NameValueSeparator);
  // Everything after the first separator is the value; a line without the separator has an empty
  // value.
  return sep == std::u16string::npos ? std::u16string() : t.substr(sep + 1);
}

void TQelScriptStringList::SetValueFromIndex(std::int32_t index, std::u16string_view value) {
  // An empty value deletes the whole line.
  if (value.empty()) {
    Delete(index);
    return;
  }
  CheckIndex(index);
  // A line without a separator has an empty name, so "x" becomes "=v".
  std::u16string name = Name(index);
  Changing();
  Items[std::size_t(index)].Text = name.append(1, NameValueSeparator).append(value);
  Changed();
}

// A missing name and a present name with an empty value both give an empty string.
std::u16string TQelScriptStringList::Value(std::u16string_view name) const {
  const std::int32_t i = IndexOfName(name);
  return i < 0 ? std::u16string() : ValueFromIndex(i);
}

void TQelScriptStringList::SetValue(std::u16string_view name, std::u16string_view value) {
  const std::int32_t i = IndexOfName(name);
  // An empty value deletes the named line, and does nothing when there is none.
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::u16string line(name);
  line.append(1, NameValueSeparator).append(value);
  if (i < 0) {
    // A new name is added through Add, so a sorted list places it by order.
    Add(std::move(line));
  } else {
    Changing();
    // An existing name is rewritten in place at its index.
    Items[std::size_t(i)].Text = std::move(line);
    Changed();
  }
}

void TQelScriptStringList::LoadFromBytes(const std::string& bytes) {
  std::u16string text;
  // A UTF-8 byte-order mark is stripped and the rest decoded; a UTF-16 mark picks the byte order,
  // and an odd final byte is dropped. Text without a mark is taken as the platform ANSI code page.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = DecodeUTF8(std::string_view(bytes).substr(3));
  } else if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
    const bool little = bytes[0] == '\xFF';
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
      const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
      text += static_cast<char16_t>(lo | (hi << 8));
    }
  } else {
    text = DecodeUTF8(platform::AnsiToUtf8(bytes));
  }
  SetText(text);
}

std::string TQelScriptStringList::SaveToBytes() const {
  const std::string utf8 = EncodeUTF8(GetText());
  // ANSI is written when the text converts; otherwise UTF-8 with a byte-order mark, which
  // LoadFromBytes recognises on the way back.
  if (auto ansi = platform::Utf8ToAnsi(utf8)) return *ansi;
  return "\xEF\xBB\xBF" + utf8;
}

// --- Module -----------------------------------------------------------------------------

namespace uQelIncCollections {

namespace {

constexpr std::u16string_view kModule = u"System.Collections";
using D = TQelExecutionData;
using B = TQelScriptListBase;
using U32 = std::uint32_t;
using I32 = std::int32_t;
using S = std::u16string;
using SL = TQelScriptStringList;

// TList ----------------------------------------------------------------------------
I32 ListAdd(B& l, U32 w) { return l.Add(w); }
void ListClear(B& l) { l.Clear(); }
void ListDelete(B& l, I32 i) { l.Delete(i); }
// The message is re-encoded as UTF-8 and only the first "%d" is replaced: "Bad %d at %d" with 7
// gives "Bad 7 at %d".
void ListError(S message, I32 data) {
  std::string m = EncodeUTF8(message);
  const std::size_t at = m.find("%d");
  if (at != std::string::npos) m.replace(at, 2, std::to_string(data));
  throw EQelListError(m);
}
void ListExchange(B& l, I32 a, I32 b) { l.Exchange(a, b); }
B* ListExpand(B& l) {
  // Grows only when full: by 4 up to capacity 8, by 16 from 9 to 64, and by a quarter above that,
  // so 0 becomes 4, 8 becomes 12 and 100 becomes 125. The list comes back for chaining.
  if (l.Count() == l.Capacity()) l.SetCapacity(l.Capacity() + (l.Capacity() > 64 ? l.Capacity() / 4 : l.Capacity() > 8 ? 16 : 4));
  return &l;
}
U32 ListExtract(B& l, U32 w) {
  const I32 i = l.IndexOfWord(w);
  // A missing word gives 0, so extracting a stored 0 looks the same as a miss.
  if (i < 0) return 0;
  l.Delete(i);
  return w;
}
U32 ListFirst(B& l) { return l.Word(0); }
I32 ListIndexOf(B& l, U32 w) { return l.IndexOfWord(w); }
void ListInsert(B& l, I32 i, U32 w) { l.InsertWord(i, w); }
// An empty list is read at index 0, the same failure path as First.
U32 ListLast(B& l) { return l.Word(l.Count() > 0 ? l.Count() - 1 : 0); }
void ListMove(B& l, I32 a, I32 b) { l.Move(a, b); }
I32 ListRemove(B& l, U32 w) {
  const I32 i = l.IndexOfWord(w);
  if (i >= 0) l.Delete(i);
  return i;
}
void ListPack(B& l) { l.Pack(); }

// A snapshot, so ListAssign can rewrite l even when a or b is l itself.
std::vector<U32> Words(const B& l) {
  std::vector<U32> w;
  for (I32 i = 0; i < l.Count(); ++i) w.push_back(l.Word(i));
  return w;
}
void SetWords(B& l, const std::vector<U32>& w) {
  l.Clear();
  for (U32 x : w) l.Add(x);
}
bool Holds(const std::vector<U32>& w, U32 x) { return std::find(w.begin(), w.end(), x) != w.end(); }
// laCopy, laAnd, laOr, laXor, laSrcUnique, laDestUnique; with ListB, ListA is copied first and ListB is the source.
void ListAssign(B& l, B* a, std::uint8_t op, B* b) {
  // A nil ListA leaves the list unchanged.
  if (!a) return;
  // Membership tests are linear scans. With self [1,2,3] and source [2,4], cases 1 to 5 give [2],
  // [1,2,3,4], [1,3,4], [1,3] and [4].
  std::vector<U32> self = b ? Words(*a) : Words(l), source = Words(b ? *b : *a), out;
  switch (op) {
    case 0: out = source; break;
    case 1: for (U32 x : self) if (Holds(source, x)) out.push_back(x); break;
    case 2:
      out = self;
      for (U32 x : source) if (!Holds(self, x)) out.push_back(x);
      break;
    case 3:
      for (U32 x : self) if (!Holds(source, x)) out.push_back(x);
      for (U32 x : source) if (!Holds(self, x)) out.push_back(x);
      break;
    case 4: for (U32 x : self) if (!Holds(source, x)) out.push_back(x); break;
    case 5: for (U32 x : source) if (!Holds(self, x)) out.push_back(x); break;
    // An unknown operator throws before the list is touched.
    default: throw EQelListError("Invalid list operator " + std::to_string(op));
  }
  SetWords(l, out);
}
// The two-argument overload, without ListB.
void ListAssign1(B& l, B* a, std::uint8_t op) { ListAssign(l, a, op, nullptr); }
// A plain copy of ListA.
void ListAssign2(B& l, B* a) { ListAssign(l, a, 0, nullptr); }
I32 ListCapacity(B& l) { return l.Capacity(); }
void ListSetCapacity(B& l, I32 c) { l.SetCapacity(c); }
I32 ListCount(B& l) { return l.Count(); }
void ListSetCount(B& l, I32 c) { l.SetCount(c); }
U32 ListItem(B& l, I32 i) { return l.Word(i); }
void ListSetItem(B& l, I32 i, U32 w) { l.SetWord(i, w); }

// TThreadList ----------------------------------------------------------------------
using TL = TQelScriptThreadList;
void TLAdd(TL& l, U32 w) { l.Add(w); }
void TLClear(TL& l) { l.Clear(); }
void TLRemove(TL& l, U32 w) { l.Remove(w); }
void TLUnlock(TL& l) { l.UnlockList(); }
// The raw byte; Add reads 1 as accept, 2 as error and anything else as ignore.
std::uint8_t TLDuplicates(TL& l) { return l.Duplicates; }
void TLSetDuplicates(TL& l, std::uint8_t v) { l.Duplicates = v; }
// Returns a handle to the inner list with the lock still held; it stays locked until the script
// calls UnlockList. The handle carries the inner list's own class.
std::unique_ptr<TQelNativeRoutine> MakeLockList() {
  return QelNativeOnData(std::function<U32(D&, U32)>([](D& d, U32 self) {
    TL& l = qel_row::Self<TL>(d, self);
    TQelScriptList& inner = l.LockList();
    return d.HandleOfHostObject(QelHostPointer(static_cast<TQelHostObject*>(&inner)), inner.HostClass);
  }));
}

// TStrings and TStringList ----------------------------------------------------------
I32 SAdd(SL& l, S s) { return l.Add(std::move(s)); }
I32 SAddObject(SL& l, S s, U32 o) { return l.AddObject(std::move(s), o); }
// The same as Add, with the index discarded.
void SAppend(SL& l, S s) { l.Add(std::move(s)); }
void SAddStrings(SL& l, SL* from) {
  if (!from) return;
  // Copied first, so adding a list to itself iterates over a snapshot and doubles it, and the
  // update bracket fires a single Changed.
  const auto items = from->Items;
  l.BeginUpdate();
  try {
    for (const auto& item : items) l.AddObject(item.Text, item.Object);
  } catch (...) {
    l.EndUpdate();
    throw;
  }
  l.EndUpdate();
}
void SAssign(SL& l, TPersistent* from) { l.Assign(from); }
void SBeginUpdate(SL& l) { l.BeginUpdate(); }
void SClear(SL& l) { l.Clear(); }
void SDelete(SL& l, I32 i) { l.Delete(i); }
void SEndUpdate(SL& l) { l.EndUpdate(); }
// Texts are compared exactly, ignoring CaseSensitive and the objects; a nil list is never equal.
bool SEquals(SL& l, SL* other) {
  if (!other || other->Count() != l.Count()) return false;
  for (I32 i = 0; i < l.Count(); ++i)
    if (l.Items[std::size_t(i)].Text != other->Items[std::size_t(i)].Text) return false;
  return true;
}
void SExchange(SL& l, I32 a, I32 b) { l.Exchange(a, b); }
S SGetText(SL& l) { return l.GetText(); }
I32 SIndexOf(SL& l, S s) { return l.IndexOf(s); }
I32 SIndexOfName(SL& l, S s) { return l.IndexOfName(s); }
I32 SIndexOfObject(SL& l, U32 o) { return l.IndexOfObject(o); }
void SInsert(SL& l, I32 i, S s) { l.Insert(i, std::move(s)); }
void SInsertObject(SL& l, I32 i, S s, U32 o) { l.Insert(i, std::move(s), o); }
void SLoadFromFile(SL& l, S name) {
  auto file = QelOpenFileStream(name, QelFileMode::Read);
  TStream& st = file->Stream();
  // The whole file is read at the size the stream reports.
  std::string bytes(static_cast<std::size_t>(st.GetSize()), '\0');
  st.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  l.LoadFromBytes(bytes);
}
void SLoadFromStream(SL& l, TQelStream* stream) {
  if (!stream) throw EQelNullReferenceError("Stream is nil");
  TStream& st = stream->Stream();
  // Reads from the current position to the end; the buffer is trimmed to what Read returned, and a
  // negative result counts as 0.
  const std::int64_t left = std::max<std::int64_t>(st.GetSize() - st.GetPosition(), 0);
  std::string bytes(static_cast<std::size_t>(left), '\0');
  bytes.resize(static_cast<std::size_t>(std::max(st.Read(bytes.data(), static_cast<std::int32_t>(left)), 0)));
  l.LoadFromBytes(bytes);
}
void SMove(SL& l, I32 a, I32 b) { l.Move(a, b); }
void SSaveToFile(SL& l, S name) {
  // The bytes are built before the file is opened.
  const std::string bytes = l.SaveToBytes();
  auto file = QelOpenFileStream(name, QelFileMode::CreateFile);
  file->Stream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}
void SSaveToStream(SL& l, TQelStream* stream) {
  if (!stream) throw EQelNullReferenceError("Stream is nil");
  const std::string bytes = l.SaveToBytes();
  stream->Stream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}
void SSetText(SL& l, S text) { l.SetText(text); }
// Capacity is only a recorded number with no storage behind it, and it never reports less than
// Count.
I32 SCapacity(SL& l) { return std::max(l.Capacity, l.Count()); }
void SSetCapacity(SL& l, I32 c) {
  if (c < l.Count()) throw EQelStringListError("List capacity out of bounds (" + std::to_string(c) + ")");
  l.Capacity = c;
}
// Always a comma and a double quote, whatever Delimiter and QuoteChar hold.
S SCommaText(SL& l) { return l.GetDelimitedText(u',', u'"'); }
void SSetCommaText(SL& l, S t) { l.SetDelimitedText(t, u',', u'"'); }
I32 SCount(SL& l) { return l.Count(); }
S Char(char16_t c) { return S(1, c); }
S SDelimiter(SL& l) { return Char(l.Delimiter); }
void SSetDelimiter(SL& l, S v) {
  // Only the first character counts; an empty string leaves the delimiter unchanged.
  if (!v.empty()) l.Delimiter = v[0];
}
S SDelimitedText(SL& l) { return l.GetDelimitedText(l.Delimiter, l.QuoteChar); }
void SSetDelimitedText(SL& l, S t) { l.SetDelimitedText(t, l.Delimiter, l.QuoteChar); }
S SNames(SL& l, I32 i) { return l.Name(i); }
U32 SObjects(SL& l, I32 i) {
  l.CheckIndex(i);
  return l.Items[std::size_t(i)].Object;
}
void SSetObjects(SL& l, I32 i, U32 o) {
  l.CheckIndex(i);
  // Object slots change without Changing or Changed.
  l.Items[std::size_t(i)].Object = o;
}
S SQuoteChar(SL& l) { return Char(l.QuoteChar); }
void SSetQuoteChar(SL& l, S v) {
  if (!v.empty()) l.QuoteChar = v[0];
}
S SValues(SL& l, S name) { return l.Value(name); }
void SSetValues(SL& l, S name, S value) { l.SetValue(name, value); }
S SValueFromIndex(SL& l, I32 i) { return l.ValueFromIndex(i); }
void SSetValueFromIndex(SL& l, I32 i, S v) { l.SetValueFromIndex(i, v); }
S SNameValueSeparator(SL& l) { return Char(l.NameValueSeparator); }
void SSetNameValueSeparator(SL& l, S v) {
  if (!v.empty()) l.NameValueSeparator = v[0];
}
S SStrings(SL& l, I32 i) {
  l.CheckIndex(i);
  return l.Items[std::size_t(i)].Text;
}
void SSetStrings(SL& l, I32 i, S s) {
  l.CheckIndex(i);
  // The index is checked before the sorted test, so a bad index wins over the sorted error; the
  // text changes without firing events.
  if (l.Sorted) throw EQelStringListError("Operation not allowed on sorted list");
  l.Items[std::size_t(i)].Text = std::move(s);
}
bool SFind(SL& l, S s, TQelVar<I32> index) {
  I32 at = 0;
  const bool found = l.Find(s, at);
  // Writes the insertion point even when nothing matched.
  index.Set(at);
  return found;
}
void SSort(SL& l) { l.Sort(); }
std::uint8_t SDuplicates(SL& l) { return l.Duplicates; }
void SSetDuplicates(SL& l, std::uint8_t v) { l.Duplicates = v; }
bool SSorted(SL& l) { return l.Sorted; }
void SSetSorted(SL& l, bool v) { l.SetSorted(v); }
bool SCaseSensitive(SL& l) { return l.CaseSensitive; }
void SSetCaseSensitive(SL& l, bool v) { l.SetCaseSensitive(v); }

// The sender reaches the script method as its only argument, an object handle carrying the list's
// own class.
void CallChange(D& d, const TQelNativeMethodPointer& pointer, SL& sender) {
  QelCallScriptMethod(d, pointer, {TQelCallArg::Tagged(TQelCallArg::Object,
                                                        d.HandleOfHostObject(QelHostPointer(&sender), sender.HostClass))});
}
TQelNativeMethodPointer GetOnChange(D& d, U32 self) { return qel_row::Self<SL>(d, self).OnChangePointer; }
TQelNativeMethodPointer GetOnChanging(D& d, U32 self) { return qel_row::Self<SL>(d, self).OnChangingPointer; }
// Keeps the raw pointer for GetOnChange and rebuilds the native handler from it; a pointer without
// Code clears the handler.
void SetOnChange(D& d, U32 self, TQelNativeMethodPointer pointer) {
  SL& l = qel_row::Self<SL>(d, self);
  l.OnChangePointer = pointer;
  l.OnChange = nullptr;
  // The list lives in d's keeping, so d outlives the handler.
  if (pointer.Code) l.OnChange = [data = &d, pointer](SL& s) { CallChange(*data, pointer, s); };
}
void SetOnChanging(D& d, U32 self, TQelNativeMethodPointer pointer) {
  SL& l = qel_row::Self<SL>(d, self);
  l.OnChangingPointer = pointer;
  l.OnChanging = nullptr;
  if (pointer.Code) l.OnChanging = [data = &d, pointer](SL& s) { CallChange(*data, pointer, s); };
}
// Wraps F in a std::function whose signature is deduced, for rows that need the execution data.
template <auto F>
std::unique_ptr<TQelNativeRoutine> Logic() {
  return QelNativeOnData(std::function(F));
}

// Typed lists ----------------------------------------------------------------------
template <class L, class T>
T TGet(L& l, I32 i) { return l.Get(i); }
template <class L, class T>
void TSet(L& l, I32 i, T v) { l.Set(i, v); }
template <class L, class T>
I32 TAdd(L& l, T v) { return l.AddValue(v); }
template <class L, class T>
T TFirst(L& l) { return l.First(); }
template <class L, class T>
T TLast(L& l) { return l.Last(); }
template <class L, class T>
I32 TIndexOf(L& l, T v) { return l.IndexOf(v); }
template <class L, class T>
void TInsert(L& l, I32 i, T v) { l.Insert(i, v); }
template <class L, class T>
I32 TRemove(L& l, T v) { return l.Remove(v); }
template <class L>
void TSort(L& l, bool ascending) { l.Sort(ascending); }
template <class L>
void TClear(L& l) { l.Clear(); }
template <class L>
void TDelete(L& l, I32 i) { l.Delete(i); }

using IL = TQelScriptIntegerList;
using LL = TQelScriptInt64List;
using FL = TQelScriptFloatList;
using I64 = std::int64_t;

// The bracketed number tells overloads apart, as with the three Assign rows, and names with a bar
// serve property getters and setters. GetText is bound both as a method and as the Text property
// reader. The event rows use Logic because they need the execution data.
constexpr TQelMethodRow kMethods[] = {
    QelConstructor<TQelScriptList>(u"TList.Create[0]"),
    QelAdapter<&ListAdd>(u"TList.Add[0]"),
    QelAdapter<&ListClear>(u"TList.Clear[0]"),
    QelAdapter<&ListDelete>(u"TList.Delete[0]"),
    QelClassLevel<&ListError>(u"TList.Error[0]"),
    QelAdapter<&ListExchange>(u"TList.Exchange[0]"),
    QelAdapter<&ListExpand>(u"TList.Expand[0]"),
    QelAdapter<&ListExtract>(u"TList.Extract[0]"),
    QelAdapter<&ListFirst>(u"TList.First[0]"),
    QelAdapter<&ListIndexOf>(u"TList.IndexOf[0]"),
    QelAdapter<&ListInsert>(u"TList.Insert[0]"),
    QelAdapter<&ListLast>(u"TList.Last[0]"),
    QelAdapter<&ListMove>(u"TList.Move[0]"),
    QelAdapter<&ListRemove>(u"TList.Remove[0]"),
    QelAdapter<&ListPack>(u"TList.Pack[0]"),
    QelAdapter<&ListAssign>(u"TList.Assign[0]"),
    QelAdapter<&ListAssign1>(u"TList.Assign[1]"),
    QelAdapter<&ListAssign2>(u"TList.Assign[2]"),
    QelAdapter<&ListCapacity>(u"TList.|GetCapacity[0]"),
    QelAdapter<&ListSetCapacity>(u"TList.|SetCapacity[0]"),
    QelAdapter<&ListCount>(u"TList.|GetCount[0]"),
    QelAdapter<&ListSetCount>(u"TList.|SetCount[0]"),
    QelAdapter<&ListItem>(u"TList.|GetItems[0]"),
    QelAdapter<&ListSetItem>(u"TList.|SetItems[0]"),
    QelConstructor<TL>(u"TThreadList.Create[0]"),
    QelAdapter<&TLAdd>(u"TThreadList.Add[0]"),
    QelAdapter<&TLClear>(u"TThreadList.Clear[0]"),
    QelLogic(u"TThreadList.LockList[0]", &MakeLockList),
    QelAdapter<&TLRemove>(u"TThreadList.Remove[0]"),
    QelAdapter<&TLUnlock>(u"TThreadList.UnlockList[0]"),
    QelAdapter<&TLDuplicates>(u"TThreadList.|GetDuplicates[0]"),
    QelAdapter<&TLSetDuplicates>(u"TThreadList.|SetDuplicates[0]"),
    QelAdapter<&SAdd>(u"TStrings.Add[0]"),
    QelAdapter<&SAddObject>(u"TStrings.AddObject[0]"),
    QelAdapter<&SAppend>(u"TStrings.Append[0]"),
    QelAdapter<&SAddStrings>(u"TStrings.AddStrings[0]"),
    QelAdapter<&SAssign>(u"TStrings.Assign[0]"),
    QelAdapter<&SBeginUpdate>(u"TStrings.BeginUpdate[0]"),
    QelAdapter<&SClear>(u"TStrings.Clear[0]"),
    QelAdapter<&SDelete>(u"TStrings.Delete[0]"),
    QelAdapter<&SEndUpdate>(u"TStrings.EndUpdate[0]"),
    QelAdapter<&SEquals>(u"TStrings.Equals[0]"),
    QelAdapter<&SExchange>(u"TStrings.Exchange[0]"),
    QelAdapter<&SGetText>(u"TStrings.GetText[0]"),
    QelAdapter<&SIndexOf>(u"TStrings.IndexOf[0]"),
    QelAdapter<&SIndexOfName>(u"TStrings.IndexOfName[0]"),
    QelAdapter<&SIndexOfObject>(u"TStrings.IndexOfObject[0]"),
    QelAdapter<&SInsert>(u"TStrings.Insert[0]"),
    QelAdapter<&SInsertObject>(u"TStrings.InsertObject[0]"),
    QelAdapter<&SLoadFromFile>(u"TStrings.LoadFromFile[0]"),
    QelAdapter<&SLoadFromStream>(u"TStrings.LoadFromStream[0]"),
    QelAdapter<&SMove>(u"TStrings.Move[0]"),
    QelAdapter<&SSaveToFile>(u"TStrings.SaveToFile[0]"),
    QelAdapter<&SSaveToStream>(u"TStrings.SaveToStream[0]"),
    QelAdapter<&SSetText>(u"TStrings.SetText[0]"),
    QelAdapter<&SCapacity>(u"TStrings.|GetCapacity[0]"),
    QelAdapter<&SSetCapacity>(u"TStrings.|SetCapacity[0]"),
    QelAdapter<&SCommaText>(u"TStrings.|GetCommaText[0]"),
    QelAdapter<&SSetCommaText>(u"TStrings.|SetCommaText[0]"),
    QelAdapter<&SCount>(u"TStrings.|GetCount[0]"),
    QelAdapter<&SDelimiter>(u"TStrings.|GetDelimiter[0]"),
    QelAdapter<&SSetDelimiter>(u"TStrings.|SetDelimiter[0]"),
    QelAdapter<&SDelimitedText>(u"TStrings.|GetDelimitedText[0]"),
    QelAdapter<&SSetDelimitedText>(u"TStrings.|SetDelimitedText[0]"),
    QelAdapter<&SNames>(u"TStrings.|GetNames[0]"),
    QelAdapter<&SObjects>(u"TStrings.|GetObjects[0]"),
    QelAdapter<&SSetObjects>(u"TStrings.|SetObjects[0]"),
    QelAdapter<&SQuoteChar>(u"TStrings.|GetQuoteChar[0]"),
    QelAdapter<&SSetQuoteChar>(u"TStrings.|SetQuoteChar[0]"),
    QelAdapter<&SValues>(u"TStrings.|GetValues[0]"),
    QelAdapter<&SSetValues>(u"TStrings.|SetValues[0]"),
    QelAdapter<&SValueFromIndex>(u"TStrings.|GetValueFromIndex[0]"),
    QelAdapter<&SSetValueFromIndex>(u"TStrings.|SetValueFromIndex[0]"),
    QelAdapter<&SNameValueSeparator>(u"TStrings.|GetNameValueSeparator[0]"),
    QelAdapter<&SSetNameValueSeparator>(u"TStrings.|SetNameValueSeparator[0]"),
    QelAdapter<&SStrings>(u"TStrings.|GetStrings[0]"),
    QelAdapter<&SSetStrings>(u"TStrings.|SetStrings[0]"),
    QelAdapter<&SGetText>(u"TStrings.|GetText[0]"),
    QelAdapter<&SSetText>(u"TStrings.|SetText[0]"),
    QelConstructor<SL>(u"TStringList.Create[0]"),
    QelAdapter<&SAdd>(u"TStringList.Add[0]"),
    QelAdapter<&SAddObject>(u"TStringList.AddObject[0]"),
    QelAdapter<&SClear>(u"TStringList.Clear[0]"),
    QelAdapter<&SDelete>(u"TStringList.Delete[0]"),
    QelAdapter<&SExchange>(u"TStringList.Exchange[0]"),
    QelAdapter<&SFind>(u"TStringList.Find[0]"),
    QelAdapter<&SIndexOf>(u"TStringList.IndexOf[0]"),
    QelAdapter<&SInsert>(u"TStringList.Insert[0]"),
    QelAdapter<&SInsertObject>(u"TStringList.InsertObject[0]"),
    QelAdapter<&SSort>(u"TStringList.Sort[0]"),
    QelAdapter<&SDuplicates>(u"TStringList.|GetDuplicates[0]"),
    QelAdapter<&SSetDuplicates>(u"TStringList.|SetDuplicates[0]"),
    QelAdapter<&SSorted>(u"TStringList.|GetSorted[0]"),
    QelAdapter<&SSetSorted>(u"TStringList.|SetSorted[0]"),
    QelAdapter<&SCaseSensitive>(u"TStringList.|GetCaseSensitive[0]"),
    QelAdapter<&SSetCaseSensitive>(u"TStringList.|SetCaseSensitive[0]"),
    {u"TStringList.|GetOnChange[0]", TQelRowKind::EventRead, Logic<GetOnChange>},
    {u"TStringList.|SetOnChange[0]", TQelRowKind::EventWrite, Logic<SetOnChange>},
    {u"TStringList.|GetOnChanging[0]", TQelRowKind::EventRead, Logic<GetOnChanging>},
    {u"TStringList.|SetOnChanging[0]", TQelRowKind::EventWrite, Logic<SetOnChanging>},
    QelAdapter<&TGet<IL, I32>>(u"TIntegerList.GetItem[0]"),
    QelAdapter<&TSet<IL, I32>>(u"TIntegerList.SetItem[0]"),
    QelConstructor<IL>(u"TIntegerList.Create[0]"),
    QelAdapter<&TAdd<IL, I32>>(u"TIntegerList.Add[0]"),
    QelAdapter<&TFirst<IL, I32>>(u"TIntegerList.First[0]"),
    QelAdapter<&TLast<IL, I32>>(u"TIntegerList.Last[0]"),
    QelAdapter<&TIndexOf<IL, I32>>(u"TIntegerList.IndexOf[0]"),
    QelAdapter<&TInsert<IL, I32>>(u"TIntegerList.Insert[0]"),
    QelAdapter<&TRemove<IL, I32>>(u"TIntegerList.Remove[0]"),
    QelAdapter<&TSort<IL>>(u"TIntegerList.Sort[0]"),
    QelAdapter<&TGet<LL, I64>>(u"TInt64List.GetItem[0]"),
    QelAdapter<&TSet<LL, I64>>(u"TInt64List.SetItem[0]"),
    QelConstructor<LL>(u"TInt64List.Create[0]"),
    QelAdapter<&TClear<LL>>(u"TInt64List.Clear[0]"),
    QelAdapter<&TDelete<LL>>(u"TInt64List.Delete[0]"),
    QelAdapter<&TAdd<LL, I64>>(u"TInt64List.Add[0]"),
    QelAdapter<&TFirst<LL, I64>>(u"TInt64List.First[0]"),
    QelAdapter<&TLast<LL, I64>>(u"TInt64List.Last[0]"),
    QelAdapter<&TIndexOf<LL, I64>>(u"TInt64List.IndexOf[0]"),
    QelAdapter<&TInsert<LL, I64>>(u"TInt64List.Insert[0]"),
    QelAdapter<&TRemove<LL, I64>>(u"TInt64List.Remove[0]"),
    QelAdapter<&TSort<LL>>(u"TInt64List.Sort[0]"),
    QelAdapter<&TGet<FL, double>>(u"TFloatList.GetItem[0]"),
    QelAdapter<&TSet<FL, double>>(u"TFloatList.SetItem[0]"),
    QelConstructor<FL>(u"TFloatList.Create[0]"),
    QelAdapter<&TClear<FL>>(u"TFloatList.Clear[0]"),
    QelAdapter<&TDelete<FL>>(u"TFloatList.Delete[0]"),
    QelAdapter<&TAdd<FL, double>>(u"TFloatList.Add[0]"),
    QelAdapter<&TFirst<FL, double>>(u"TFloatList.First[0]"),
    QelAdapter<&TLast<FL, double>>(u"TFloatList.Last[0]"),
    QelAdapter<&TIndexOf<FL, double>>(u"TFloatList.IndexOf[0]"),
    QelAdapter<&TInsert<FL, double>>(u"TFloatList.Insert[0]"),
    QelAdapter<&TRemove<FL, double>>(u"TFloatList.Remove[0]"),
    QelAdapter<&TSort<FL>>(u"TFloatList.Sort[0]"),
};

constexpr TQelClassRow kClasses[] = {
    {&QelCollectionClasses::List, u"TList"},
    {&QelCollectionClasses::ThreadList, u"TThreadList"},
    {&QelCollectionClasses::Strings, u"TStrings"},
    {&QelCollectionClasses::StringList, u"TStringList"},
    {&QelCollectionClasses::IntegerList, u"TIntegerList"},
    {&QelCollectionClasses::Int64List, u"TInt64List"},
    {&QelCollectionClasses::FloatList, u"TFloatList"},
};
// The exception classes are bound apart from kClasses, through RegisterExceptions.
constexpr TQelClassRow kExceptions[] = {
    {&QelCollectionClasses::ListError, u"EListError"},
    {&QelCollectionClasses::StringListError, u"EStringListError"},
};

}  // namespace

const TQelModuleTable Table{kModule, kMethods, kClasses, kExceptions};

std::u16string_view GetScriptSource() { return QelLibSources::Collections; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }
void RegisterExceptions(TQelRunAccess& access) { QelBindExceptionTable(access, Table); }

void RegisterScriptUnit() {
  // The only unit here that binds classes and exceptions; the units below share its module name at
  // orders 1, 10 and 20, with no-op method binders and no class or exception binders.
  QelRegisterUnit({kModule, 0, GetScriptSource(), BindMethods, RegisterExceptions, BindClasses});
}

// Lets host code install an OnChange handler with the same rules as the script setter.
void SetOnChangeEvent(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  SetOnChange(d, self, pointer);
}

// Replaces the whole content inside one update bracket, so OnChange fires once at the end; the
// catch keeps the bracket balanced when an Add throws.
void FillStrings(TQelExecutionData& d, std::uint32_t strings, const std::vector<std::u16string>& texts) {
  SL& l = qel_row::Self<SL>(d, strings);
  l.BeginUpdate();
  try {
    l.Clear();
    for (const std::u16string& t : texts) l.Add(t);
  } catch (...) {
    l.EndUpdate();
    throw;
  }
  l.EndUpdate();
}

}  // namespace uQelIncCollections

namespace uQelIncCollectionsOrdered {
void RegisterScriptUnit() {
  QelRegisterUnit({u"System.Collections", 1, QelLibSources::OrderedCollections,
                   [](TQelRunAccess&) {}, nullptr, nullptr});
}
}  // namespace uQelIncCollectionsOrdered
namespace uQelIncCollectionUtils {
void RegisterScriptUnit() {
  QelRegisterUnit({u"System.Collections", 10, QelLibSources::CollectionUtils,
                   [](TQelRunAccess&) {}, nullptr, nullptr});
}
}  // namespace uQelIncCollectionUtils
namespace uQelIncDictionary {
void RegisterScriptUnit() {
  QelRegisterUnit({u"System.Collections", 20, QelLibSources::Dictionary, [](TQelRunAccess&) {}, nullptr, nullptr});
}
}  // namespace uQelIncDictionary

}  // namespace vesk
