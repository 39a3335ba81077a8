/*
 * Loads and saves trees of GUI items as XML. LoadFromURL builds a TVEGUIReader whose LoadFile
 * parses one document, loads its fonts and hands the root element to LoadItem. LoadItem sets the
 * theme, the depth and a children pass around each item's LoadFromXML, which reads through the
 * reader and recurses by LoadChildren. LoadChildren makes items by Type through a four-slot class
 * cache and follows links into other files, bounded by Roots, the chain of open files and the
 * depth limits. The reader's theme, URL, FChain, FGathered and FChildrenPass are restored when a
 * load returns or throws; SaveToXML writes the same layout back.
 */
#include "Engine/gui/VEGUIXML.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "Engine/component/VEComponent.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/font/VEFont.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/media/VEResourceFile.h"
#include "Engine/sound/VESoundBase.h"

namespace vesk {

namespace {

// Lowers byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
// It is used so that "FILE" and "File" compare equal to "file".
std::string Lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TVESoundResource* FindSound(TVEEngineData* engine, const std::string& name) {
  // No engine or an empty name gives no sound.
  if (!engine || name.empty()) return nullptr;
  return engine->SoundResource().GetItemByName(name);
}

const char* LiveSoundName(TVESoundResource* sound) {
  // A sound that is no longer alive gives null, so SaveToXML writes no name for it.
  if (!TVEComponentLibrary::IsAlive(sound)) return nullptr;
  return sound->Name().c_str();
}

std::string ChainKey(const TVEURL& url) {
  // A file URL is keyed by its canonical path, so two spellings of one file, such as "a/../b.xml"
  // and "b.xml", share a key for the cycle check in LoadChildren; other schemes, or a failed
  // canonicalisation, use the URL text.
  if (Lowered(url.Scheme) == "file") {
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(TVEURLHelper::ToPath(url), ec);
    if (!ec && !p.empty()) return "file:" + p.string();
  }
  return url.ToString();
}

// The events element as the parser prints it raw. The usual one (a few
// names and plain values, no children) is written here, measured first so
// the text is made once: printing through the library costs hundreds of
// instructions per element.
void PrintEvents(const TVEXMLElement& events, std::string& out) {
  // Cleared first, so EventsText ends up holding only this element.
  out.clear();
  // A value with a control byte or an XML special character would need escaping, so it sends the
  // element to the library printer.
  const auto plain = [](std::string_view text) {
    for (const char c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'')
        return false;
    return true;
  };
  // More than 16 attributes also goes to the library printer.
  constexpr std::size_t kMaxPlain = 16;
  std::array<std::pair<std::string_view, std::string_view>, kMaxPlain> pairs;
  std::size_t count = 0;
  const std::string_view tag = events.name();
  // For example, tag "Events" with OnClick="Go" gives 6+3 plus 7+2+4, which is 22, the exact size
  // of <Events OnClick="Go"/>.
  std::size_t length = tag.size() + 3;  // "<" tag "/>"
  // Any child, element or text, rules out the short form.
  bool simple = GUIIsNone(events.first_child());
  for (pugi::xml_attribute a = events.first_attribute(); simple && !GUIIsNone(a); a = a.next_attribute()) {
    if (count == kMaxPlain) {
      simple = false;
      break;
    }
    const std::string_view name = a.name(), value = a.value();
    // A value that is not plain clears simple, and the loop condition stops there.
    simple = plain(value);
    pairs[count++] = {name, value};
    length += name.size() + value.size() + 4;  // " " name "=\"" value "\""
  }
  if (simple) {
    out.reserve(length);
    out.append("<").append(tag);
    for (std::size_t i = 0; i < count; ++i)
      out.append(" ").append(pairs[i].first).append("=\"").append(pairs[i].second).append("\"");
    out.append("/>");
    return;
  }
  struct TTextWriter : pugi::xml_writer {
    std::string& Text;
    explicit TTextWriter(std::string& text) : Text(text) {}
    void write(const void* data, std::size_t bytes) override { Text.append(static_cast<const char*>(data), bytes); }
  };
  TTextWriter writer(out);
  // format_raw prints without indentation or line breaks, the same single line as the short form.
  events.print(writer, "", pugi::format_raw);
}

}  // namespace

void TVEGUIItem::LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) {
  // One pass over the attributes and one over the children instead of a
  // look-up per key (a GUI file has thousands of items); the first of a name
  // counts, as a look-up would find it.
  // Type and Theme are the reader's.
  [[maybe_unused]] const auto [name, enabled, visible, tabStop, tabIndex, mouseTransparent, masterAlpha, clipContent,
                               typeKey, themeKey] = reader.ItemAttributes(element);
  // The label's keys are its own.
  const auto [anchorsElement, soundsElement, position, size, events, children, textOut, text, textColor, textBorder,
               popupMenu] = reader.ItemChildren(element);
  // A missing Name attribute gives pugixml's empty value, so the item gets an empty name.
  SetName(name.value());
  FEnabled = GUIAttrBool(enabled, true);
  FVisible = GUIAttrBool(visible, true);
  // TabStop defaults to CanFocus(), which matches SaveToXML writing TabStop="0" only for focusable
  // items.
  TabStop = GUIAttrBool(tabStop, CanFocus());
  TabIndex = GUIAttrInt(tabIndex, 0);
  SetMouseTransparent(GUIAttrBool(mouseTransparent, false));
  MasterAlpha = GUIAttrFloat(masterAlpha, 1.0f);
  // The default is the item's current value, so whatever the constructor set survives a file that
  // omits the key.
  ClipContent = GUIAttrBool(clipContent, ClipContent);
  // Inside Anchors, Left and Top default on and Right and Bottom off: <Anchors Right="1"/> gives
  // akLeft|akTop|akRight.
  if (!GUIIsNone(anchorsElement)) {
    static constexpr TGUIKeys kAnchors{{"Left", "Top", "Right", "Bottom", "Enabled"}};
    const auto [left, top, right, bottom, on] = GUIFirstAttributes(anchorsElement, kAnchors);
    TVEAnchors anchors = 0;
    if (GUIAttrBool(left, true)) anchors |= akLeft;
    if (GUIAttrBool(top, true)) anchors |= akTop;
    if (GUIAttrBool(right, false)) anchors |= akRight;
    if (GUIAttrBool(bottom, false)) anchors |= akBottom;
    SetAnchors(anchors);
    AnchorsDisabled = !GUIAttrBool(on, true);
  } else {
    SetAnchors(akLeft | akTop);
  }
  const TVEGUITheme* theme = reader.Themes.GetCurrent();
  TVEEngineData* engine = reader.EngineData;
  // The theme's sounds come first as defaults.
  ClickSound = FindSound(engine, theme->SoundClick);
  FocusSound = FindSound(engine, theme->SoundFocus);
  MouseInSound = FindSound(engine, theme->SoundMouseIn);
  MouseOutSound = FindSound(engine, theme->SoundMouseOut);
  KeyPressSound = FindSound(engine, theme->SoundKeyPress);
  // When the element is present, all five sounds are looked up again from its text, so the theme's
  // sounds are replaced, not merged.
  if (const TVEXMLElement s = soundsElement; !GUIIsNone(s)) {
    ClickSound = FindSound(engine, XMLAttrText(s, "Click"));
    FocusSound = FindSound(engine, XMLAttrText(s, "Focus"));
    MouseInSound = FindSound(engine, XMLAttrText(s, "MouseIn"));
    MouseOutSound = FindSound(engine, XMLAttrText(s, "MouseOut"));
    KeyPressSound = FindSound(engine, XMLAttrText(s, "KeyPress"));
  }
  // An absent Position or Size keeps the current value.
  if (!GUIIsNone(position)) Position = GUIReadVec3(position);
  if (!GUIIsNone(size)) FSize = GUIReadVec3(size);
  // The events are kept as text and parsed again on save.
  if (!GUIIsNone(events)) PrintEvents(events, EventsText);
  // Children come last, after this item's own state is set.
  if (!GUIIsNone(children)) reader.LoadChildren(children, this);
}

