/*
 * Serializes script-component prefabs and the containers around them, and loads named prefab
 * objects from XML files on demand. A prefab is a script class name plus a property list, stored
 * as a version-1 record: the name in the code page, then the properties. A prefab list stores a
 * version, a count and that many prefab records. A prefab object stores a version, its name and
 * its prefab list, and its XML file holds the Base64 of that record as the text of a
 * ComponentPrefab root. The process-wide library caches prefab objects, maps a relative name to a
 * file below its base URL and loads it on the first GetItemByName; prefab object lists are filled
 * by asking that library by name.
 */
#include "Engine/component/VEComponentPrefab.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelExecution.h"
#include "Engine/component/VEScript.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"
#include "platform/codepage.h"

namespace vesk {

TVEComponentPrefab::~TVEComponentPrefab() { QelForgetHostObject(this); }
TVEComponentPrefabList::~TVEComponentPrefabList() { QelForgetHostObject(this); }
TVEComponentPrefabObject::~TVEComponentPrefabObject() { QelForgetHostObject(this); }

namespace {

using H = TVEStreamHelper;
// Category under which the library logs its Warnings.
constexpr std::string_view kLibCategory = "TVEComponentPrefabObjectLib";
// Prefab files are a few kilobytes; a larger one is not read.
constexpr std::int64_t kMaxFileSize = std::int64_t{16} << 20;

// Names are UTF-8 in memory and Windows-1252 in records; a character outside
// the code page is written as "?".
void WriteAnsiName(TStream& s, std::string_view utf8) {
  // Fast path: the whole name converts at once. Otherwise each UTF-8 sequence is converted on its
  // own, so one unmappable character costs only itself.
  if (auto ansi = platform::Utf8ToAnsi(utf8)) return H::WriteAnsiString(s, *ansi);
  std::string out;
  // The lead byte sets the sequence length: 0xF0 and up gives 4, 0xE0 gives 3, 0xC0 gives 2, and
  // anything else gives 1, including a stray continuation byte. Example: "a✓" is 'a' (n=1), then
  // E2 9C 93 (n=3); the check mark has no Windows-1252 form, so "a?" is written.
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = 1;
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    // string_view::substr clamps n at the end, so a sequence cut short is passed on as the bytes
    // that remain.
    const auto one = platform::Utf8ToAnsi(utf8.substr(i, n));
    out += one ? *one : std::string("?");
    i += n;
  }
  H::WriteAnsiString(s, out);
}

// Inverse of WriteAnsiName: code-page bytes converted back to UTF-8. A character stored as "?"
// comes back as "?".
std::string ReadAnsiName(TStream& s) {
  std::string bytes;
  H::ReadAnsiString(s, bytes);
  return platform::AnsiToUtf8(bytes);
}

std::u16string Utf16(std::string_view s) { return DecodeUTF8(s); }

// Text forms: the record in Base64.
template <class T>
std::string RecordText(const T& item) {
  // The text is exactly the stream record, so LoadRecordText reads it back with the same
  // LoadFromStream.
  TMemoryStream s;
  item.SaveToStream(s);
  return Base64::Encode(s.Bytes());
}

template <class T>
void LoadRecordText(T& item, std::string_view text) {
  // The decoded bytes go to LoadFromStream unchecked. The list's FromString differs: it returns
  // early on empty input.
  TMemoryStream s(Base64::Decode(text));
  item.LoadFromStream(s);
}

}  // namespace

// Prefabs and list lookups all hash through this function, so stored and searched hashes agree.
std::uint32_t ScriptClassHashOf(std::string_view name) { return MakeNameHash(Utf16(name), true); }

// TVEComponentPrefab ------------------------------------------------------------

void TVEComponentPrefab::Assign(const TVEComponentPrefab& source) {
  if (&source == this) return;
  FProperties.Assign(source.FProperties, true);
  // Goes through SetScriptClass, so the name and its hash stay paired.
  SetScriptClass(source.FScriptClass);
}

std::unique_ptr<TVEComponentPrefab> TVEComponentPrefab::Duplicate() const {
  // The list's Assign copies each of its items through here.
  auto result = std::make_unique<TVEComponentPrefab>();
  result->Assign(*this);
  return result;
}

void TVEComponentPrefab::LoadFromStream(TStream& stream) {
  // Only version 1 is read; any other goes to RaiseVersionError before the class or properties are
  // touched.
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
  // Record order is version, script class name, properties; SaveToStream writes the same order.
  SetScriptClass(ReadAnsiName(stream));
  FProperties.LoadFromStream(stream);
}

