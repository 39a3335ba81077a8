#pragma once
// The XML document classes scripts use (TVEXML, TVEXMLElem and their kin):
// thin wrappers over the nodes of one pugixml document, so a script element
// hands its node straight to the engine's LoadFromNode/SaveToNode readers.
// A wrapper is made once per node, found again by node and owned by its
// document; removing a node forgets the wrappers of its subtree, so a
// script's handle to one goes stale. Nothing here recurses over the tree.
// An item list remembers its count and the last item it reached, and once
// asked by index, name or element, its items as a table and per name, so
// counting, stepping through it, finding and deleting from either end cost
// constant time, as scripts use them in loops; attribute lists alike (but
// pugixml's own removal of an attribute, which looks for it from the first).
// Readers of an unchanged document may run on several threads: what reads
// remember, and the wrappers they make, change under the document's lock.
#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/foundation/util/VEException.h"

namespace vesk {

class TStream;

// The bytes from the stream's position to its end.
std::string VeskReadRest(TStream& s);

// Parse errors, misplaced elements, lists changed under a sort.
class EVEXMLError : public EVEException {
 public:
  using EVEException::EVEException;
};

namespace VeskApiClasses {
extern const TQelNativeClass XML, XMLElem, XMLElems, XMLProp, XMLProps, XMLNamedElems, XMLElemsProlog,
    XMLElemComment, XMLElemClassic, XMLElemCData, XMLElemDocType, XMLElemText, XMLElemHeader, XMLElemSheet;
}

class TVEXML;
class TVEXMLElem;
class TVEXMLElems;
class TVEXMLProps;

// Names: the namespace is the part before ":", the name the rest.
struct TVEXMLName {
  static std::string_view NameSpace(std::string_view full);
  static std::string_view Local(std::string_view full);
  static std::string Join(std::string_view nameSpace, std::string_view name);
  // A name given without ":" matches the local name, one with ":" the full one.
  static bool Matches(std::string_view full, std::string_view wanted);
};

// Value texts as numbers: an integer that does not parse reads as -1, a float
// as 0, a Boolean as false; Booleans are written "True" and "False".
struct TVEXMLValue {
  static std::int64_t Int(std::string_view text, std::int64_t def = -1);
  static bool Bool(std::string_view text, bool def = false);
  static double Float(std::string_view text);
  static std::string FromInt(std::int64_t v);
  static std::string FromBool(bool v);
  static std::string FromFloat(double v);
};

class TVEXMLProp : public TQelHostObject {
 public:
  TVEXMLProp(TVEXML& doc, pugi::xml_attribute attr, TVEXMLElem* parent);
  ~TVEXMLProp();
  TVEXMLProp(const TVEXMLProp&) = delete;
  TVEXMLProp& operator=(const TVEXMLProp&) = delete;

  TVEXML& Doc;
  pugi::xml_attribute Attr;
  TVEXMLElem* Parent;
  std::uint32_t Data = 0;

  std::string Name() const { return std::string(TVEXMLName::Local(Attr.name())); }
  virtual void SetName(std::string_view name);
  std::string NameSpace() const { return std::string(TVEXMLName::NameSpace(Attr.name())); }
  void SetNameSpace(std::string_view ns);
  std::string FullName() const { return Attr.name(); }
  std::string Value() const { return Attr.value(); }
  void SetValue(std::string_view v) { Attr.set_value(std::string(v).c_str()); }
};

class TVEXMLElem : public TQelHostObject {
 public:
  TVEXMLElem(TVEXML& doc, pugi::xml_node node);
  virtual ~TVEXMLElem();
  TVEXMLElem(const TVEXMLElem&) = delete;
  TVEXMLElem& operator=(const TVEXMLElem&) = delete;

  TVEXML& Doc;
  pugi::xml_node Node;
  std::uint32_t Data = 0;

  // The parent element; nil at the top of a document.
  TVEXMLElem* Parent() const;
  TVEXMLElems& Items();
  TVEXMLProps& Properties();

  std::string Name() const { return std::string(TVEXMLName::Local(Node.name())); }
  // Kinds without names (comments, texts...) keep none.
  virtual void SetName(std::string_view name);
  std::string NameSpace() const { return std::string(TVEXMLName::NameSpace(Node.name())); }
  void SetNameSpace(std::string_view ns);
  std::string FullName() const { return Node.name(); }
  // An element's value is its first child when that is text; other kinds
  // keep theirs in the node.
  std::string Value() const;
  void SetValue(std::string_view v);