void TVEGUIItem::SaveToXML(TVEXMLElement element) const {
  XMLSetAttr(element, "Name", FName);
  GUISetBool(element, "Enabled", FEnabled);
  GUISetBool(element, "Visible", FVisible);
  // A non-focusable item writes neither key, and reading it back gives TabStop = CanFocus(), which
  // is false.
  if (CanFocus()) {
    if (TabStop)
      XMLSetAttr(element, "TabIndex", TVEConverter::IntToText(TabIndex));
    else
      XMLSetAttr(element, "TabStop", "0");
  }
  if (FMouseTransparent) GUISetBool(element, "MouseTransparent", true);
  // Written when not at their defaults, so that a save keeps everything a read takes.
  if (MasterAlpha != 1.0f) XMLSetAttr(element, "MasterAlpha", TVEConverter::FloatToText(MasterAlpha, 8));
  if (ClipContent) GUISetBool(element, "ClipContent", true);
  // Anchors is always written with all five keys.
  TVEXMLElement anchors = element.append_child("Anchors");
  GUISetBool(anchors, "Left", FAnchors & akLeft);
  GUISetBool(anchors, "Top", FAnchors & akTop);
  GUISetBool(anchors, "Right", FAnchors & akRight);
  GUISetBool(anchors, "Bottom", FAnchors & akBottom);
  GUISetBool(anchors, "Enabled", !AnchorsDisabled);
  const std::pair<const char*, TVESoundResource*> sounds[] = {{"Click", ClickSound},
                                                               {"Focus", FocusSound},
                                                               {"MouseIn", MouseInSound},
                                                               {"MouseOut", MouseOutSound},
                                                               {"KeyPress", KeyPressSound}};
  TVEXMLElement soundElement;
  for (const auto& [key, sound] : sounds)
    if (const char* name = LiveSoundName(sound)) {
      // The sounds element is made only on the first live sound, so no empty element is written.
      if (!soundElement) soundElement = element.append_child("sounds");
      XMLSetAttr(soundElement, key, name);
    }
  GUIWriteVec3(Position, element.append_child("Position"));
  GUIWriteVec3(FSize, element.append_child("Size"));
  if (!EventsText.empty()) {
    pugi::xml_document events;
    // Text that does not parse is dropped; otherwise its root is copied in under the name Events.
    if (events.load_string(EventsText.c_str()) && events.document_element())
      element.append_copy(events.document_element()).set_name("Events");
  }
  TVEXMLElement children = element.append_child("Children");
  for (const TVEGUIItem* child : FChildren.FItems) {
    if (IsInternalChild(child)) continue;
    // Each saved child carries its class name as Type, which LoadChildren resolves through
    // FindClass.
    TVEXMLElement e = children.append_child("item");
    XMLSetAttr(e, "Type", child->ClassType().Name);
    child->SaveToXML(e);
  }
}

