/*
 * Wraps a pugixml tree in script-visible host objects: TVEXML owns the document, a spare document
 * for elements not yet placed, and one wrapper per node or attribute, kept in maps keyed by
 * pugixml's internal object so the same node always gives back the same wrapper. Each element
 * wrapper lazily makes its item list and attribute list, and these lists cache counts, a
 * last-visited place, an index table and maps by name. The caches are checked against the
 * document's epoch_ and are also patched in place by the Leaving and Joined notices, which the
 * code sends before a node goes and after it arrives. Any other change goes through Reshaped,
 * Renamed or AttributesChanged, so every tree edit here first or afterwards tells the list that
 * holds the node. An element's leading text child is its value, not one of its items. The cache
 * builders take the document's recursive mutex.
 */
#include "Engine/bindings/VeskScriptXML.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/qel/QelBaseTypes.h"
#include "Engine/foundation/util/VEHostObjects.h"

namespace vesk {

namespace VeskApiClasses {
// Each host class pairs a script type name with its parent class; the seven node kinds from
// XMLElemComment on derive from XMLElem, so script code can treat any of them as an element.
const TQelNativeClass XML{"TVEXML", &QelHostClasses::Object};
const TQelNativeClass XMLElem{"TVEXMLElem", &QelHostClasses::Object};
const TQelNativeClass XMLElems{"TVEXMLElems", &QelHostClasses::Object};
const TQelNativeClass XMLProp{"TVEXMLProp", &QelHostClasses::Object};
const TQelNativeClass XMLProps{"TVEXMLProps", &QelHostClasses::Object};
const TQelNativeClass XMLNamedElems{"TVEXMLNamedElems", &QelHostClasses::Object};
const TQelNativeClass XMLElemsProlog{"TVEXMLElemsProlog", &QelHostClasses::Object};
const TQelNativeClass XMLElemComment{"TVEXMLElemComment", &XMLElem};
const TQelNativeClass XMLElemClassic{"TVEXMLElemClassic", &XMLElem};
const TQelNativeClass XMLElemCData{"TVEXMLElemCData", &XMLElem};
const TQelNativeClass XMLElemDocType{"TVEXMLElemDocType", &XMLElem};
const TQelNativeClass XMLElemText{"TVEXMLElemText", &XMLElem};
const TQelNativeClass XMLElemHeader{"TVEXMLElemHeader", &XMLElem};
const TQelNativeClass XMLElemSheet{"TVEXMLElemSheet", &XMLElem};
}  // namespace VeskApiClasses

namespace {

// parse_full keeps the declaration, doctype, comments and processing instructions, which the
// prolog list and the node kinds below rely on.
constexpr unsigned kParse = pugi::parse_full;
// Steps an item list walks from its nearest known place before it makes its table.
constexpr std::int32_t kWalkBeforeTable = 16;

// Every wrapper destructor calls this, so VEForgetHostObject sees each wrapper as it dies.
void ForgetMe(TQelHostObject* o) { VEForgetHostObject(o); }

std::string Str(std::string_view v) { return std::string(v); }

// A failed parse of the whole input is turned into EVEXMLError by ParseError; only these two
// statuses let the load go on.
bool Ok(const pugi::xml_parse_result& r) {
  // A text without a root element (empty, or a prolog only) is a document too.
  return r.status == pugi::status_ok || r.status == pugi::status_no_document_element;
}

[[noreturn]] void ParseError(const pugi::xml_parse_result& r) {
  // The message gives pugixml's byte offset into the input and its own description of the fault.
  throw EVEXMLError("XML parse error at offset " + std::to_string(r.offset) + ": " + r.description());
}

// Next node in document order below top, or null.
pugi::xml_node NextInTree(pugi::xml_node n, pugi::xml_node top) {
  if (n.first_child()) return n.first_child();
  while (n && n != top) {
    if (n.next_sibling()) return n.next_sibling();
    n = n.parent();
  }
  return {};
}

// Where Text holds a numeric character reference the parser would decode to
// no character: zero (also any value that wraps to it in 32 bits) or beyond
// U+10FFFF. Decoded, a zero ends the text there and what follows it is lost.
std::size_t BadCharacterReference(std::string_view text) {
  // Each search restarts one byte after the last "&#", so overlapping or back-to-back references
  // are all checked.
  for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 1)) {
    std::size_t i = at + 2;
    const bool hex = i < text.size() && text[i] == 'x';  // the parser takes a lower-case x only
    if (hex) ++i;
    const std::size_t first = i;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        break;
      // The clamp keeps long digit runs from overflowing: once the value reaches 0x110000 it stays
      // there, which is above U+10FFFF, so "&#x110000;" and any reference with more digits are
      // both reported.
      value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit), 0x110000);
    }
    // Not a reference (no digits, no ';'): the parser keeps it as text.
    if (i == first || i >= text.size() || text[i] != ';') continue;
    // "&#0;" and "&#x0;" give zero and are reported; "&#65;" gives 65 and passes.
    if (value == 0 || value > 0x10FFFF) return at;
  }
  return std::string_view::npos;
}

// Parses Bytes into Doc; a document with a reference that decodes to no
// character is refused as malformed rather than cut short. The raw texts
// are looked at only when the bytes hold a '#' at all.
void ParseDocument(pugi::xml_document& doc, std::string_view bytes, pugi::xml_encoding encoding) {
  // The first parse decodes entities and is the tree the caller keeps; a failure here throws
  // before the raw scan.
  const pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), kParse, encoding);
  if (!Ok(r)) ParseError(r);
  // A numeric reference needs a '#', so without one the raw scan can find nothing and is skipped.
  if (bytes.find('#') == std::string_view::npos) return;
  pugi::xml_document raw;
  // The second parse leaves escapes undecoded, so text and attribute values still hold the
  // references as written. Its result is not checked, since the same bytes already parsed once.
  raw.load_buffer(bytes.data(), bytes.size(), kParse & ~pugi::parse_escapes, encoding);
  const pugi::xml_node top = raw;
  // Every node below the document is visited; text nodes are checked by value, and the attributes
  // of any node are checked too.
  for (pugi::xml_node n = top.first_child(); n; n = NextInTree(n, top)) {
    std::size_t bad = std::string_view::npos;
    if (n.type() == pugi::node_pcdata) bad = BadCharacterReference(n.value());
    for (pugi::xml_attribute a = n.first_attribute(); a && bad == std::string_view::npos; a = a.next_attribute())
      bad = BadCharacterReference(a.value());
    // The offset reported is where the node holding the reference starts, not where the reference
    // itself starts.
    if (bad != std::string_view::npos)
      throw EVEXMLError("XML parse error at offset " + std::to_string(n.offset_debug()) +
                        ": Invalid character reference");
  }
}

// Insert methods allow index == count, so they call this only once the index is already outside
// 0..count, where it always throws.
void CheckIndex(std::int32_t index, std::int32_t count) {
  if (index < 0 || index >= count) throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

// Climbs from n to the root; true when a is n itself or any of its ancestors.
bool IsAncestorOrSelf(pugi::xml_node a, pugi::xml_node n) {
  for (; n; n = n.parent())
    if (n == a) return true;
  return false;
}

// Collects pugixml's printed output into one string.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// An empty indent prints on one line without breaks; any other indent prints indented.
// format_no_declaration stops pugixml from adding a declaration of its own, while a declaration
// node in the tree is still printed.
unsigned Format(const std::string& indent) {
  return (indent.empty() ? pugi::format_raw : pugi::format_indent) | pugi::format_no_declaration;
}

}  // namespace

// Reads in 64 KiB chunks until Read gives zero or a negative count; both end the read without an
// error.
std::string VeskReadRest(TStream& s) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    const std::int32_t got = s.Read(buf, sizeof buf);
    if (got <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(got));
  }
  return bytes;
}