  // Items, properties and (for elements) the name from other; the value for other kinds.
  void Assign(const TVEXMLElem& other);
  // Items and properties go; the value stays.
  void Clear();
  std::string SaveToString() const;
  // The first element of text becomes this element's content.
  void LoadFromString(std::string_view text);
  // The value's hexadecimal digits as bytes.
  void GetBinaryValue(TStream& to) const;
  void SetBinaryValue(TStream& from);
  std::int32_t GetChildIndex(const TVEXMLElem& child) const;
  std::int32_t GetNamedIndex(const TVEXMLElem& child) const;

 private:
  friend class TVEXML;
  // Name, attributes and children become copies of from's (an element).
  void ReplaceContent(pugi::xml_node from);
  std::unique_ptr<TVEXMLElems> items_;
  std::unique_ptr<TVEXMLProps> props_;
};

struct TVEXMLElemComment final : TVEXMLElem {
  using TVEXMLElem::TVEXMLElem;
};
struct TVEXMLElemClassic final : TVEXMLElem {
  using TVEXMLElem::TVEXMLElem;
};
struct TVEXMLElemCData final : TVEXMLElem {
  using TVEXMLElem::TVEXMLElem;
};
struct TVEXMLElemText final : TVEXMLElem {
  using TVEXMLElem::TVEXMLElem;
};
struct TVEXMLElemDocType final : TVEXMLElem {
  using TVEXMLElem::TVEXMLElem;
};
struct TVEXMLElemSheet final : TVEXMLElem {
  using TVEXMLElem::TVEXMLElem;
};
// The declaration: version, encoding and standalone are its attributes.
struct TVEXMLElemHeader final : TVEXMLElem {
  using TVEXMLElem::TVEXMLElem;
};

// Declaration attributes kept in the order XML asks for.
struct TVEXMLDeclaration {
  static std::string Get(pugi::xml_node decl, const char* key);
  static void Set(pugi::xml_node decl, const char* key, std::string_view value);
  static bool StandAlone(pugi::xml_node decl) { return Get(decl, "standalone") == "yes"; }
  static void SetStandAlone(pugi::xml_node decl, bool v) { Set(decl, "standalone", v ? "yes" : "no"); }
};

class TVEXMLNamedElems;

// Nodes or attributes in list order as a table, from First on: removals at
// either end and additions at the end keep it; anything else drops it.
template <class N>
struct TVEXMLRun {
  std::size_t First = 0;
  std::vector<N> Items;
  std::unordered_map<const void*, std::size_t> Pos;  // by internal object

  std::int32_t Count() const { return static_cast<std::int32_t>(Items.size() - First); }
  N At(std::int32_t index) const {
    return index < 0 || index >= Count() ? N() : Items[First + static_cast<std::size_t>(index)];
  }
  std::int32_t IndexOf(N n) const {
    const auto it = Pos.find(n.internal_object());
    return it == Pos.end() ? -1 : static_cast<std::int32_t>(it->second - First);
  }
  void Append(N n) {
    Pos[n.internal_object()] = Items.size();
    Items.push_back(n);
  }
  // False when n lies between the ends.
  bool RemoveEnd(N n) {
    if (Count() > 0 && Items[First] == n) ++First;
    else if (Count() > 0 && Items.back() == n) Items.pop_back();
    else return false;
    Pos.erase(n.internal_object());
    return true;
  }
};

// The items of an element: its children but the leading text that is its value.
class TVEXMLElems : public TQelHostObject {
 public:
  explicit TVEXMLElems(TVEXMLElem& parent);
  ~TVEXMLElems();
  TVEXMLElems(const TVEXMLElems&) = delete;
  TVEXMLElems& operator=(const TVEXMLElems&) = delete;

  TVEXMLElem& Parent;

  std::int32_t Count() const;
  // nil outside the list.
  TVEXMLElem* Item(std::int32_t index) const;
  TVEXMLElem* ItemNamed(std::string_view name) const;
  TVEXMLNamedElems& NamedElems(std::string_view name);