bool TVEGUIItem::LoadFromURL(const TVEURL& url, TVEGUIItem* item, TVEGUIThemes& themes, TVEEngineData* engineData) {
  TVEGUIReader reader(themes, engineData);
  if (Lowered(url.Scheme) == "file") {
    std::error_code ec;
    const auto folder = std::filesystem::weakly_canonical(TVEURLHelper::ToPath(url), ec).parent_path();
    // The first file's canonical folder becomes the only root, so file links must lie beneath it;
    // a non-file URL adds no root, and then only vfs and resource links pass.
    if (!ec && !folder.empty()) reader.Roots.push_back(folder);
  }
  return reader.LoadFile(url, item);
}

bool TVEGUIReader::LinkAllowed(const TVEURL& url) const {
  const std::string scheme = Lowered(url.Scheme);
  if (scheme == "vfs" || scheme == "resource") return true;
  if (scheme != "file") return false;
  const std::filesystem::path raw = TVEURLHelper::ToPath(url);
  // A relative or empty path is refused before any canonicalisation.
  if (raw.empty() || !raw.is_absolute()) return false;
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::weakly_canonical(raw, ec);
  if (ec) return false;
  for (const std::filesystem::path& root : Roots) {
    // A root that cannot be made canonical is skipped.
    const std::filesystem::path base = std::filesystem::weakly_canonical(root, ec);
    if (ec) continue;
    const std::filesystem::path rel = path.lexically_relative(base);
    // With root /gui, /gui/menus/a.xml gives "menus/a.xml" and passes; /gui/../x gives ".." and
    // /gui itself gives "."; an unrelated root name gives empty; all three fail.
    if (!rel.empty() && *rel.begin() != ".." && rel != ".") return true;
  }
  return false;
}

