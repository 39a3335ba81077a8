#pragma once
// uQelIncCollections: the lists of "System.Collections". Lists hold 32-bit
// script words (addresses and handles; a list keeps no object alive); the
// typed lists hold their values inline. Index errors raise EListError.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/qel/QelMonitor.h"
#include "Engine/scriptlib/QelSystemUnit.h"
#include "Engine/qel/QelTryBlock.h"

namespace vesk {

class TQelStream;

namespace QelCollectionClasses {
extern const TQelNativeClass List;
extern const TQelNativeClass ThreadList;
extern const TQelNativeClass Strings;
extern const TQelNativeClass StringList;
extern const TQelNativeClass IntegerList;
extern const TQelNativeClass Int64List;
extern const TQelNativeClass FloatList;
extern const TQelNativeClass ListError;
extern const TQelNativeClass StringListError;
}  // namespace QelCollectionClasses

class EQelListError : public EQelHostError {
 public:
  explicit EQelListError(const std::string& message) : EQelHostError(QelCollectionClasses::ListError, message) {}
};
class EQelStringListError : public EQelHostError {
 public:
  explicit EQelStringListError(const std::string& message)
      : EQelHostError(QelCollectionClasses::StringListError, message) {}
};

// What TList's keys reach on every list: counts and slots as script words.
class TQelScriptListBase : public TQelHostObject {
 public:
  virtual ~TQelScriptListBase();
  virtual std::int32_t Count() const = 0;
  virtual void SetCount(std::int32_t count) = 0;
  virtual std::int32_t Capacity() const = 0;
  virtual void SetCapacity(std::int32_t capacity) = 0;
  virtual std::uint32_t Word(std::int32_t index) const = 0;
  virtual void SetWord(std::int32_t index, std::uint32_t word) = 0;
  virtual void InsertWord(std::int32_t index, std::uint32_t word) = 0;
  virtual void Delete(std::int32_t index) = 0;
  virtual void Exchange(std::int32_t a, std::int32_t b) = 0;
  virtual void Move(std::int32_t from, std::int32_t to) = 0;
  virtual void Clear() = 0;
  // Removes the slots holding 0.
  virtual void Pack() = 0;
  void CheckIndex(std::int64_t index) const;
  std::int32_t Add(std::uint32_t word) {
    InsertWord(Count(), word);
    return Count() - 1;
  }
  std::int32_t IndexOfWord(std::uint32_t word) const;
};

template <class T>
class TQelScriptValueList : public TQelScriptListBase {
 public:
  explicit TQelScriptValueList(const TQelNativeClass& hostClass) { HostClass = &hostClass; }
  std::int32_t Count() const override { return static_cast<std::int32_t>(Items.size()); }
  void SetCount(std::int32_t count) override;
  std::int32_t Capacity() const override { return capacity_; }
  void SetCapacity(std::int32_t capacity) override;
  std::uint32_t Word(std::int32_t index) const override;
  void SetWord(std::int32_t index, std::uint32_t word) override;
  void InsertWord(std::int32_t index, std::uint32_t word) override { Insert(index, static_cast<T>(static_cast<std::int32_t>(word))); }
  void Delete(std::int32_t index) override;
  void Exchange(std::int32_t a, std::int32_t b) override;
  void Move(std::int32_t from, std::int32_t to) override;
  void Clear() override {
    Items.clear();
    capacity_ = 0;
  }
  void Pack() override;

  T Get(std::int32_t index) const {
    CheckIndex(index);
    return Items[static_cast<std::size_t>(index)];
  }
  void Set(std::int32_t index, T value) {
    CheckIndex(index);
    Items[static_cast<std::size_t>(index)] = value;
  }
  void Insert(std::int32_t index, T value);
  std::int32_t AddValue(T value) {
    Insert(Count(), value);
    return Count() - 1;
  }
  T First() const { return Get(0); }
  T Last() const { return Get(Count() - 1 < 0 ? 0 : Count() - 1); }

  std::vector<T> Items;

 private:
  std::int32_t capacity_ = 0;
};

// TList: script words.
class TQelScriptList : public TQelScriptValueList<std::uint32_t> {
 public:
  TQelScriptList() : TQelScriptValueList(QelCollectionClasses::List) {}
};

// The typed lists: TIntegerList finds the first occurrence, TInt64List and
// TFloatList the last (a not-a-number equals only a not-a-number). Sort with
// Ascending true gives descending order (the flag's meaning as compiled
// programs know it); floats sort with not-a-number last.
class TQelScriptIntegerList : public TQelScriptValueList<std::int32_t> {
 public:
  TQelScriptIntegerList() : TQelScriptValueList(QelCollectionClasses::IntegerList) {}
  std::int32_t IndexOf(std::int32_t v) const;
  std::int32_t Remove(std::int32_t v);
  void Sort(bool ascending);
};
class TQelScriptInt64List : public TQelScriptValueList<std::int64_t> {
 public:
  TQelScriptInt64List() : TQelScriptValueList(QelCollectionClasses::Int64List) {}
  std::int32_t IndexOf(std::int64_t v) const;
  std::int32_t Remove(std::int64_t v);
  void Sort(bool ascending);
};
class TQelScriptFloatList : public TQelScriptValueList<double> {
 public:
  TQelScriptFloatList() : TQelScriptValueList(QelCollectionClasses::FloatList) {}
  std::int32_t IndexOf(double v) const;
  std::int32_t Remove(double v);
  void Sort(bool ascending);
};

// A list behind a lock that waits with the script thread's stop token.
class TQelScriptThreadList : public TQelHostObject {
 public:
  TQelScriptThreadList() { HostClass = &QelCollectionClasses::ThreadList; }
  ~TQelScriptThreadList();
  TQelScriptList& LockList() {
    lock_.Enter();
    return List;
  }
  void UnlockList() { lock_.Exit(); }
  // Duplicates: 0 dupIgnore (the default), 1 dupAccept, 2 dupError.
  void Add(std::uint32_t word);
  void Remove(std::uint32_t word);
  void Clear();