namespace {

// Gives -1 for any character that is not a hex digit, and the caller stops decoding there.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Names and values ------------------------------------------------------------------

std::string_view TVEXMLName::NameSpace(std::string_view full) {
  // Only the first colon splits: for "a:b:c" the namespace is "a" and the local name is "b:c"; a
  // name with no colon has an empty namespace.
  const std::size_t colon = full.find(':');
  return colon == std::string_view::npos ? std::string_view() : full.substr(0, colon);
}
std::string_view TVEXMLName::Local(std::string_view full) {
  const std::size_t colon = full.find(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}
// An empty namespace gives the bare name, so a rename with no prefix drops the colon too.
std::string TVEXMLName::Join(std::string_view nameSpace, std::string_view name) {
  return nameSpace.empty() ? Str(name) : Str(nameSpace) + ":" + Str(name);
}
// A wanted name with no colon matches on the local part, so "item" matches both "item" and
// "x:item"; a wanted name with a colon must match the full name, so "y:item" does not match
// "x:item".
bool TVEXMLName::Matches(std::string_view full, std::string_view wanted) {
  return wanted.find(':') == std::string_view::npos ? Local(full) == wanted : full == wanted;
}

// The whole text must be a number: empty text, a leading '+' or space, trailing characters, or a
// value outside 64 bits all give def.
std::int64_t TVEXMLValue::Int(std::string_view text, std::int64_t def) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  return r.ec == std::errc() && r.ptr == end && !text.empty() ? v : def;
}
// Words are compared without case by OR-ing 0x20 into each text byte against the lower-case word,
// so "TRUE" and "True" both match.
bool TVEXMLValue::Bool(std::string_view text, bool def) {
  auto same = [&](std::string_view word) {
    return text.size() == word.size() &&
           std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) { return (a | 0x20) == b; });
  };
  if (same("true")) return true;
  if (same("false")) return false;
  // Parsing with two defaults shows whether the text was a number, because a failed parse returns
  // the two differing defaults. "2" gives true, "0" gives false, and "yes" gives 0 and 1, so def
  // is returned.
  const std::int64_t i = Int(text, 0);
  return Int(text, 1) == i ? i != 0 : def;
}
double TVEXMLValue::Float(std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  // Empty or partly numeric text gives 0.0 rather than an error.
  return r.ec == std::errc() && r.ptr == end ? v : 0.0;
}
std::string TVEXMLValue::FromInt(std::int64_t v) { return std::to_string(v); }
// Writes "True" and "False" with capitals; Bool reads either spelling back.
std::string TVEXMLValue::FromBool(bool v) { return v ? "True" : "False"; }
std::string TVEXMLValue::FromFloat(double v) {
  char buf[64];
  // to_chars without a format writes the shortest text that reads back to the same double, and 64
  // bytes holds any of them.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Attributes ------------------------------------------------------------------------

TVEXMLProp::TVEXMLProp(TVEXML& doc, pugi::xml_attribute attr, TVEXMLElem* parent)
    : Doc(doc), Attr(attr), Parent(parent) {
  HostClass = &VeskApiClasses::XMLProp;
}
TVEXMLProp::~TVEXMLProp() { ForgetMe(this); }
void TVEXMLProp::SetName(std::string_view name) {
  // The prefix is kept and only the local part changes. The owner's attribute caches are dropped
  // because their name maps are keyed by name.
  Attr.set_name(TVEXMLName::Join(NameSpace(), name).c_str());
  if (Parent) Doc.AttributesChanged(Parent->Node);
}
void TVEXMLProp::SetNameSpace(std::string_view ns) {
  Attr.set_name(TVEXMLName::Join(ns, Name()).c_str());
  if (Parent) Doc.AttributesChanged(Parent->Node);
}

// Elements --------------------------------------------------------------------------

TVEXMLElem::TVEXMLElem(TVEXML& doc, pugi::xml_node node) : Doc(doc), Node(node) {
  using namespace VeskApiClasses;
  // Uses the same node-type-to-class mapping as TVEXML::Wrap, so HostClass matches the concrete
  // type made there.
  switch (node.type()) {
    case pugi::node_comment: HostClass = &XMLElemComment; break;
    case pugi::node_cdata: HostClass = &XMLElemCData; break;
    case pugi::node_pcdata: HostClass = &XMLElemText; break;
    case pugi::node_declaration: HostClass = &XMLElemHeader; break;
    case pugi::node_doctype: HostClass = &XMLElemDocType; break;
    case pugi::node_pi: HostClass = &XMLElemSheet; break;
    default: HostClass = &XMLElemClassic; break;
  }
}
TVEXMLElem::~TVEXMLElem() { ForgetMe(this); }

// The document node and a null parent both give nullptr through Wrap.
TVEXMLElem* TVEXMLElem::Parent() const { return Doc.Wrap(Node.parent()); }

// The list is made on first use and owned by this element; the lock stops two threads from making
// it twice.
TVEXMLElems& TVEXMLElem::Items() {
  const std::lock_guard<std::recursive_mutex> guard(Doc.Lock());
  if (!items_) items_ = std::make_unique<TVEXMLElems>(*this);
  return *items_;
}
TVEXMLProps& TVEXMLElem::Properties() {
  const std::lock_guard<std::recursive_mutex> guard(Doc.Lock());
  if (!props_) props_ = std::make_unique<TVEXMLProps>(*this);
  return *props_;
}

// Renamed drops the name maps of the list holding this node, because the node now files under a
// different key.
void TVEXMLElem::SetName(std::string_view name) {
  Node.set_name(TVEXMLName::Join(NameSpace(), name).c_str());
  Doc.Renamed(Node);
}
void TVEXMLElem::SetNameSpace(std::string_view ns) {
  Node.set_name(TVEXMLName::Join(ns, Name()).c_str());
  Doc.Renamed(Node);
}

// For an element, the value is the text of its first child when that child is a text node;
// otherwise it is empty, even when text appears later among the items.
std::string TVEXMLElem::Value() const {
  if (Node.type() != pugi::node_element) return Node.value();
  const pugi::xml_node first = Node.first_child();
  return first.type() == pugi::node_pcdata ? first.value() : "";
}

// With no leading text, setting an empty value adds no node. Setting a value on an existing
// leading text only changes that text, and an empty value leaves an empty text node behind.
void TVEXMLElem::SetValue(std::string_view v) {
  const std::string text(v);
  if (Node.type() != pugi::node_element) {
    Node.set_value(text.c_str());
    return;
  }
  pugi::xml_node first = Node.first_child();
  if (first.type() != pugi::node_pcdata) {
    if (text.empty()) return;
    first = Node.prepend_child(pugi::node_pcdata);
    // A new first child changes which node FirstItemNode returns, so the cached list and attribute
    // state are dropped.
    Doc.Reshaped(Node);
  }
  first.set_value(text.c_str());
}

// Each item goes through RemoveNode, which tells the list and destroys the wrappers of the whole
// subtree; the next sibling is read first because n is gone afterwards. The value text is not an
// item and stays.
void TVEXMLElem::Clear() {
  for (pugi::xml_node n = Items().FirstItemNode(); n;) {
    const pugi::xml_node next = n.next_sibling();
    Doc.RemoveNode(n);
    n = next;
  }
  Properties().Clear();
}

// If either side is not an element, only the value is copied; names, attributes and children stay
// as they were.
void TVEXMLElem::Assign(const TVEXMLElem& other) {
  if (&other == this) return;
  if (Node.type() != pugi::node_element || other.Node.type() != pugi::node_element) {
    SetValue(other.Value());
    return;
  }
  // Through a copy: other may lie inside this element.
  pugi::xml_document copy;
  // The copy is taken before Clear runs, because Clear would destroy other if it lies inside this
  // element.
  ReplaceContent(copy.append_copy(other.Node));
}

// Removes items, attributes and the value text, then takes from's name, attributes and children.
// from's leading text, if any, becomes the value again, and Reshaped drops the caches built on the
// old shape.
void TVEXMLElem::ReplaceContent(pugi::xml_node from) {
  Clear();
  if (const pugi::xml_node first = Node.first_child(); first.type() == pugi::node_pcdata) Doc.RemoveNode(first);
  Node.set_name(from.name());
  Doc.Renamed(Node);
  for (pugi::xml_attribute a = from.first_attribute(); a; a = a.next_attribute()) Node.append_copy(a);
  for (pugi::xml_node c = from.first_child(); c; c = c.next_sibling()) Node.append_copy(c);
  Doc.Reshaped(Node);
}

// Prints only this node's subtree, using the owning document's indent.
std::string TVEXMLElem::SaveToString() const { return TVEXML::Print(Node, Doc.IndentString); }

// The text must parse as a whole document, and only its root element is used. A parse error is
// raised before the check on this node's kind.
void TVEXMLElem::LoadFromString(std::string_view text) {
  pugi::xml_document parsed;
  ParseDocument(parsed, text, pugi::encoding_utf8);
  const pugi::xml_node from = parsed.document_element();
  if (!from) throw EVEXMLError("XML text holds no element");
  if (Node.type() != pugi::node_element) throw EVEXMLError("Only an element loads XML text");
  ReplaceContent(from);
}

// Reads the value two hex digits at a time and stops at the first pair holding a non-hex
// character; an odd last digit is dropped. "4A6" writes the single byte 0x4A, and nothing is
// written when no pair decodes.
void TVEXMLElem::GetBinaryValue(TStream& to) const {
  const std::string hex = Value();
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  if (!bytes.empty()) to.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Every byte left in the stream becomes two upper-case hex digits: 0x4A becomes "4A", so three
// bytes give six characters.
void TVEXMLElem::SetBinaryValue(TStream& from) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::string bytes = VeskReadRest(from);
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  SetValue(hex);
}

std::int32_t TVEXMLElem::GetChildIndex(const TVEXMLElem& child) const {
  // Items() may make the list on first use, which needs a non-const this.
  return const_cast<TVEXMLElem*>(this)->Items().IndexOf(child);
}

// Gives the child's place among this element's items that share its name, or -1 when it is not a
// direct child.
std::int32_t TVEXMLElem::GetNamedIndex(const TVEXMLElem& child) const {
  if (child.Node.parent() != Node) return -1;
  if (child.Node.type() == pugi::node_element) {
    const std::lock_guard<std::recursive_mutex> guard(Doc.Lock());
    // Elements use the exact full-name run, so "x:a" is counted apart from "a".
    const TVEXMLRun<pugi::xml_node>* run = const_cast<TVEXMLElem*>(this)->Items().Named(child.Node.name(), true);
    return run ? run->IndexOf(child.Node) : -1;
  }
  // Other nodes are counted by a linear walk against every item whose name is byte-equal; nodes
  // without a name, such as comments and texts, all share the empty name and are counted together.
  // The walked steps are added to itemSteps_.
  std::int32_t i = 0;
  std::uint64_t steps = 0;
  for (pugi::xml_node n = const_cast<TVEXMLElem*>(this)->Items().FirstItemNode(); n; n = n.next_sibling(), ++steps) {
    if (n == child.Node) {
      Doc.itemSteps_ += steps;
      return i;
    }
    if (std::strcmp(n.name(), child.Node.name()) == 0) ++i;
  }
  Doc.itemSteps_ += steps;
  return -1;
}

std::string TVEXMLDeclaration::Get(pugi::xml_node decl, const char* key) {
  // A missing attribute gives pugixml's empty value, so an absent key reads as "".
  return decl.attribute(key).value();
}

// New keys follow the declaration's usual order: version goes first, encoding goes after version
// (or first when there is no version), and any other key is appended. Existing keys keep their
// place.
void TVEXMLDeclaration::Set(pugi::xml_node decl, const char* key, std::string_view value) {
  pugi::xml_attribute a = decl.attribute(key);
  if (!a) {
    const bool version = std::strcmp(key, "version") == 0, encoding = std::strcmp(key, "encoding") == 0;
    if (version) a = decl.prepend_attribute(key);
    else if (encoding && decl.attribute("version")) a = decl.insert_attribute_after(key, decl.attribute("version"));
    else if (encoding) a = decl.prepend_attribute(key);
    else a = decl.append_attribute(key);
  }
  a.set_value(Str(value).c_str());
}

// Element lists ---------------------------------------------------------------------

TVEXMLElems::TVEXMLElems(TVEXMLElem& parent) : Parent(parent) { HostClass = &VeskApiClasses::XMLElems; }
// The named lists refer back to this list, so they are destroyed before it reports itself gone.
TVEXMLElems::~TVEXMLElems() {
  named_.clear();
  ForgetMe(this);
}

// Skips a leading text node, because that text is the element's value; an element whose only child
// is text therefore has no items.
pugi::xml_node TVEXMLElems::FirstItemNode() const {
  pugi::xml_node first = Parent.Node.first_child();
  return first.type() == pugi::node_pcdata ? first.next_sibling() : first;
}

// The place is valid only when it was recorded under the document's current epoch_.
bool TVEXMLElems::Follows() const { return place_.Known && place_.Epoch == Parent.Doc.epoch_; }

// Counts by walking every item and records the count with no known position (At is -1). The walk
// length is added to itemSteps_.
void TVEXMLElems::Refresh() const {
  if (Follows()) return;
  TVEXML& doc = Parent.Doc;
  std::int32_t count = 0;
  for (pugi::xml_node n = FirstItemNode(); n; n = n.next_sibling()) ++count;
  doc.itemSteps_ += static_cast<std::uint64_t>(count);
  place_ = {true, doc.epoch_, count, -1, {}};
}

// When the epoch has moved, the whole index is dropped and restamped, and false tells the caller
// to rebuild what it needs.
bool TVEXMLElems::IndexCurrent() const {
  if (index_.Epoch == Parent.Doc.epoch_) return true;
  DropIndex();
  index_.Epoch = Parent.Doc.epoch_;
  return false;
}

// The table holds every item node in order. It is rebuilt by a full walk when it is stale, or when
// an edit in the middle made it unknown.
const TVEXMLRun<pugi::xml_node>& TVEXMLElems::Table() const {
  if (IndexCurrent() && index_.TableKnown) return index_.Table;
  TVEXMLRun<pugi::xml_node>& t = index_.Table;
  t = {};
  for (pugi::xml_node n = FirstItemNode(); n; n = n.next_sibling()) t.Append(n);
  Parent.Doc.itemSteps_ += t.Items.size();
  index_.TableKnown = true;
  return t;
}

namespace {
// The keys an element item is found by: its local name and its full name.
template <class F>
void ForEachKey(pugi::xml_node n, F&& f) {
  // Only elements have keys, so comments and texts are never found by name.
  if (n.type() != pugi::node_element) return;
  const std::string_view full = n.name();
  f(false, TVEXMLName::Local(full));
  f(true, full);
}
}  // namespace

// One walk fills both maps. For items "a:x", "x" and "b:x", ByLocal["x"] holds all three, while
// ByFull["x"] holds only the second.
const TVEXMLRun<pugi::xml_node>* TVEXMLElems::Named(std::string_view name, bool exact) const {
  if (!IndexCurrent() || !index_.NamesKnown) {
    index_.ByLocal.clear();
    index_.ByFull.clear();
    std::uint64_t steps = 0;
    for (pugi::xml_node n = FirstItemNode(); n; n = n.next_sibling(), ++steps)
      ForEachKey(n, [&](bool full, std::string_view key) { (full ? index_.ByFull : index_.ByLocal)[Str(key)].Append(n); });
    Parent.Doc.itemSteps_ += steps;
    index_.NamesKnown = true;
  }
  // A name with a colon always uses the full-name map; exact forces that map even for a bare name.
  const auto& by = exact || name.find(':') != std::string_view::npos ? index_.ByFull : index_.ByLocal;
  const auto it = by.find(Str(name));
  // An empty run reads as not found, just like a missing key.
  return it == by.end() || it->second.Count() == 0 ? nullptr : &it->second;
}

// Runs before the node leaves, while its siblings can still be seen.
void TVEXMLElems::IndexLeaving(pugi::xml_node node) {
  if (!IndexCurrent()) return;
  // A first child that goes may turn a text behind it into the value.
  if (node == Parent.Node.first_child() &&
      (node.type() == pugi::node_pcdata || node.next_sibling().type() == pugi::node_pcdata)) {
    DropIndex();
    return;
  }
  // RemoveEnd can only take a node off an end of the run; when it fails, the table is marked
  // unknown and rebuilt on the next ask.
  if (index_.TableKnown && !index_.Table.RemoveEnd(node)) index_.TableKnown = false;
  if (index_.NamesKnown)
    ForEachKey(node, [&](bool full, std::string_view key) {
      auto& by = full ? index_.ByFull : index_.ByLocal;
      const auto it = by.find(Str(key));
      // A node that cannot leave its run at an end makes both name maps go, not just that key's
      // run.
      if (it == by.end() || !it->second.RemoveEnd(node)) DropNames();
    });
}

// Runs after the node is in place. Anything with a following sibling, or a new first child that
// might be the value text, drops the whole index.
void TVEXMLElems::IndexJoined(pugi::xml_node node) {
  if (!IndexCurrent()) return;
  // Only an item appended keeps the table (a text first is the value).
  if (node.next_sibling() || node == Parent.Node.first_child()) {
    DropIndex();
    return;
  }
  if (index_.TableKnown) index_.Table.Append(node);
  if (index_.NamesKnown)
    ForEachKey(node, [&](bool full, std::string_view key) { (full ? index_.ByFull : index_.ByLocal)[Str(key)].Append(node); });
}

// Serves from the table when it is current; otherwise it walks from the nearest of the first item,
// the last item and the remembered place. With 100 items and index 60, the walk starts from the
// last item (39 steps away), but from a place at 55 it walks only 5 steps.
pugi::xml_node TVEXMLElems::ItemNode(std::int32_t index) const {
  const std::lock_guard<std::recursive_mutex> guard(Parent.Doc.Lock());
  if (IndexCurrent() && index_.TableKnown) return index_.Table.At(index);
  const std::int32_t count = Count();
  // Out-of-range indices give an empty node, which Item turns into nullptr.
  if (index < 0 || index >= count) return {};
  // From the nearest of the first item, the last one and the place.
  std::int32_t at = 0;
  pugi::xml_node n = FirstItemNode();
  if (count - 1 - index < index) {
    at = count - 1;
    // With count at least one, the last child is always the last item, since a value text can only
    // come first.
    n = Parent.Node.last_child();
  }
  if (place_.At >= 0 && std::abs(index - place_.At) < std::abs(index - at)) {
    at = place_.At;
    n = place_.Node;
  }
  // Far from every known place (readers on several threads, or a list
  // changed in the middle): the table answers from now on.
  if (std::abs(index - at) > kWalkBeforeTable) return Table().At(index);
  Parent.Doc.itemSteps_ += static_cast<std::uint64_t>(std::abs(index - at));
  for (; at < index; ++at) n = n.next_sibling();
  for (; at > index; --at) n = n.previous_sibling();
  // The place remembers this visit, so reading indices one after another costs one step each.
  place_.At = index;
  place_.Node = n;
  return n;
}

std::int32_t TVEXMLElems::Count() const {
  const std::lock_guard<std::recursive_mutex> guard(Parent.Doc.Lock());
  // A current table already knows the count; otherwise the cached count is used, and Refresh walks
  // the list only when that count is stale.
  if (IndexCurrent() && index_.TableKnown) return index_.Table.Count();
  Refresh();
  return place_.Count;
}

// Runs before the node is removed. The index is patched first, then the place is kept where its
// new position can be known for sure.
void TVEXMLElems::Leaving(pugi::xml_node node) {
  IndexLeaving(node);
  if (!Follows()) return;
  // A first child that goes may turn a text behind it into the value.
  if (node == Parent.Node.first_child() &&
      (node.type() == pugi::node_pcdata || node.next_sibling().type() == pugi::node_pcdata)) {
    Forget();
    return;
  }
  --place_.Count;
  if (place_.At < 0) return;
  // When the place itself goes, its next sibling slides into the same index; if there is none, the
  // place moves back one. From index 0 it becomes unknown (-1).
  if (node == place_.Node) {
    if (node.next_sibling()) {
      place_.Node = node.next_sibling();  // the next item takes its index
      return;
    }
    place_.Node = --place_.At >= 0 ? node.previous_sibling() : pugi::xml_node();
  } else if (node == FirstItemNode()) {
    --place_.At;
  } else if (node.next_sibling()) {
    // Somewhere in the middle: which side of the place is not known here.
    place_.At = -1;
    place_.Node = {};
  }
}

// Runs after the node is in place; a new leading text is the element's value, so the list forgets
// rather than counting an item.
void TVEXMLElems::Joined(pugi::xml_node node) {
  IndexJoined(node);
  if (!Follows()) return;
  if (node == Parent.Node.first_child() && node.type() == pugi::node_pcdata) {
    Forget();  // the element's value, not an item
    return;
  }
  ++place_.Count;
  if (place_.At < 0 || !node.next_sibling()) return;  // appended: the place holds
  // Inserting just before the place or at the front pushes the place up one. Inserting after the
  // place but before the end drops the place, because the code does not find which side it landed
  // on.
  if (node.next_sibling() == place_.Node || node == FirstItemNode()) {
    ++place_.At;
  } else {
    place_.At = -1;
    place_.Node = {};
  }
}

// An out-of-range index gives nullptr.
TVEXMLElem* TVEXMLElems::Item(std::int32_t index) const { return Parent.Doc.Wrap(ItemNode(index)); }

TVEXMLElem* TVEXMLElems::ItemNamed(std::string_view name) const {
  const std::lock_guard<std::recursive_mutex> guard(Parent.Doc.Lock());
  // Uses the same name rule as Named: local match for a bare name, full match for a name with a
  // colon.
  const TVEXMLRun<pugi::xml_node>* run = Named(name);
  return run ? Parent.Doc.Wrap(run->At(0)) : nullptr;
}

// Named lists are kept per name in named_, so asking twice for one name gives the same object.
TVEXMLNamedElems& TVEXMLElems::NamedElems(std::string_view name) {
  const std::lock_guard<std::recursive_mutex> guard(Parent.Doc.Lock());
  auto it = named_.find(name);
  if (it == named_.end()) it = named_.emplace(Str(name), std::make_unique<TVEXMLNamedElems>(*this, Str(name))).first;
  return *it->second;
}

// Only elements take items; a comment or text throws. The new element is appended, so Joined keeps
// the place and the index.
TVEXMLElem* TVEXMLElems::Add(std::string_view name) {
  if (Parent.Node.type() != pugi::node_element) throw EVEXMLError("Only an element holds items");
  pugi::xml_node n = Parent.Node.append_child(pugi::node_element);
  n.set_name(Str(name).c_str());
  Joined(n);
  Parent.Doc.Followed();
  return Parent.Doc.Wrap(n);
}

TVEXMLElem* TVEXMLElems::Add(std::string_view name, std::string_view value) {
  TVEXMLElem* e = Add(name);
  e->SetValue(value);
  return e;
}

// Place moves the element when it is in the same pugixml document and copies it otherwise.
TVEXMLElem* TVEXMLElems::Add(TVEXMLElem& elem) { return Parent.Doc.Place(elem, Parent.Node, {}); }

// Index 0 puts the new element before the first item, which is after any value text.
TVEXMLElem* TVEXMLElems::AddFirst(std::string_view name) {
  TVEXMLElem* e = Insert(name, 0);
  return e;
}

TVEXMLElem* TVEXMLElems::AddFirst(TVEXMLElem& elem) { return Insert(elem, 0); }

// Appends a node of the given kind, such as a comment or text. Only elements take items.
TVEXMLElem* TVEXMLElems::AddKind(pugi::xml_node_type kind, std::string_view value) {
  if (Parent.Node.type() != pugi::node_element) throw EVEXMLError("Only an element holds items");
  // A text right at the start would read as the element's value: it goes after a value text.
  pugi::xml_node n = Parent.Node.append_child(kind);
  // In an element with no children, a new text would become the value; instead an empty value text
  // is appended first and the new text goes second. For example, an empty element given "x" ends
  // with children "" and "x", and "x" is item 0.
  if (kind == pugi::node_pcdata && n == Parent.Node.first_child()) {
    Parent.Node.remove_child(n);
    Parent.Node.append_child(pugi::node_pcdata);
    n = Parent.Node.append_child(pugi::node_pcdata);
    // The first node was added and removed without notices, so the list drops what it knew before
    // Joined runs.
    Forget();
  }
  n.set_value(Str(value).c_str());
  Joined(n);
  Parent.Doc.Followed();
  return Parent.Doc.Wrap(n);
}

TVEXMLElem* TVEXMLElems::Insert(TVEXMLElem& elem, std::int32_t index) {
  const std::int32_t count = Count();
  // index == count is allowed and makes ItemNode return an empty node, so Place appends.
  if (index < 0 || index > count) CheckIndex(index, count);
  return Parent.Doc.Place(elem, Parent.Node, ItemNode(index));
}

TVEXMLElem* TVEXMLElems::Insert(std::string_view name, std::int32_t index) {
  const std::int32_t count = Count();
  if (index < 0 || index > count) CheckIndex(index, count);
  // The range check runs before the kind check, so a bad index throws ERangeError even on a
  // non-element.
  if (Parent.Node.type() != pugi::node_element) throw EVEXMLError("Only an element holds items");
  const pugi::xml_node before = ItemNode(index);
  pugi::xml_node n = before ? Parent.Node.insert_child_before(pugi::node_element, before)
                            : Parent.Node.append_child(pugi::node_element);
  n.set_name(Str(name).c_str());
  Joined(n);
  Parent.Doc.Followed();
  return Parent.Doc.Wrap(n);
}

// The value text is not an item and stays; each removal goes through RemoveNode so caches and
// wrappers follow.
void TVEXMLElems::Clear() {
  for (pugi::xml_node n = FirstItemNode(); n;) {
    const pugi::xml_node next = n.next_sibling();
    Parent.Doc.RemoveNode(n);
    n = next;
  }
}

void TVEXMLElems::Delete(std::int32_t index) {
  CheckIndex(index, Count());
  Parent.Doc.RemoveNode(ItemNode(index));
}

void TVEXMLElems::Delete(std::string_view name) {
  // Only the first item that matches goes; a missing name does nothing.
  if (TVEXMLElem* e = ItemNamed(name)) Parent.Doc.RemoveNode(e->Node);
}

// Returns the index the element had, or -1 when it is not an item here, in which case nothing is
// removed.
std::int32_t TVEXMLElems::Remove(TVEXMLElem& elem) {
  const std::int32_t index = IndexOf(elem);
  if (index >= 0) Parent.Doc.RemoveNode(elem.Node);
  return index;
}

// Both indices must name existing items. Moving forward places the node after the target and
// moving back places it before, so it ends at index to either way: with A B C D, Move(0,2) gives B
// C A D and Move(3,1) gives A D B C.
void TVEXMLElems::Move(std::int32_t from, std::int32_t to) {
  const std::int32_t count = Count();
  CheckIndex(from, count);
  CheckIndex(to, count);
  if (from == to) return;
  const pugi::xml_node n = ItemNode(from);
  const pugi::xml_node at = ItemNode(to);
  // Both nodes are found before the list is told, because Leaving may drop the place that ItemNode
  // walks from.
  Leaving(n);
  if (from < to) Parent.Node.insert_move_after(n, at);
  else Parent.Node.insert_move_before(n, at);
  Joined(n);
  Parent.Doc.Followed();
}

std::int32_t TVEXMLElems::IndexOf(const TVEXMLElem& elem) const {
  // The parent check avoids building the table for a node that cannot be in it.
  if (elem.Node.parent() != Parent.Node) return -1;
  const std::lock_guard<std::recursive_mutex> guard(Parent.Doc.Lock());
  return Table().IndexOf(elem.Node);
}

std::int32_t TVEXMLElems::IndexOf(std::string_view name) const {
  const std::lock_guard<std::recursive_mutex> guard(Parent.Doc.Lock());
  const TVEXMLRun<pugi::xml_node>* run = Named(name);
  // Returns the whole-list index of the first matching item, not its place among items of that
  // name.
  return run ? Table().IndexOf(run->At(0)) : -1;
}

// A stable sort by raw full name in byte order; items with equal names keep their order. Each node
// is moved to the end in turn, so wrappers stay valid, and the value text stays first.
void TVEXMLElems::Sort() {
  std::vector<pugi::xml_node> nodes;
  for (pugi::xml_node n = FirstItemNode(); n; n = n.next_sibling()) nodes.push_back(n);
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](pugi::xml_node a, pugi::xml_node b) { return std::strcmp(a.name(), b.name()) < 0; });
  for (pugi::xml_node n : nodes) Parent.Node.append_move(n);
  Parent.Doc.Reshaped(Parent.Node);
}