void TVEComponentPrefab::SaveToStream(TStream& stream) const {
  H::WriteVersion(stream, 1);
  WriteAnsiName(stream, FScriptClass);
  FProperties.SaveToStream(stream);
}

std::string TVEComponentPrefab::ToString() const { return RecordText(*this); }

void TVEComponentPrefab::FromString(std::string_view text) { LoadRecordText(*this, text); }

// In this file, the hash is set only here, so every stored hash matches its name. IsScriptClass
// relies on that to reject by hash first.
void TVEComponentPrefab::SetScriptClass(std::string_view value) {
  FScriptClass = value;
  FScriptClassHash = ScriptClassHashOf(value);
}

// The unit part is discarded; the class part is converted back from UTF-16 to UTF-8.
std::string TVEComponentPrefab::ScriptClassName() const {
  std::u16string unit, cls;
  if (!TVEScript::SplitClassName(Utf16(FScriptClass), unit, cls)) return FScriptClass;
  return EncodeUTF8(cls);
}

bool TVEComponentPrefab::IsScriptClass(std::string_view name, std::uint32_t hash) const {
  // Equal hashes alone do not decide; the string comparison settles collisions.
  return FScriptClassHash == hash && StringEquals(FScriptClass, name, false);
}

// TVEComponentPrefabList --------------------------------------------------------

bool TVEComponentPrefabList::ItemFilter(const TVEComponentPrefab&) const { return true; }

// Virtual, so a derived list can make its own prefab type while LoadFromStream reads items.
std::unique_ptr<TVEComponentPrefab> TVEComponentPrefabList::CreatePrefabInstance() const {
  return std::make_unique<TVEComponentPrefab>();
}

void TVEComponentPrefabList::Assign(const TVEComponentPrefabList& source) {
  if (&source == this) return;
  // Copies go in through AddNoCheck, so script classes repeated in the source are kept as they
  // are.
  Clear();
  for (const auto& item : source.FItems) AddNoCheck(item->Duplicate());
}

std::unique_ptr<TVEComponentPrefabList> TVEComponentPrefabList::Duplicate() const {
  auto result = std::make_unique<TVEComponentPrefabList>();
  result->Assign(*this);
  return result;
}

void TVEComponentPrefabList::LoadFromStream(TStream& stream) {
  Clear();
  // The version is read after Clear, so a bad version leaves the list empty rather than unchanged.
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
  const std::int32_t count = H::ReadInteger(stream);
  // No reservation: a count that lies runs into the end of the stream.
  for (std::int32_t i = 0; i < count; ++i) {
    // Items are added unchecked, so a record that repeats a script class loads every copy.
    std::unique_ptr<TVEComponentPrefab> item = CreatePrefabInstance();
    item->LoadFromStream(stream);
    AddNoCheck(std::move(item));
  }
}

void TVEComponentPrefabList::SaveToStream(TStream& stream) const {
  H::WriteVersion(stream, 1);
  // Items are saved in list order after the count, and LoadFromStream rebuilds that same order.
  H::WriteInteger(stream, Count());
  for (const auto& item : FItems) item->SaveToStream(stream);
}

std::string TVEComponentPrefabList::ToString() const { return RecordText(*this); }

void TVEComponentPrefabList::FromString(std::string_view text) {
  std::string bytes = Base64::Decode(text);
  // Only an empty decode is skipped. ToString of an empty list is never empty, since it still
  // holds a version and a count.
  if (bytes.empty()) return;
  TMemoryStream s(std::move(bytes));
  LoadFromStream(s);
}

void TVEComponentPrefabList::Clear() {
  // Items are freed last to first; an item's destructor may look at the list.
  while (!FItems.empty()) Extract(Count() - 1);
}

bool TVEComponentPrefabList::Add(std::unique_ptr<TVEComponentPrefab>&& prefab) {
  // The duplicate check uses IndexOf, which ignores ItemFilter. On refusal the pointer is not
  // moved from, so the caller still owns the prefab.
  if (!prefab || IndexOf(prefab->ScriptClass()) >= 0) return false;
  AddNoCheck(std::move(prefab));
  return true;
}

TVEComponentPrefab& TVEComponentPrefabList::AddNoCheck(std::unique_ptr<TVEComponentPrefab> prefab) {
  // The owner is set before the item is stored; NoteReferencesMoved is called on every add and
  // every removal.
  prefab->FOwnerList = this;
  TVEProperty::NoteReferencesMoved();  // its properties join the list
  FItems.push_back(std::move(prefab));
  // The reference stays valid while the item is in the list: the vector holds pointers, so growing
  // it does not move the prefab.
  return *FItems.back();
}