  std::uint8_t Duplicates = 0;
  TQelScriptList List;

 private:
  TQelMonitor lock_;
};

struct TQelStringItem {
  std::u16string Text;
  std::uint32_t Object = 0;
};

class TQelScriptStringList : public TPersistent {
 public:
  TQelScriptStringList();
  ~TQelScriptStringList() override;
  void Assign(TPersistent* source) override;

  std::int32_t Count() const { return static_cast<std::int32_t>(Items.size()); }
  void CheckIndex(std::int64_t index) const;
  std::int32_t Add(std::u16string s) { return AddObject(std::move(s), 0); }
  std::int32_t AddObject(std::u16string s, std::uint32_t object);
  void Insert(std::int32_t index, std::u16string s, std::uint32_t object = 0);
  void Delete(std::int32_t index);
  void Clear();
  void Exchange(std::int32_t a, std::int32_t b);
  void Move(std::int32_t from, std::int32_t to);
  std::int32_t IndexOf(std::u16string_view s) const;
  std::int32_t IndexOfName(std::u16string_view name) const;
  std::int32_t IndexOfObject(std::uint32_t object) const;
  // Sorted lists: the index where s is or would go; true when found.
  bool Find(std::u16string_view s, std::int32_t& index) const;
  void Sort();
  std::int32_t Compare(std::u16string_view a, std::u16string_view b) const;

  std::u16string GetText() const;
  void SetText(std::u16string_view text);
  std::u16string GetDelimitedText(char16_t delimiter, char16_t quote) const;
  void SetDelimitedText(std::u16string_view text, char16_t delimiter, char16_t quote);
  std::u16string Name(std::int32_t index) const;
  std::u16string ValueFromIndex(std::int32_t index) const;
  void SetValueFromIndex(std::int32_t index, std::u16string_view value);
  std::u16string Value(std::u16string_view name) const;
  void SetValue(std::u16string_view name, std::u16string_view value);
  void SetSorted(bool sorted);
  void SetCaseSensitive(bool caseSensitive);
  void BeginUpdate() { ++UpdateCount; }
  void EndUpdate();
  // Bytes as the file encodings are read: a byte-order mark (UTF-8, UTF-16)
  // decides, else Windows-1252.
  void LoadFromBytes(const std::string& bytes);
  // Windows-1252 when every character has a form there, else UTF-8 with a mark.
  std::string SaveToBytes() const;

  std::vector<TQelStringItem> Items;
  std::uint8_t Duplicates = 0;
  bool Sorted = false;
  bool CaseSensitive = false;
  char16_t Delimiter = u',';
  char16_t QuoteChar = u'"';
  char16_t NameValueSeparator = u'=';
  std::int32_t UpdateCount = 0;
  std::int32_t Capacity = 0;
  TQelNativeMethodPointer OnChangePointer, OnChangingPointer;
  std::function<void(TQelScriptStringList&)> OnChange, OnChanging;

 private:
  void Changing();
  void Changed();
};

template <>
struct TQelHostType<TQelScriptListBase> {
  static const TQelNativeClass& Class() { return QelCollectionClasses::List; }
};
template <>
struct TQelHostType<TQelScriptIntegerList> {
  static const TQelNativeClass& Class() { return QelCollectionClasses::IntegerList; }
};
template <>
struct TQelHostType<TQelScriptInt64List> {
  static const TQelNativeClass& Class() { return QelCollectionClasses::Int64List; }
};
template <>
struct TQelHostType<TQelScriptFloatList> {
  static const TQelNativeClass& Class() { return QelCollectionClasses::FloatList; }
};
template <>
struct TQelHostType<TQelScriptThreadList> {
  static const TQelNativeClass& Class() { return QelCollectionClasses::ThreadList; }
};
// The one string list there is: the TStrings keys reach it too.
template <>
struct TQelHostType<TQelScriptStringList> {
  static const TQelNativeClass& Class() { return QelCollectionClasses::StringList; }
};
template <>
struct TQelHostType<TQelScriptList> {
  static const TQelNativeClass& Class() { return QelCollectionClasses::List; }
};

namespace uQelIncCollections {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
void RegisterExceptions(TQelRunAccess& access);
extern const TQelModuleTable Table;
// A string list the script holds, filled with texts (the regular
// expressions' Split); EListError... for another object.
void FillStrings(TQelExecutionData& d, std::uint32_t strings, const std::vector<std::u16string>& texts);
// What the OnChange key sets: the script method called with the list as Sender.
void SetOnChangeEvent(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer);
}  // namespace uQelIncCollections

// The interface-text-only parts of the module (orders 1, 10 and 20).
namespace uQelIncCollectionsOrdered {
void RegisterScriptUnit();
}
namespace uQelIncCollectionUtils {
void RegisterScriptUnit();
}
namespace uQelIncDictionary {
void RegisterScriptUnit();
}

}  // namespace vesk