// Sorts a list of original positions, so compare always receives each item's index before the
// sort. The tree is moved only after the sort is done, so a throw from compare leaves it as it
// was.
void TVEXMLElems::CustomSort(const std::function<std::int32_t(std::int32_t, std::int32_t)>& compare) {
  std::vector<pugi::xml_node> nodes;
  for (pugi::xml_node n = FirstItemNode(); n; n = n.next_sibling()) nodes.push_back(n);
  std::vector<std::int32_t> order(nodes.size());
  std::iota(order.begin(), order.end(), 0);
  // compare may load or cut the tree, which frees this list and its parent:
  // after it, only the document is asked.
  TVEXML& doc = Parent.Doc;
  // Generation() is compared after each call to compare; the list and its parent are not touched
  // again until the sort ends.
  const std::uint64_t generation = doc.Generation();
  // The list stays as it is while compare runs, so its indices hold.
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    const bool less = compare(a, b) < 0;
    if (doc.Generation() != generation) throw EVEXMLError("XML list changed while sorting");
    return less;
  });
  // Appending each node in the new order moves it after the rest, and the last one appended ends
  // up last.
  for (std::int32_t i : order) Parent.Node.append_move(nodes[static_cast<std::size_t>(i)]);
  Parent.Doc.Reshaped(Parent.Node);
}