// An index out of range gives nullptr and leaves the list untouched; otherwise the caller takes
// ownership.
std::unique_ptr<TVEComponentPrefab> TVEComponentPrefabList::Extract(std::int32_t index) {
  if (index < 0 || index >= Count()) return nullptr;
  auto item = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  TVEProperty::NoteReferencesMoved();  // its properties leave the list
  return item;
}

// The extracted item is destroyed when the returned pointer is discarded here.
void TVEComponentPrefabList::Delete(std::int32_t index) { Extract(index); }

// An item not in the list gives -1, which Delete ignores.
void TVEComponentPrefabList::Remove(const TVEComponentPrefab* item) { Delete(IndexOf(item)); }

std::int32_t TVEComponentPrefabList::IndexOf(const TVEComponentPrefab* item) const {
  // Searches from the end and compares by address.
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].get() == item) return i;
  return -1;
}

std::int32_t TVEComponentPrefabList::IndexOf(std::string_view scriptClass) const {
  // The hash is computed once for the whole scan.
  const std::uint32_t hash = ScriptClassHashOf(scriptClass);
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)]->IsScriptClass(scriptClass, hash)) return i;
  return -1;
}

TVEComponentPrefab* TVEComponentPrefabList::Prefab(std::string_view scriptClass) const {
  const std::uint32_t hash = ScriptClassHashOf(scriptClass);
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    TVEComponentPrefab& item = *FItems[static_cast<std::size_t>(i)];
    // Checks run in this order: hash, then ItemFilter, then the string. The last matching item is
    // returned.
    if (item.FScriptClassHash == hash && ItemFilter(item) && item.IsScriptClass(scriptClass, hash)) return &item;
  }
  return nullptr;
}

std::vector<TVEComponentPrefab*> TVEComponentPrefabList::AllItemsOfScriptClass(std::string_view scriptClass) const {
  const std::uint32_t hash = ScriptClassHashOf(scriptClass);
  std::vector<TVEComponentPrefab*> result;
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    TVEComponentPrefab& item = *FItems[static_cast<std::size_t>(i)];
    // Same test as Prefab, but every match is collected, last first.
    if (item.FScriptClassHash == hash && ItemFilter(item) && item.IsScriptClass(scriptClass, hash))
      result.push_back(&item);
  }
  return result;
}

TVEComponentPrefab* TVEComponentPrefabList::Items(std::int32_t index) const {
  return index < 0 || index >= Count() ? nullptr : FItems[static_cast<std::size_t>(index)].get();
}

// TVEComponentPrefabObject ------------------------------------------------------

void TVEComponentPrefabObject::LoadFromStream(TStream& stream) {
  // Record: version 1, the name in the code page, then the prefab list record.
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
  Name = ReadAnsiName(stream);
  FPrefab.LoadFromStream(stream);
}

void TVEComponentPrefabObject::SaveToStream(TStream& stream) const {
  H::WriteVersion(stream, 1);
  WriteAnsiName(stream, Name);
  FPrefab.SaveToStream(stream);
}

std::string TVEComponentPrefabObject::ToString() const { return RecordText(*this); }

void TVEComponentPrefabObject::FromString(std::string_view text) { LoadRecordText(*this, text); }

// The element text is the Base64 of the record. Trimming lets indented XML decode.
void TVEComponentPrefabObject::LoadFromXML(const TVEXMLElement& element) { FromString(Trimmed(element.text().get())); }

// Sets the record text as the element's content.
void TVEComponentPrefabObject::SaveToXML(TVEXMLElement element) const { element.text().set(ToString().c_str()); }

bool TVEComponentPrefabObject::LoadFromXMLFile(const TVEURL& url) {
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, false, false);
  if (!stream) return false;
  // Only the bytes from the current position to the end are read.
  const std::int64_t size = stream->GetSize() - stream->GetPosition();
  // Example: a 20 MiB file gives size 20,971,520, above the 16,777,216 limit, so false is returned
  // before any read. The limit also keeps size inside int32 for the Read cast below.
  if (size < 0 || size > kMaxFileSize) return false;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // A short read fails the load. A zero-length file skips Read and goes to the parser, which finds
  // no root element.
  if (size > 0 && stream->Read(bytes.data(), static_cast<std::int32_t>(size)) != size) return false;
  return LoadFromXMLBytes(bytes);
}