  TVEXMLElem* Add(std::string_view name);
  TVEXMLElem* Add(std::string_view name, std::string_view value);
  // Places the element: moved within its document, copied from another one.
  TVEXMLElem* Add(TVEXMLElem& elem);
  TVEXMLElem* AddFirst(std::string_view name);
  TVEXMLElem* AddFirst(TVEXMLElem& elem);
  TVEXMLElem* AddKind(pugi::xml_node_type kind, std::string_view value);
  // index 0 to Count, else ERangeError.
  TVEXMLElem* Insert(TVEXMLElem& elem, std::int32_t index);
  TVEXMLElem* Insert(std::string_view name, std::int32_t index);
  void Clear();
  void Delete(std::int32_t index);
  void Delete(std::string_view name);
  std::int32_t Remove(TVEXMLElem& elem);
  void Move(std::int32_t from, std::int32_t to);
  std::int32_t IndexOf(const TVEXMLElem& elem) const;
  std::int32_t IndexOf(std::string_view name) const;
  // By name, stable.
  void Sort();
  // compare(index1, index2) over the list as it stands; the list is reordered
  // afterwards. EVEXMLError when compare changed the document.
  void CustomSort(const std::function<std::int32_t(std::int32_t, std::int32_t)>& compare);

  pugi::xml_node FirstItemNode() const;
  pugi::xml_node ItemNode(std::int32_t index) const;

 private:
  friend class TVEXML;
  friend class TVEXMLElem;
  friend class TVEXMLNamedElems;
  // Told by the document around a change of Parent's children that it can
  // follow: before node leaves, after node joined.
  void Leaving(pugi::xml_node node);
  void Joined(pugi::xml_node node);
  void Forget() {
    place_.Known = false;
    DropIndex();
  }
  bool Follows() const;
  // Counts the items when the place is not known.
  void Refresh() const;
  // The items' table and the element items per name, made by a walk when
  // needed; callers hold the document's lock.
  const TVEXMLRun<pugi::xml_node>& Table() const;
  // nil when no element item matches; exact: the full name as it is, with
  // or without a namespace.
  const TVEXMLRun<pugi::xml_node>* Named(std::string_view name, bool exact = false) const;
  void DropIndex() const {
    index_.TableKnown = false;
    DropNames();
  }
  void DropNames() const { index_.NamesKnown = false; }
  // Keeps the table and names through node leaving or joining (appended).
  void IndexLeaving(pugi::xml_node node);
  void IndexJoined(pugi::xml_node node);
  bool IndexCurrent() const;

  // The count, and the node at index At (none: At < 0). Known while Epoch is
  // the document's: changes the document cannot follow start a new epoch.
  struct TPlace {
    bool Known = false;
    std::uint64_t Epoch = 0;
    std::int32_t Count = 0;
    std::int32_t At = -1;
    pugi::xml_node Node;
  };
  mutable TPlace place_;
  struct TIndex {
    std::uint64_t Epoch = 0;
    bool TableKnown = false;
    bool NamesKnown = false;
    TVEXMLRun<pugi::xml_node> Table;
    // Local names, and full names.
    std::unordered_map<std::string, TVEXMLRun<pugi::xml_node>> ByLocal, ByFull;
  };
  mutable TIndex index_;
  std::map<std::string, std::unique_ptr<TVEXMLNamedElems>, std::less<>> named_;
};

// The items of one name.
class TVEXMLNamedElems : public TQelHostObject {
 public:
  TVEXMLNamedElems(TVEXMLElems& elems, std::string name);
  ~TVEXMLNamedElems();
  TVEXMLNamedElems(const TVEXMLNamedElems&) = delete;
  TVEXMLNamedElems& operator=(const TVEXMLNamedElems&) = delete;

  TVEXMLElems& Elems;
  const std::string Name;

  std::int32_t Count() const;
  TVEXMLElem* Item(std::int32_t index) const;
  // The list's index of its index-th item; -1 when there is none.
  std::int32_t ListIndex(std::int32_t index) const;
  TVEXMLElem* AddFirst();
  void Clear();
  void Delete(std::int32_t index);
  void Move(std::int32_t from, std::int32_t to);
  std::int32_t IndexOf(const TVEXMLElem& elem) const;
  // The first item whose value is the text.
  std::int32_t IndexOfValue(std::string_view value) const;

 private:
  // The index-th item's node; null outside.
  pugi::xml_node NodeAt(std::int32_t index) const;
};

class TVEXMLProps : public TQelHostObject {
 public:
  explicit TVEXMLProps(TVEXMLElem& parent);
  ~TVEXMLProps();
  TVEXMLProps(const TVEXMLProps&) = delete;
  TVEXMLProps& operator=(const TVEXMLProps&) = delete;