bool TVEGUIReader::LoadFile(const TVEURL& url, TVEGUIItem* item) {
  std::unique_ptr<TStream> stream = Open ? Open(url) : TVEFileManager::OpenRead(url, false, false);
  if (!stream) return false;
  // Parsed in place (encoding detected as for every engine document): the bytes
  // outlive the document, and a large file is not copied a second time.
  const TVEStreamBytes bytes = ReadWholeStreamBytes(*stream, std::size_t{64} << 20);
  // Closed before parsing, since the bytes are already held.
  stream.reset();
  pugi::xml_document document;
  const pugi::xml_parse_result result =
      document.load_buffer_inplace(bytes.Data.get(), bytes.Size, pugi::parse_default, pugi::encoding_auto);
  // Failing to open returns false, but a parse error throws.
  if (!result)
    throw EVEGUIException("GUI XML error at offset " + std::to_string(result.offset) + ": " + result.description());
  const TVEXMLElement top = document.document_element();
  // Fonts load before the root so items can use them; without engine data they are skipped.
  if (const TVEXMLElement fonts = top.child("fonts"); fonts && EngineData) EngineData->Font().LoadFromNode(fonts);
  if (const TVEXMLElement root = top.child("root")) {
    const TVEURL previous = URL;
    // While the root loads, relative links resolve against this file and its key is in FChain, so
    // it cannot be linked from within itself; the catch restores both, leaving the reader usable
    // after a throw.
    URL = url;
    FChain.push_back(ChainKey(url));
    try {
      LoadItem(root, item);
    } catch (...) {
      FChain.pop_back();
      URL = previous;
      throw;
    }
    FChain.pop_back();
    URL = previous;
  }
  // A document without a root element still counts as loaded.
  return true;
}

void TVEGUIReader::LoadItem(const TVEXMLElement& element, TVEGUIItem* item) {
  LoadItem(element, GUIAttribute(element, "Theme"), item);
}

TVEGUIReader::TItemAttributes TVEGUIReader::ItemAttributes(const TVEXMLElement& element) {
  // The handles are compared by their bit pattern; a match only happens right after LoadChildren
  // gathered this element, and clearing FGathered makes any second ask search again.
  if (!GUIIsNone(FGathered) && std::bit_cast<const void*>(FGathered) == std::bit_cast<const void*>(element)) {
    FGathered = GUINone<TVEXMLElement>();
    return FGatheredAttributes;
  }
  return GUIFirstAttributes(element, kItemAttributes);
}

const TVEGUIReader::TItemChildren& TVEGUIReader::ItemChildren(const TVEXMLElement& element) {
  TChildrenPass* const pass = FChildrenPass;
  if (pass && std::bit_cast<const void*>(pass->Element) == std::bit_cast<const void*>(element)) {
    // The pass is filled on the first ask and reused for later asks about the same element.
    if (!pass->Found) pass->Found.emplace(GUIFirstChildren(element, kItemChildren));
    return *pass->Found;
  }
  // Any other element overwrites FScratchChildren, so the reference returned here holds only until
  // the next such call.
  return FScratchChildren.emplace(GUIFirstChildren(element, kItemChildren));
}

void TVEGUIReader::LoadItem(const TVEXMLElement& element, const pugi::xml_attribute& theme, TVEGUIItem* item) {
  // At most 64 nested items; deeper raises.
  if (FDepth >= kMaxItemDepth) throw EVEGUIException("GUI items nested too deeply");
  TVEGUITheme* previous = Themes.GetCurrent();
  // Without the attribute the subtree keeps the theme in force; a name no
  // theme has gives the default.
  if (!GUIIsNone(theme)) Themes.SetCurrent(Themes.GetTheme(theme.value()));
  ++FDepth;
  TChildrenPass pass{element, std::nullopt};
  // Each nested load sees its own pass, and the outer pass is put back when this load returns or
  // throws.
  TChildrenPass* const outer = std::exchange(FChildrenPass, &pass);
  try {
    item->LoadFromXML(*this, element);
  } catch (...) {
    FChildrenPass = outer;
    // Cleared so that attributes gathered for this element are never matched again.
    FGathered = GUINone<TVEXMLElement>();
    --FDepth;
    Themes.SetCurrent(previous);
    throw;
  }
  FChildrenPass = outer;
  FGathered = GUINone<TVEXMLElement>();
  --FDepth;
  Themes.SetCurrent(previous);
}