bool TVEComponentPrefabObject::LoadFromXMLBytes(std::string_view bytes) {
  pugi::xml_document doc;
  // encoding_auto detects the encoding from a byte order mark or the XML declaration.
  if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto)) return false;
  const pugi::xml_node root = doc.document_element();
  // Any other root name rejects the file; only the root's own text is read.
  if (std::string_view(root.name()) != "ComponentPrefab") return false;
  // The record read can throw; the library's callers wrap this in a try block.
  LoadFromXML(root);
  return true;
}

bool TVEComponentPrefabObject::SaveToXMLFile(const TVEURL& url) const {
  pugi::xml_document doc;
  // One root named ComponentPrefab holding the Base64 record: the form LoadFromXMLBytes accepts.
  SaveToXML(doc.append_child("ComponentPrefab"));
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  // The file is opened only after the text is built; if the open fails, nothing is written and
  // false is returned.
  std::unique_ptr<TStream> stream = TVEFileManager::OpenWrite(url);
  if (!stream) return false;
  const std::string text = out.str();
  stream->WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  return true;
}

// TVEComponentPrefabObjectList --------------------------------------------------

bool TVEComponentPrefabObjectList::Add(TVEComponentPrefabObject* item) {
  // A duplicate pointer is refused, but two entries with the same Name are allowed.
  if (!item || IndexOf(item) >= 0) return false;
  FItems.push_back(item);
  return true;
}

void TVEComponentPrefabObjectList::Assign(const TVEComponentPrefabObjectList& source) {
  // Sharing would leave one pointer in two lists, and an owning list deletes its entries.
  if (&source == this || FOwns || source.FOwns) return;
  Clear();
  for (TVEComponentPrefabObject* item : source.FItems) Add(item);
}

TVEComponentPrefabObjectList::~TVEComponentPrefabObjectList() {
  // Clear runs here so an owning list deletes its entries.
  QelForgetHostObject(this);
  Clear();
}

// Removes from the end, each entry through Delete, so ownership is honored per entry.
void TVEComponentPrefabObjectList::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

void TVEComponentPrefabObjectList::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) return;
  TVEComponentPrefabObject* item = FItems[static_cast<std::size_t>(index)];
  FItems.erase(FItems.begin() + index);
  // The pointer is erased from the vector before it is deleted.
  if (FOwns) delete item;
}

void TVEComponentPrefabObjectList::Remove(const TVEComponentPrefabObject* item) { Delete(IndexOf(item)); }
// Finds the last entry whose Name matches exactly.
void TVEComponentPrefabObjectList::Remove(std::string_view name) { Delete(IndexOf(name)); }

std::int32_t TVEComponentPrefabObjectList::IndexOf(const TVEComponentPrefabObject* item) const {
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)] == item) return i;
  return -1;
}

std::int32_t TVEComponentPrefabObjectList::IndexOf(std::string_view name) const {
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)]->Name == name) return i;
  return -1;
}

TVEComponentPrefabObject* TVEComponentPrefabObjectList::ItemByName(std::string_view name) const {
  // A missing name gives -1, which Items turns into nullptr.
  return Items(IndexOf(name));
}

TVEComponentPrefabObject* TVEComponentPrefabObjectList::Items(std::int32_t index) const {
  return index < 0 || index >= Count() ? nullptr : FItems[static_cast<std::size_t>(index)];
}

void TVEComponentPrefabObjectList::FromString(std::string_view text) {
  Clear();
  std::string lines(text);
  // '|' becomes a line break, so "a|b", "a\nb" and "a\r\nb" all give the names a and b.
  std::replace(lines.begin(), lines.end(), '|', '\n');
  std::size_t start = 0;
  // Using <= lets the text after the last break be read as a line, even when it is empty.
  while (start <= lines.size()) {
    std::size_t end = lines.find_first_of("\r\n", start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    // "\r\n" is one break.
    start = end + ((end + 1 < lines.size() && lines[end] == '\r' && lines[end + 1] == '\n') ? 2 : 1);
    // Whitespace-only lines are skipped; the name passed on is the untrimmed line.
    if (Trimmed(line).empty()) continue;
    // The library keeps ownership of what it returns. A name it cannot supply is logged, and the
    // remaining lines are still read.
    TVEComponentPrefabObject* item = TVEComponentPrefabObjectLib::Instance().GetItemByName(line);
    if (item)
      Add(item);
    else
      VEEventLog().Error("ComponentPrefab", "Failed to add prefab \"" + line + "\" to object");
  }
}

// TVEComponentPrefabObjectLib ---------------------------------------------------

TVEComponentPrefabObjectLib& TVEComponentPrefabObjectLib::Instance() {
  // Made once, thread-safely, on first use; kept to the end of the process.
  static auto* library = new TVEComponentPrefabObjectLib;
  return *library;
}

// The base URL starts at the default URL until SetBaseURL changes it.
TVEComponentPrefabObjectLib::TVEComponentPrefabObjectLib() : FBaseURL(TVEURLHelper::DefaultURL()) {}

void TVEComponentPrefabObjectLib::Add(std::unique_ptr<TVEComponentPrefabObject> item) {
  // Names are not checked for duplicates; IndexOf then finds the one added last.
  if (item) FItems.push_back(std::move(item));
}

bool TVEComponentPrefabObjectLib::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) return false;
  // Erasing destroys the object, so pointers to it that GetItemByName returned no longer refer to
  // a live object.
  FItems.erase(FItems.begin() + index);
  return true;
}