TVEXMLNamedElems::TVEXMLNamedElems(TVEXMLElems& elems, std::string name) : Elems(elems), Name(std::move(name)) {
  HostClass = &VeskApiClasses::XMLNamedElems;
}
TVEXMLNamedElems::~TVEXMLNamedElems() { ForgetMe(this); }

// Gives the index-th item matching Name under the same rule as Named, or an empty node when there
// is none.
pugi::xml_node TVEXMLNamedElems::NodeAt(std::int32_t index) const {
  const std::lock_guard<std::recursive_mutex> guard(Elems.Parent.Doc.Lock());
  const TVEXMLRun<pugi::xml_node>* run = Elems.Named(Name);
  return run ? run->At(index) : pugi::xml_node();
}

// Turns a position among same-named items into a position in the whole list, or -1 when there is
// no such item.
std::int32_t TVEXMLNamedElems::ListIndex(std::int32_t index) const {
  const pugi::xml_node n = NodeAt(index);
  if (!n) return -1;
  const std::lock_guard<std::recursive_mutex> guard(Elems.Parent.Doc.Lock());
  return Elems.Table().IndexOf(n);
}

std::int32_t TVEXMLNamedElems::Count() const {
  const std::lock_guard<std::recursive_mutex> guard(Elems.Parent.Doc.Lock());
  const TVEXMLRun<pugi::xml_node>* run = Elems.Named(Name);
  return run ? run->Count() : 0;
}