PVEGUIItemClass TVEGUIReader::FindClass(TVEGUIObjectClassList& classes, const char* name) {
  // By length and two words of the name (the names share their "TVEGUI"
  // start); a class not among them replaces the one met longest ago.
  const std::size_t length = std::strlen(name);
  // A name longer than kGUIWordLength gets zero words and is compared in full below.
  const auto [head, tail] =
      length <= kGUIWordLength ? GUINameWords(name, length) : std::pair<std::uint64_t, std::uint64_t>{};
  // Empty slots have a null Class and are skipped.
  for (const TRecentClass& recent : FRecentClasses)
    if (recent.Class && recent.Length == length && recent.Head == head && recent.Tail == tail &&
        (length <= kGUIWordLength || recent.Class->Class->Name == std::string_view(name, length)))
      return recent.Class;
  const PVEGUIItemClass cls = classes.GetItemByName(std::string_view(name, length));
  if (cls) {
    // Only found classes are stored, round robin: once slots 0 to 3 are filled, the fifth class
    // replaces slot 0.
    FRecentClasses[FNextRecent] = {cls, length, head, tail};
    FNextRecent = (FNextRecent + 1) % std::size(FRecentClasses);
  }
  return cls;
}

void TVEGUIReader::LoadChildren(const TVEXMLElement& element, TVEGUIItem* owner) {
  TVEGUIObjectClassList* classes = TVEGUIObjectClassList::Instance();
  // Without a class registry, no children load.
  if (!classes) return;
  for (TVEXMLElement e = element.first_child(); !GUIIsNone(e); e = e.next_sibling()) {
    const char* tag = e.name();
    // The type only when the name matched: text nodes have none.
    if (GUINameIs(tag, "item") && e.type() == pugi::node_element) {
      const TItemAttributes attributes = GUIFirstAttributes(e, kItemAttributes);
      // Positions 8 and 9 are Type and Theme in kItemAttributes order.
      const pugi::xml_attribute type = attributes[8], theme = attributes[9];
      const PVEGUIItemClass cls = FindClass(*classes, type.value());
      // An unknown Type is skipped without error.
      if (!cls) continue;
      TVEGUIItem* item = cls->Class->Create().release();
      item->SetParent(owner);
      // Set just before LoadItem so that ItemAttributes inside LoadFromXML reuses this gathering.
      FGathered = e;
      FGatheredAttributes = attributes;
      LoadItem(e, theme, item);
    } else if (GUINameIs(tag, "link") && e.type() == pugi::node_element) {
      const std::string ref = XMLAttrText(e, "ref");
      if (ref.empty()) continue;
      TVEURL target = TVEURLHelper::Parse(ref);
      // A relative ref resolves against the file being read.
      if (Lowered(target.Scheme) == "relative") target = TVEURLHelper::Combine(URL, target);
      const PVEGUIItemClass cls = classes->GetItemByName(XMLAttrText(e, "Type"));
      if (!cls) continue;
      // A file already being read, a chain too deep or a place outside the
      // allowed roots is skipped like a link that cannot be resolved.
      if (!LinkAllowed(target) || FChain.size() >= kMaxLinkDepth) continue;
      const std::string key = ChainKey(target);
      // For example, a.xml linking to itself, or b.xml linking back to a.xml, is skipped here.
      if (std::find(FChain.begin(), FChain.end(), key) != FChain.end()) continue;
      const std::string prefix = XMLAttrText(e, "Prefix"), postfix = XMLAttrText(e, "Postfix");
      TVEGUIItem* item = cls->Class->Create().release();
      item->SetParent(owner);
      // LoadFile's result is not checked; the item is already under owner.
      LoadFile(target, item);
      // For example, Prefix "L_" with a loaded name "OK" gives "L_OK".
      item->SetName(prefix + item->Name() + postfix);
    }
  }
}

}  // namespace vesk