// Example: "doors\\main.xml" is first looked up as written; if absent, "doors/main.xml" is tried.
std::int32_t TVEComponentPrefabObjectLib::IndexOf(std::string_view name) const {
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)]->Name == name) return i;
  // A name without backslashes was already tried as written.
  if (name.find('\\') == std::string_view::npos) return -1;
  std::string slashed(name);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)]->Name == slashed) return i;
  return -1;
}

std::int32_t TVEComponentPrefabObjectLib::IndexOf(const TVEComponentPrefabObject* item) const {
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].get() == item) return i;
  return -1;
}

bool TVEComponentPrefabObjectLib::HasAny(const std::vector<std::string>& names) const {
  // Only held names count; no file is loaded here.
  return std::any_of(names.begin(), names.end(), [this](const std::string& n) { return IndexOf(n) >= 0; });
}

TVEComponentPrefabObject* TVEComponentPrefabObjectLib::ItemByIndex(std::int32_t index) const {
  return index < 0 || index >= Count() ? nullptr : FItems[static_cast<std::size_t>(index)].get();
}

// Checks run in this order: empty, a leading '/' or '~', any ':', then any ".." segment. The first
// that applies becomes the Warning text.
bool TVEComponentPrefabObjectLib::FileOf(std::string_view name, TVEURL& url) const {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  const char* why = nullptr;
  if (Trimmed(path).empty())
    why = "an empty name";
  else if (path.front() == '/' || path.front() == '~')
    why = "an absolute path";
  else if (path.find(':') != std::string::npos)
    why = "a drive or scheme";
  else {
    std::size_t start = 0;
    while (start <= path.size() && !why) {
      // Splits on '/', with end clamped so the last segment ends at the string end. Example:
      // "a/../b" gives a, .., b and is refused at the second segment.
      const std::size_t end = std::min(path.find('/', start), path.size());
      if (std::string_view(path).substr(start, end - start) == "..") why = "a name that leaves the prefab root";
      start = end + 1;
    }
  }
  if (why) {
    // An empty name is refused without a Warning; a whitespace-only name gets one.
    if (!name.empty())
      VEEventLog().Warning(kLibCategory,
                           "Component Prefab not opened: \"" + std::string(name) + "\" is " + why);
    return false;
  }
  // Backslashes are already '/', so the relative path passed on uses '/' only.
  url = TVEURLHelper::ResolveRelative(FBaseURL, path);
  return true;
}

TVEComponentPrefabObject* TVEComponentPrefabObjectLib::GetItemByName(std::string_view name) {
  // Cache first: a held name returns without touching the file.
  const std::int32_t index = IndexOf(name);
  if (index >= 0) return ItemByIndex(index);
  TVEURL url;
  if (!FileOf(name, url)) return nullptr;
  auto item = std::make_unique<TVEComponentPrefabObject>();
  bool loaded = false;
  try {
    loaded = item->LoadFromXMLFile(url);
  } catch (const std::exception&) {
    loaded = false;  // a damaged record counts as a file that does not load
  }
  // Only a successful load is cached, so a name that failed is tried again on the next request.
  if (loaded) {
    // The object keeps the Name read from its record; the requested name is not stored.
    FItems.push_back(std::move(item));
    return FItems.back().get();
  }
  VEEventLog().Warning(kLibCategory, "Component Prefab not found: \"" + std::string(name) + "\"");
  return nullptr;
}

bool TVEComponentPrefabObjectLib::ReloadItem(std::string_view name) {
  // Reloads in place, so pointers already handed out still point at this object.
  TVEComponentPrefabObject* item = ItemByIndex(IndexOf(name));
  TVEURL url;
  if (!item || !FileOf(name, url)) return false;
  try {
    return item->LoadFromXMLFile(url);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vesk