TVEXMLElem* TVEXMLNamedElems::Item(std::int32_t index) const { return Elems.Parent.Doc.Wrap(NodeAt(index)); }

// Inserts before the first item with this name, or at the end if there is none. With items a, x,
// b, x and Name "x", the new element goes to index 1.
TVEXMLElem* TVEXMLNamedElems::AddFirst() {
  const std::int32_t first = ListIndex(0);
  return Elems.Insert(Name, first < 0 ? Elems.Count() : first);
}

void TVEXMLNamedElems::Clear() {
  for (pugi::xml_node n = Elems.FirstItemNode(); n;) {
    const pugi::xml_node next = n.next_sibling();
    // Matches uses the same name rule as Named, so this removes exactly the nodes that Count
    // counts.
    if (n.type() == pugi::node_element && TVEXMLName::Matches(n.name(), Name)) Elems.Parent.Doc.RemoveNode(n);
    n = next;
  }
}

void TVEXMLNamedElems::Delete(std::int32_t index) {
  CheckIndex(index, Count());
  Elems.Parent.Doc.RemoveNode(NodeAt(index));
}

void TVEXMLNamedElems::Move(std::int32_t from, std::int32_t to) {
  const std::int32_t count = Count();
  CheckIndex(from, count);
  CheckIndex(to, count);
  // Translates both positions to the whole list. With items x a x b x, Move(0,2) becomes a
  // whole-list Move(0,4), which puts the first x after the last one.
  Elems.Move(ListIndex(from), ListIndex(to));
}