  TVEXMLElem& Parent;

  std::int32_t Count() const;
  TVEXMLProp* Item(std::int32_t index) const;
  TVEXMLProp* ItemNamed(std::string_view name) const;
  TVEXMLProp* Add(std::string_view name, std::string_view value);
  TVEXMLProp* Insert(std::int32_t index, std::string_view name, std::string_view value);
  void Clear();
  void Delete(std::int32_t index);
  void Delete(std::string_view name);

 private:
  friend class TVEXML;
  pugi::xml_attribute AttrAt(std::int32_t index) const;
  // The attributes' table and the attributes of each name, made by a walk
  // when needed; callers hold the document's lock.
  const TVEXMLRun<pugi::xml_attribute>& Table() const;
  // Keeps the table through a removal at either end, and the attributes of
  // a name through a removal at either end of that name's.
  void Leaving(pugi::xml_attribute a);
  void Forget() const {
    attrs_.Known = false;
    attrs_.NamesKnown = false;
  }
  // False, with table and names dropped, when the document changed in ways
  // the list cannot follow since they were made.
  bool Current() const;
  struct TAttrs {
    std::uint64_t Epoch = 0;
    bool Known = false;
    bool NamesKnown = false;
    TVEXMLRun<pugi::xml_attribute> Table;
    // Local names, and full names that have a namespace.
    std::unordered_map<std::string, TVEXMLRun<pugi::xml_attribute>> ByLocal, ByFull;
  };
  mutable TAttrs attrs_;
};

// The nodes of the document before its root element.
class TVEXMLElemsProlog : public TQelHostObject {
 public:
  explicit TVEXMLElemsProlog(TVEXML& doc);
  ~TVEXMLElemsProlog();
  TVEXMLElemsProlog(const TVEXMLElemsProlog&) = delete;
  TVEXMLElemsProlog& operator=(const TVEXMLElemsProlog&) = delete;

  TVEXML& Doc;

  std::int32_t Count() const;
  TVEXMLElem* Item(std::int32_t index) const;
  TVEXMLElem* AddComment(std::string_view text);
  TVEXMLElem* AddDocType(std::string_view text);
  TVEXMLElem* AddStyleSheet(std::string_view type, std::string_view href);
  void Clear();
  // The declaration's values; setting one makes the declaration when there is none.
  std::string Get(const char* key) const;
  void Set(const char* key, std::string_view value);
  bool StandAlone() const;
  void SetStandAlone(bool v);

 private:
  pugi::xml_node Before(pugi::xml_node_type kind);
};

class TVEXML : public TQelHostObject {
 public:
  TVEXML();
  ~TVEXML();
  TVEXML(const TVEXML&) = delete;
  TVEXML& operator=(const TVEXML&) = delete;

  // Indents saved text with IndentString; an empty one saves it raw.
  std::string IndentString = "  ";
  // Stored for scripts; nothing here reads them.
  std::uint16_t Options = 0;
  TQelNativeMethodPointer OnSaveProgress, OnLoadProgress, OnTagParsed, OnValueParsed, OnEncodeValue, OnDecodeValue,
      OnEncodeStream, OnDecodeStream;

  // A script's text: already characters, so parsed as UTF-8 whatever the
  // declaration says. Bytes: pugixml's encoding detection. On a parse
  // error (EVEXMLError) the document stays as it was.
  void LoadFromString(std::string_view utf8);
  void LoadFromBytes(std::string_view bytes);
  void LoadFromStream(TStream& stream);
  std::string SaveToString() const;
  void SaveToStream(TStream& stream) const;

  // The first element of the document, made (without a name) when there is none.
  TVEXMLElem* Root();
  // Root's content becomes a copy of elem's.
  void SetRoot(TVEXMLElem* elem);
  TVEXMLElemsProlog& Prolog() { return *prolog_; }
  // Prolog nodes become copies of other's.
  void SetProlog(TVEXMLElemsProlog* other);

  // A new node of that kind, not yet placed (an element kind's constructor).
  TVEXMLElem* MakeElement(pugi::xml_node_type kind);