std::int32_t TVEXMLNamedElems::IndexOf(const TVEXMLElem& elem) const {
  if (elem.Node.parent() != Elems.Parent.Node) return -1;
  const std::lock_guard<std::recursive_mutex> guard(Elems.Parent.Doc.Lock());
  const TVEXMLRun<pugi::xml_node>* run = Elems.Named(Name);
  return run ? run->IndexOf(elem.Node) : -1;
}

// A linear search for the first same-named item whose Value equals value; every node it checks
// gets a wrapper through Wrap.
std::int32_t TVEXMLNamedElems::IndexOfValue(std::string_view value) const {
  for (std::int32_t i = 0;; ++i) {
    const pugi::xml_node n = NodeAt(i);
    if (!n) return -1;
    if (Elems.Parent.Doc.Wrap(n)->Value() == value) return i;
  }
}

// Attribute lists -------------------------------------------------------------------

TVEXMLProps::TVEXMLProps(TVEXMLElem& parent) : Parent(parent) { HostClass = &VeskApiClasses::XMLProps; }
TVEXMLProps::~TVEXMLProps() { ForgetMe(this); }

// The same epoch rule as the item list, applied to this element's attributes in order.
const TVEXMLRun<pugi::xml_attribute>& TVEXMLProps::Table() const {
  if (Current() && attrs_.Known) return attrs_.Table;
  attrs_.Table = {};
  for (pugi::xml_attribute a = Parent.Node.first_attribute(); a; a = a.next_attribute()) attrs_.Table.Append(a);
  Parent.Doc.itemSteps_ += attrs_.Table.Items.size();
  attrs_.Known = true;
  return attrs_.Table;
}

pugi::xml_attribute TVEXMLProps::AttrAt(std::int32_t index) const {
  const std::lock_guard<std::recursive_mutex> guard(Parent.Doc.Lock());
  return Table().At(index);
}

std::int32_t TVEXMLProps::Count() const {
  const std::lock_guard<std::recursive_mutex> guard(Parent.Doc.Lock());
  return Table().Count();
}

TVEXMLProp* TVEXMLProps::Item(std::int32_t index) const { return Parent.Doc.WrapProp(AttrAt(index), &Parent); }

// A moved epoch drops every attribute cache and restamps, and false tells the caller to rebuild.
bool TVEXMLProps::Current() const {
  if (attrs_.Epoch == Parent.Doc.epoch_) return true;
  Forget();
  attrs_.Epoch = Parent.Doc.epoch_;
  return false;
}

// Every attribute is filed under its local name, and prefixed ones also under their full name,
// each run in attribute order. A bare name therefore finds prefixed attributes too: with x:id then
// id, ItemNamed("id") gives x:id.
TVEXMLProp* TVEXMLProps::ItemNamed(std::string_view name) const {
  const std::lock_guard<std::recursive_mutex> guard(Parent.Doc.Lock());
  if (!Current() || !attrs_.NamesKnown) {
    attrs_.ByLocal.clear();
    attrs_.ByFull.clear();
    // The first of each name answers.
    std::uint64_t steps = 0;
    for (pugi::xml_attribute a = Parent.Node.first_attribute(); a; a = a.next_attribute(), ++steps) {
      const std::string_view full = a.name(), local = TVEXMLName::Local(full);
      attrs_.ByLocal[Str(local)].Append(a);
      if (local.size() != full.size()) attrs_.ByFull[Str(full)].Append(a);
    }
    Parent.Doc.itemSteps_ += steps;
    attrs_.NamesKnown = true;
  }
  const auto& by = name.find(':') == std::string_view::npos ? attrs_.ByLocal : attrs_.ByFull;
  const auto it = by.find(Str(name));
  return it == by.end() ? nullptr : Parent.Doc.WrapProp(it->second.At(0), &Parent);
}

// Appends, because index == count.
TVEXMLProp* TVEXMLProps::Add(std::string_view name, std::string_view value) {
  return Insert(Count(), name, value);
}

TVEXMLProp* TVEXMLProps::Insert(std::int32_t index, std::string_view name, std::string_view value) {
  const std::int32_t count = Count();
  if (index < 0 || index > count) CheckIndex(index, count);
  const std::string n(name);
  const pugi::xml_attribute before = AttrAt(index);
  // When before is empty, the new attribute is appended.
  pugi::xml_attribute a =
      before ? Parent.Node.insert_attribute_before(n.c_str(), before) : Parent.Node.append_attribute(n.c_str());
  // pugixml gives an empty attribute for nodes that cannot carry one: only elements and
  // declarations can.
  if (!a) throw EVEXMLError("This kind of element holds no attributes");
  a.set_value(Str(value).c_str());
  // Appended: the table keeps; anywhere else it is made again when asked.
  if (attrs_.Known && !before) attrs_.Table.Append(a);
  else attrs_.Known = false;
  attrs_.NamesKnown = false;
  return Parent.Doc.WrapProp(a, &Parent);
}

// RemoveAttribute destroys each attribute's wrapper; next is read first because a is gone after
// removal.
void TVEXMLProps::Clear() {
  for (pugi::xml_attribute a = Parent.Node.first_attribute(); a;) {
    const pugi::xml_attribute next = a.next_attribute();
    Parent.Doc.RemoveAttribute(Parent.Node, a);
    a = next;
  }
  Forget();
}

void TVEXMLProps::Leaving(pugi::xml_attribute a) {
  if (!Current()) return;
  // Between the ends the table goes, while the names keep: a is often at an
  // end of its own name's attributes (always when names are unique).
  if (attrs_.Known && !attrs_.Table.RemoveEnd(a)) attrs_.Known = false;
  if (!attrs_.NamesKnown) return;
  const std::string_view full = a.name(), local = TVEXMLName::Local(full);
  auto leave = [&](std::unordered_map<std::string, TVEXMLRun<pugi::xml_attribute>>& by, std::string_view key) {
    const auto it = by.find(Str(key));
    if (it == by.end() || !it->second.RemoveEnd(a)) attrs_.NamesKnown = false;
    else if (it->second.Count() == 0) by.erase(it);
  };
  leave(attrs_.ByLocal, local);
  if (local.size() != full.size()) leave(attrs_.ByFull, full);
}

void TVEXMLProps::Delete(std::int32_t index) {
  CheckIndex(index, Count());
  const pugi::xml_attribute a = AttrAt(index);
  Leaving(a);
  Parent.Doc.RemoveAttribute(Parent.Node, a);
}

void TVEXMLProps::Delete(std::string_view name) {
  if (TVEXMLProp* p = ItemNamed(name)) {
    const pugi::xml_attribute a = p->Attr;
    Leaving(a);
    Parent.Doc.RemoveAttribute(Parent.Node, a);
  }
}

// Prolog ----------------------------------------------------------------------------

TVEXMLElemsProlog::TVEXMLElemsProlog(TVEXML& doc) : Doc(doc) { HostClass = &VeskApiClasses::XMLElemsProlog; }
TVEXMLElemsProlog::~TVEXMLElemsProlog() { ForgetMe(this); }

// Counts the document-level nodes before the root element, or all of them when there is no root.
std::int32_t TVEXMLElemsProlog::Count() const {
  std::int32_t count = 0;
  for (pugi::xml_node n = Doc.Document().first_child(); n && n.type() != pugi::node_element; n = n.next_sibling())
    ++count;
  return count;
}

// Stops at the root element, or at the end, as it walks; either stop gives nullptr, since an empty
// node's type is not element and Wrap returns nullptr for it.
TVEXMLElem* TVEXMLElemsProlog::Item(std::int32_t index) const {
  if (index < 0) return nullptr;
  pugi::xml_node n = Doc.Document().first_child();
  for (; n && n.type() != pugi::node_element && index > 0; --index) n = n.next_sibling();
  return n.type() == pugi::node_element ? nullptr : Doc.Wrap(n);
}

// New prolog nodes go just before the root, or at the end when there is none. Reshaped bumps the
// generation, and a sort callback that adds one fails as a result.
pugi::xml_node TVEXMLElemsProlog::Before(pugi::xml_node_type kind) {
  pugi::xml_document& d = Doc.Document();
  const pugi::xml_node root = d.document_element();
  Doc.Reshaped(d);
  return root ? d.insert_child_before(kind, root) : d.append_child(kind);
}

TVEXMLElem* TVEXMLElemsProlog::AddComment(std::string_view text) {
  pugi::xml_node n = Before(pugi::node_comment);
  n.set_value(Str(text).c_str());
  return Doc.Wrap(n);
}

TVEXMLElem* TVEXMLElemsProlog::AddDocType(std::string_view text) {
  pugi::xml_node n = Before(pugi::node_doctype);
  n.set_value(Str(text).c_str());
  return Doc.Wrap(n);
}

TVEXMLElem* TVEXMLElemsProlog::AddStyleSheet(std::string_view type, std::string_view href) {
  pugi::xml_node n = Before(pugi::node_pi);
  n.set_name("xml-stylesheet");
  // The type and href texts are copied as given between the quotes.
  n.set_value(("type=\"" + Str(type) + "\" href=\"" + Str(href) + "\"").c_str());
  return Doc.Wrap(n);
}

// Removes only document-level nodes before the root element; the root and whatever follows it
// stay.
void TVEXMLElemsProlog::Clear() {
  for (pugi::xml_node n = Doc.Document().first_child(); n && n.type() != pugi::node_element;) {
    const pugi::xml_node next = n.next_sibling();
    Doc.RemoveNode(n);
    n = next;
  }
}

// Only a declaration that is the first child counts; without one, every key reads empty.
std::string TVEXMLElemsProlog::Get(const char* key) const {
  const pugi::xml_node first = Doc.Document().first_child();
  return first.type() == pugi::node_declaration ? TVEXMLDeclaration::Get(first, key) : std::string();
}

void TVEXMLElemsProlog::Set(const char* key, std::string_view value) {
  pugi::xml_document& d = Doc.Document();
  // The declaration is created named "xml" at the very front when it is missing, so a set always
  // succeeds.
  pugi::xml_node decl = d.first_child().type() == pugi::node_declaration ? d.first_child() : pugi::xml_node();
  if (!decl) {
    decl = d.prepend_child(pugi::node_declaration);
    decl.set_name("xml");
    Doc.Reshaped(d);
  }
  TVEXMLDeclaration::Set(decl, key, value);
  // The declaration's attributes changed, so any cached attribute list for it is dropped.
  Doc.AttributesChanged(decl);
}

// Only the exact text "yes" reads as true; "Yes" reads as false.
bool TVEXMLElemsProlog::StandAlone() const { return Get("standalone") == "yes"; }
void TVEXMLElemsProlog::SetStandAlone(bool v) { Set("standalone", v ? "yes" : "no"); }

// Documents -------------------------------------------------------------------------

TVEXML::TVEXML() : prolog_(std::make_unique<TVEXMLElemsProlog>(*this)) { HostClass = &VeskApiClasses::XML; }

// Wrappers go before the document reports itself gone: first the prolog, then attribute wrappers,
// then element wrappers, which own their lists.
TVEXML::~TVEXML() {
  prolog_.reset();
  props_.clear();
  elems_.clear();
  ForgetMe(this);
}

// One wrapper per node, made on first ask and kept until the node leaves; nullptr for an empty
// node and for the document node itself.
TVEXMLElem* TVEXML::Wrap(pugi::xml_node node) {
  if (!node || node.type() == pugi::node_document) return nullptr;
  const std::lock_guard<std::recursive_mutex> guard(lock_);
  std::unique_ptr<TVEXMLElem>& slot = elems_[node.internal_object()];
  if (!slot) {
    switch (node.type()) {
      case pugi::node_comment: slot = std::make_unique<TVEXMLElemComment>(*this, node); break;
      case pugi::node_cdata: slot = std::make_unique<TVEXMLElemCData>(*this, node); break;
      case pugi::node_pcdata: slot = std::make_unique<TVEXMLElemText>(*this, node); break;
      case pugi::node_declaration: slot = std::make_unique<TVEXMLElemHeader>(*this, node); break;
      case pugi::node_doctype: slot = std::make_unique<TVEXMLElemDocType>(*this, node); break;
      case pugi::node_pi: slot = std::make_unique<TVEXMLElemSheet>(*this, node); break;
      default: slot = std::make_unique<TVEXMLElemClassic>(*this, node); break;
    }
  }
  return slot.get();
}

// parent is stored only when the wrapper is made, so later calls with another parent get back the
// first one.
TVEXMLProp* TVEXML::WrapProp(pugi::xml_attribute attr, TVEXMLElem* parent) {
  if (!attr) return nullptr;
  const std::lock_guard<std::recursive_mutex> guard(lock_);
  std::unique_ptr<TVEXMLProp>& slot = props_[attr.internal_object()];
  if (!slot) slot = std::make_unique<TVEXMLProp>(*this, attr, parent);
  return slot.get();
}

// Forgets only this node and its attributes, not its children; RemoveNode calls it once for each
// node on the way up.
void TVEXML::Forget(pugi::xml_node node) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) props_.erase(a.internal_object());
  elems_.erase(node.internal_object());
}

TVEXMLElem* TVEXML::WrapperOf(pugi::xml_node node) {
  const auto it = elems_.find(node.internal_object());
  return it == elems_.end() ? nullptr : it->second.get();
}

// Gives nullptr when the parent has no wrapper or has not yet made its list; in that case there is
// no cache to tell.
TVEXMLElems* TVEXML::ListOf(pugi::xml_node parent) {
  TVEXMLElem* w = WrapperOf(parent);
  return w ? w->items_.get() : nullptr;
}

// The only place that increments generation_, which CustomSort watches; it also drops the item and
// attribute caches of parent.
void TVEXML::Reshaped(pugi::xml_node parent) {
  ++generation_;
  if (TVEXMLElems* list = ListOf(parent)) list->Forget();
  AttributesChanged(parent);
}

// The order and count are unchanged, so only the name maps of the list holding the node are
// dropped.
void TVEXML::Renamed(pugi::xml_node node) {
  if (TVEXMLElems* list = ListOf(node.parent())) list->DropNames();
}

void TVEXML::AttributesChanged(pugi::xml_node owner) {
  if (TVEXMLElem* w = WrapperOf(owner); w && w->props_) w->props_->Forget();
}

// Empty or parentless nodes, such as the document or a node already detached, are ignored. The
// list is told before anything is removed.
void TVEXML::RemoveNode(pugi::xml_node node) {
  if (!node || !node.parent()) return;
  if (TVEXMLElems* list = ListOf(node.parent())) list->Leaving(node);
  // Leaves first, so pugixml never frees a subtree by recursion.
  pugi::xml_node cur = node;
  // Removes the deepest first child each time, then climbs. For A holding B(C) and D, the order is
  // C, B, D, and finally A; each node's wrappers go just before the node is freed.
  for (;;) {
    while (cur.first_child()) cur = cur.first_child();
    pugi::xml_node parent = cur.parent();
    const bool last = cur == node;
    Forget(cur);
    parent.remove_child(cur);
    if (last) break;
    cur = parent;
  }
  Followed();
}

// The wrapper is destroyed before pugixml frees the attribute.
void TVEXML::RemoveAttribute(pugi::xml_node owner, pugi::xml_attribute attr) {
  props_.erase(attr.internal_object());
  owner.remove_attribute(attr);
}