  // The wrapper of a node or attribute, made on first use; nil for none.
  TVEXMLElem* Wrap(pugi::xml_node node);
  TVEXMLProp* WrapProp(pugi::xml_attribute attr, TVEXMLElem* parent);
  // Removes the node and its subtree, forgetting their wrappers.
  void RemoveNode(pugi::xml_node node);
  void RemoveAttribute(pugi::xml_node owner, pugi::xml_attribute attr);
  // Places elem under parent before `before` (null: last). Moved within the
  // document, copied from another one or from the unplaced ones; EVEXMLError
  // where the kind may not go or for an element into itself.
  TVEXMLElem* Place(TVEXMLElem& elem, pugi::xml_node parent, pugi::xml_node before);
  // Counts changes of the tree's shape (sorts check it).
  std::uint64_t Generation() const { return generation_; }
  // A change of the tree made outside these classes (an engine writer
  // filling an element): every item list counts again.
  void Changed() {
    ++generation_;
    ++epoch_;
  }
  // Changes of these classes: of the children of parent, whose item list
  // then counts again; and one that the item lists it touched followed.
  void Reshaped(pugi::xml_node parent);
  void Followed() { ++generation_; }
  // A child of parent renamed: its named lists count again.
  void Renamed(pugi::xml_node node);
  // Attributes of owner changed outside its attribute list.
  void AttributesChanged(pugi::xml_node owner);
  // Held by readers while they make wrappers or lists or move a remembered place.
  std::recursive_mutex& Lock() const { return lock_; }
  // Nodes the item lists stepped over to count or reach an item; tests
  // compare it across list sizes.
  std::uint64_t ItemSteps() const { return itemSteps_; }

  pugi::xml_document& Document() { return document_; }
  const pugi::xml_document& Document() const { return document_; }

  // What the script events see, in document order: each element's name, and
  // (name, value) for each attribute and text. Empty when nothing listens.
  struct TParsed {
    bool Tag;
    std::string Name, Value;
  };
  std::vector<TParsed> ParsedItems() const;

  static std::string Print(pugi::xml_node node, const std::string& indent);

 private:
  void Reset(pugi::xml_document&& parsed);
  friend class TVEXMLElem;
  friend class TVEXMLElems;
  friend class TVEXMLNamedElems;
  friend class TVEXMLProps;
  void Rekey(pugi::xml_node from, pugi::xml_node to);
  void Forget(pugi::xml_node node);
  // The item list of parent's wrapper; nil when none was made.
  TVEXMLElems* ListOf(pugi::xml_node parent);
  TVEXMLElem* WrapperOf(pugi::xml_node node);

  pugi::xml_document document_;
  // Elements made but not placed.
  pugi::xml_document spare_;
  std::uint64_t generation_ = 0;
  std::uint64_t epoch_ = 0;
  std::uint64_t itemSteps_ = 0;
  mutable std::recursive_mutex lock_;
  // After the documents, so wrappers go first.
  std::unordered_map<pugi::xml_node_struct*, std::unique_ptr<TVEXMLElem>> elems_;
  std::unordered_map<pugi::xml_attribute_struct*, std::unique_ptr<TVEXMLProp>> props_;
  std::unique_ptr<TVEXMLElemsProlog> prolog_;
};

// The script's compare(Sender, Index1, Index2): Integer orders the list; a
// script-made document stays alive while it runs.
void VeskXMLCustomSort(TQelExecutionData& d, TVEXMLElems& list, const TQelNativeMethodPointer& compare);

template <>
struct TQelHostType<TVEXML> {
  static const TQelNativeClass& Class() { return VeskApiClasses::XML; }
};
template <>
struct TQelHostType<TVEXMLElem> {
  static const TQelNativeClass& Class() { return VeskApiClasses::XMLElem; }
};
template <>
struct TQelHostType<TVEXMLElems> {
  static const TQelNativeClass& Class() { return VeskApiClasses::XMLElems; }
};
template <>
struct TQelHostType<TVEXMLNamedElems> {
  static const TQelNativeClass& Class() { return VeskApiClasses::XMLNamedElems; }
};
template <>
struct TQelHostType<TVEXMLProp> {
  static const TQelNativeClass& Class() { return VeskApiClasses::XMLProp; }
};
template <>
struct TQelHostType<TVEXMLProps> {
  static const TQelNativeClass& Class() { return VeskApiClasses::XMLProps; }
};
template <>
struct TQelHostType<TVEXMLElemsProlog> {
  static const TQelNativeClass& Class() { return VeskApiClasses::XMLElemsProlog; }
};
template <>
struct TQelHostType<TVEXMLElemHeader> {
  static const TQelNativeClass& Class() { return VeskApiClasses::XMLElemHeader; }
};

}  // namespace vesk