// A copy has the same shape as its source, so a lockstep pre-order walk pairs each source node
// with its copy; attribute wrappers are paired by position.
void TVEXML::Rekey(pugi::xml_node from, pugi::xml_node to) {
  // Copies have the same shape: walk both in step.
  const pugi::xml_node fromTop = from;
  const pugi::xml_node toTop = to;
  while (from) {
    if (auto it = elems_.find(from.internal_object()); it != elems_.end()) {
      std::unique_ptr<TVEXMLElem> w = std::move(it->second);
      elems_.erase(it);
      w->Node = to;
      // The moved wrapper's list caches pointed into the old nodes, so they are dropped.
      if (w->items_) w->items_->Forget();
      if (w->props_) w->props_->Forget();
      elems_[to.internal_object()] = std::move(w);
    }
    for (pugi::xml_attribute a = from.first_attribute(), b = to.first_attribute(); a && b;
         a = a.next_attribute(), b = b.next_attribute()) {
      if (auto it = props_.find(a.internal_object()); it != props_.end()) {
        std::unique_ptr<TVEXMLProp> w = std::move(it->second);
        props_.erase(it);
        w->Attr = b;
        props_[b.internal_object()] = std::move(w);
      }
    }
    from = NextInTree(from, fromTop);
    to = NextInTree(to, toTop);
  }
}

// Within one pugixml document the node is moved and keeps its wrapper. Across documents it is
// copied: a node from this document's spare tree takes its wrappers along, and any other node is
// left where it is, with the copy getting a fresh wrapper.
TVEXMLElem* TVEXML::Place(TVEXMLElem& elem, pugi::xml_node parent, pugi::xml_node before) {
  const pugi::xml_node node = elem.Node;
  const pugi::xml_node home = node.root();
  TVEXMLElems* to = ListOf(parent);
  pugi::xml_node placed;
  if (home == parent.root()) {
    // Moving a node under itself or under one of its descendants is refused before anything
    // changes.
    if (IsAncestorOrSelf(node, parent)) throw EVEXMLError("An element can not hold itself");
    TVEXMLElems* from = ListOf(node.parent());
    if (from) from->Leaving(node);
    placed = before ? parent.insert_move_before(node, before) : parent.append_move(node);
    // pugixml refuses some kinds in some places. The source list was already told the node left,
    // so it forgets its state before the throw.
    if (!placed) {
      if (from) from->Forget();
      throw EVEXMLError("This kind of element can not go here");
    }
    if (to) to->Joined(placed);
    Followed();
    return &elem;
  }
  placed = before ? parent.insert_copy_before(node, before) : parent.append_copy(node);
  if (!placed) throw EVEXMLError("This kind of element can not go here");
  if (to) to->Joined(placed);
  Followed();
  // Only an element this document made and has not placed yet moves its wrappers over; anything
  // else returns the copy's own wrapper.
  if (&elem.Doc != this || home != spare_) return Wrap(placed);
  // One of ours not placed yet: its wrappers move with it.
  Rekey(node, placed);
  pugi::xml_node cur = node;
  for (;;) {
    while (cur.first_child()) cur = cur.first_child();
    pugi::xml_node up = cur.parent();
    const bool last = cur == node;
    // The spare original is freed leaves-first, like RemoveNode, with no Forget, since Rekey
    // already moved every wrapper found in it to the copy.
    up.remove_child(cur);
    if (last) break;
    cur = up;
  }
  return &elem;
}

// New nodes start in the spare document and join the tree through Place. Declarations and
// stylesheet instructions get their fixed names here.
TVEXMLElem* TVEXML::MakeElement(pugi::xml_node_type kind) {
  pugi::xml_node n = spare_.append_child(kind);
  if (kind == pugi::node_declaration) n.set_name("xml");
  if (kind == pugi::node_pi) n.set_name("xml-stylesheet");
  return Wrap(n);
}

TVEXMLElem* TVEXML::Root() {
  pugi::xml_node root = document_.document_element();
  // Without a root, an element with an empty name is appended, and the document-level caches are
  // dropped.
  if (!root) {
    root = document_.append_child(pugi::node_element);
    Reshaped(document_);
  }
  return Wrap(root);
}

void TVEXML::SetRoot(TVEXMLElem* elem) {
  TVEXMLElem* root = Root();
  // The root keeps its wrapper and takes a copy of elem's content; a null elem, or the root
  // itself, only makes sure a root exists.
  if (elem && elem != root) root->Assign(*elem);
}

// Copies the other prolog into a scratch document first, then clears this one and inserts the
// copies before the root in the same order. A null other just clears the prolog.
void TVEXML::SetProlog(TVEXMLElemsProlog* other) {
  if (other == prolog_.get()) return;
  pugi::xml_document copy;
  if (other)
    for (pugi::xml_node n = other->Doc.Document().first_child(); n && n.type() != pugi::node_element;
         n = n.next_sibling())
      copy.append_copy(n);
  prolog_->Clear();
  const pugi::xml_node root = document_.document_element();
  for (pugi::xml_node n = copy.first_child(); n; n = n.next_sibling())
    root ? document_.insert_copy_before(n, root) : document_.append_copy(n);
  Reshaped(document_);
}

// The maps are cleared before the tree is replaced, so no wrapper outlives the nodes it points to.
void TVEXML::Reset(pugi::xml_document&& parsed) {
  // Every wrapper goes with the old tree, the unplaced elements too.
  props_.clear();
  elems_.clear();
  spare_.reset();
  document_ = std::move(parsed);
  Changed();
}

// The text is taken as UTF-8 whatever its declaration says; LoadFromBytes lets pugixml detect the
// encoding instead.
void TVEXML::LoadFromString(std::string_view utf8) {
  pugi::xml_document parsed;
  ParseDocument(parsed, utf8, pugi::encoding_utf8);
  Reset(std::move(parsed));
}

void TVEXML::LoadFromBytes(std::string_view bytes) {
  pugi::xml_document parsed;
  ParseDocument(parsed, bytes, pugi::encoding_auto);
  Reset(std::move(parsed));
}

void TVEXML::LoadFromStream(TStream& stream) { LoadFromBytes(VeskReadRest(stream)); }

// Always prints UTF-8, whatever encoding the document was loaded from.
std::string TVEXML::Print(pugi::xml_node node, const std::string& indent) {
  StringWriter w;
  node.print(w, indent.c_str(), Format(indent), pugi::encoding_utf8);
  return std::move(w.text);
}

std::string TVEXML::SaveToString() const {
  StringWriter w;
  document_.save(w, IndentString.c_str(), Format(IndentString), pugi::encoding_utf8);
  return std::move(w.text);
}

void TVEXML::SaveToStream(TStream& stream) const {
  const std::string text = SaveToString();
  // An empty document writes nothing to the stream.
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// Gives a flat list in document order: each element as (true, name), then each of its attributes
// as (false, name, value), and each text or CDATA as (false, parent's name, text). Comments,
// instructions and the declaration are skipped.
std::vector<TVEXML::TParsed> TVEXML::ParsedItems() const {
  std::vector<TParsed> out;
  const pugi::xml_node top = document_;
  for (pugi::xml_node n = NextInTree(top, top); n; n = NextInTree(n, top)) {
    if (n.type() == pugi::node_element) {
      out.push_back({true, n.name(), {}});
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        out.push_back({false, a.name(), a.value()});
    } else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      out.push_back({false, n.parent().name(), n.value()});
    }
  }
  return out;
}

void VeskXMLCustomSort(TQelExecutionData& d, TVEXMLElems& list, const TQelNativeMethodPointer& compare) {
  // A nil method pointer is refused before any sorting starts.
  if (!compare.Code) throw EQelNullReferenceError("Method pointer can not be nil");
  TVEXML& doc = list.Parent.Doc;
  // The document's host object is looked up and kept in hold until the sort ends, and the list's
  // handle is passed to the script as sender.
  const auto hold = d.HostObject(d.HandleOfHostObject(QelHostPointer(&doc), doc.HostClass));
  const TQelCallArg sender =
      TQelCallArg::Tagged(TQelCallArg::Object, d.HandleOfHostObject(QelHostPointer(&list), list.HostClass));
  // The script gets sender and two original indices; its Int result is cut to 32 bits, and only
  // its sign matters to CustomSort.
  list.CustomSort([&](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(
        QelCallScriptFunction(d, compare, {sender, TQelCallArg::Int32(a), TQelCallArg::Int32(b)}).Int);
  });
}

}  // namespace vesk
