/*
 * Reads Wine's text registry hives, system.reg and user.reg, into in-memory trees and answers
 * lookups of keys and values by case-folded path. Load walks the text line by line. Bracketed
 * lines open a key through AddKey, and value lines go to ParseValueLine, which decodes the quoted,
 * str(), dword and hex forms with ParseEscaped and ParseHexList and passes typed bytes to
 * MakeValue. Hex lists that end in a backslash are carried across lines in a PendingHex. Keys
 * marked #link get a linkTarget from their symboliclinkvalue, which Resolve follows on lookup.
 * Paths through Wow6432Node are neither stored nor resolved, so only the 64-bit view is visible.
 */
#include "platform/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <unordered_map>

#include "platform/safe_file.h"
#include "text_util.h"

namespace platform {

using detail::AppendUtf8;
using detail::FoldCase;

namespace {

// Registry value type codes as they appear in the str(...) and hex(...) prefixes; MakeValue keeps
// any code outside its switch, including binary and link, as Binary.
constexpr std::uint32_t kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4, kRegLink = 6,
                        kRegMultiSz = 7;

// Returns the value of one hex digit in either case, or -1, which every caller treats as a
// rejected character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Joins a high surrogate with a following low one, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = U+1F600.
std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // lone surrogate
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Reads little-endian 16-bit units; an odd trailing byte is ignored.
std::u16string Utf16FromBytes(const std::vector<std::uint8_t>& bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return units;
}

// Appends the UTF-8 sequence at `p` as UTF-16 units; a stray byte becomes U+FFFD.
std::size_t AppendRawUtf8(std::string_view s, std::size_t p, std::u16string& out) {
  const auto b0 = static_cast<unsigned char>(s[p]);
  // Takes the sequence length from the lead byte; it is 0 for a continuation byte or a lead longer
  // than four bytes, so that byte counts as stray.
  std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  // Consumes only one byte on error, so the next byte is tried again as the start of a new
  // sequence.
  if (len == 0 || p + len > s.size()) {
    out.push_back(0xFFFD);
    return 1;
  }
  // Keeps the payload bits of the lead byte, and each continuation byte adds six more, e.g. E2 82
  // AC gives 0x2, then 0x82, then 0x20AC.
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[p + k]);
    if ((b & 0xC0) != 0x80) {
      out.push_back(0xFFFD);
      return 1;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Code points above U+FFFF are split back into a surrogate pair.
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
  return len;
}

// Reads an escaped string of the hive format up to the unescaped `end`
// character. Returns the position after it, or npos when the string is not
// closed.
std::size_t ParseEscaped(std::string_view s, std::size_t p, char end, std::u16string& out) {
  while (p < s.size()) {
    const char c = s[p];
    // The terminator is tested before the backslash, so an escaped terminator does not close the
    // string.
    if (c == end) return p + 1;
    if (c != '\\') {
      p += AppendRawUtf8(s, p, out);
      continue;
    }
    // A backslash as the very last character leaves the string unclosed.
    if (++p >= s.size()) return std::string_view::npos;
    const char e = s[p++];
    switch (e) {
      case 'a': out.push_back(u'\a'); break;
      case 'b': out.push_back(u'\b'); break;
      case 'e': out.push_back(0x1B); break;
      case 'f': out.push_back(u'\f'); break;
      case 'n': out.push_back(u'\n'); break;
      case 'r': out.push_back(u'\r'); break;
      case 't': out.push_back(u'\t'); break;
      case 'v': out.push_back(u'\v'); break;
      case 'x': {
        // Up to four hex digits: one UTF-16 code unit.
        if (p >= s.size() || HexDigit(s[p]) < 0) {
          // \x without any hex digit after it stands for a plain 'x'.
          out.push_back(u'x');
          break;
        }
        unsigned v = 0;
        // Takes at most four digits, so \x12345 gives unit 0x1234 followed by a literal '5'.
        for (int k = 0; k < 4 && p < s.size() && HexDigit(s[p]) >= 0; ++k) v = v * 16 + HexDigit(s[p++]);
        out.push_back(static_cast<char16_t>(v));
        break;
      }
      default:
        // Octal escapes take up to three digits in all, e.g. \101 is 65, 'A'.
        if (e >= '0' && e <= '7') {
          unsigned v = e - '0';
          for (int k = 0; k < 2 && p < s.size() && s[p] >= '0' && s[p] <= '7'; ++k) v = v * 8 + (s[p++] - '0');
          out.push_back(static_cast<char16_t>(v));
        } else {
          // Any other escaped character, including the terminator and the backslash, stands for
          // itself: the code steps back onto it and copies it as UTF-8.
          --p;
          p += AppendRawUtf8(s, p, out);
        }
    }
  }
  // The input ran out before the terminator.
  return std::string_view::npos;
}

// "01,02, 0a" -> bytes; false on anything that is not a list of hex bytes.
bool ParseHexList(std::string_view s, std::vector<std::uint8_t>& out) {
  std::size_t p = 0;
  auto skipBlanks = [&] { while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p; };
  skipBlanks();
  // An empty or all-blank list is valid and adds nothing.
  if (p == s.size()) return true;
  for (;;) {
    skipBlanks();
    // Each byte needs exactly two hex digits, so "1,2" and "123" are both rejected.
    if (p + 2 > s.size() || HexDigit(s[p]) < 0 || HexDigit(s[p + 1]) < 0) return false;
    out.push_back(static_cast<std::uint8_t>(HexDigit(s[p]) * 16 + HexDigit(s[p + 1])));
    p += 2;
    skipBlanks();
    if (p == s.size()) return true;
    if (s[p] != ',') return false;
    ++p;
    skipBlanks();
    if (p == s.size()) return true;  // trailing comma before a continuation
  }
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  for (const auto part : detail::SplitNonEmpty(path, "\\")) parts.push_back(FoldCase(part));
  return parts;
}

// The parts are already folded, so any spelling of Wow6432Node matches.
bool IsThirtyTwoBitView(const std::vector<std::string>& parts) {
  for (const auto& part : parts)
    if (part == "wow6432node") return true;
  return false;
}

// Typed data as the registry keeps it, turned into our value form.
RegistryValue MakeValue(std::uint32_t type, std::vector<std::uint8_t> data) {
  RegistryValue v;
  // A single string stops at its first NUL. A multi-string keeps its inner NULs as separators and
  // loses only the trailing ones.
  auto text = [&](bool multi) {
    std::u16string units = Utf16FromBytes(data);
    if (multi) {
      while (!units.empty() && units.back() == 0) units.pop_back();
    } else if (const auto nul = units.find(char16_t(0)); nul != std::u16string::npos) {
      units.resize(nul);
    }
    return Utf16ToUtf8(units);
  };
  switch (type) {
    case kRegSz: v.type = RegistryValue::Type::String; v.text = text(false); break;
    case kRegExpandSz: v.type = RegistryValue::Type::ExpandString; v.text = text(false); break;
    case kRegMultiSz: v.type = RegistryValue::Type::MultiString; v.text = text(true); break;
    case kRegDword:
      // A DWORD whose data is not exactly four bytes is kept only as Binary.
      if (data.size() == 4) {
        v.type = RegistryValue::Type::DWord;
        // Reads little-endian, so bytes 78 56 34 12 give 0x12345678.
        v.dword = data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t(data[3]) << 24);
      } else {
        v.type = RegistryValue::Type::Binary;
      }
      break;
    default: v.type = RegistryValue::Type::Binary; break;
  }
  // The raw bytes are kept for every type; Load reads them back when it resolves a link target.
  v.bytes = std::move(data);
  return v;
}

// Writes each unit low byte first, and adds a two-byte NUL when `terminate` is set, which
// MakeValue strips again for strings.
std::vector<std::uint8_t> Utf16Bytes(const std::u16string& units, bool terminate) {
  std::vector<std::uint8_t> bytes;
  for (char16_t u : units) {
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  if (terminate) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

}  // namespace

// One loaded hive: a tree of folded path parts in which a node holds a key only where the hive
// named that path.
struct WineRegistry::Hive {
  struct Key {
    std::unordered_map<std::string, RegistryValue> values;  // by folded name
    std::optional<std::vector<std::string>> linkTarget;     // folded parts, relative to the hive
  };
  // Keys form a tree of path parts, so a key costs the length of its own name
  // and not that of every ancestor spelled out again.
  struct Node {
    std::unordered_map<std::string, std::size_t> children;  // by folded part, into `nodes`
    std::optional<Key> key;                                  // set when the hive names this path
  };
  std::deque<Node> nodes = std::deque<Node>(1);  // nodes[0] is the root; a deque keeps keys in place
  std::string linkRoot;                            // "\registry\machine\" or "\registry\user\<sid>\"

  // Hex data whose line ends in a backslash goes on in the next line.
  struct PendingHex {
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
  };

  void Load(std::string_view text);
  // Finds or creates one node per part and returns the key at the end, creating it empty if
  // needed; a path listed twice gives the same Key, so its values merge.
  Key& AddKey(const std::vector<std::string>& parts) {
    std::size_t node = 0;
    for (const auto& part : parts) {
      // The new child records nodes.size() as its index before the node exists, so the
      // emplace_back below must follow for that index to be valid.
      const auto [it, added] = nodes[node].children.try_emplace(part, nodes.size());
      node = it->second;
      if (added) nodes.emplace_back();
    }
    auto& key = nodes[node].key;
    if (!key) key.emplace();
    return *key;
  }
  // `part` must already be folded, as the stored children are.
  std::optional<std::size_t> Child(std::size_t node, const std::string& part) const {
    const auto it = nodes[node].children.find(part);
    if (it == nodes[node].children.end()) return std::nullopt;
    return it->second;
  }
  // Stores the value of one line, or starts `pending` for continued hex data.
  static bool ParseValueLine(std::string_view line, Key& key, std::optional<PendingHex>& pending);
  // The node a lookup ends on after following link keys; nullopt when the path
  // is not in the hive, leaves the 64-bit view or links too deep.
  std::optional<std::size_t> Resolve(std::string_view keyPath) const;
};

void WineRegistry::Hive::Load(std::string_view text) {
  // Value lines are stored into this key. It is null before the first header and after a rejected
  // header, so the values under a skipped key are dropped.
  Key* current = nullptr;
  // Set by a #link line after the key header; finishKey clears it, so it applies only to the key
  // currently open.
  bool currentIsLink = false;
  std::optional<PendingHex> pending;

  // Stores the hex value collected so far, but only while a key is open.
  auto finishPending = [&] {
    if (pending && current) current->values[pending->name] = MakeValue(pending->type, std::move(pending->data));
    pending.reset();
  };
  // Runs before each new header and at the end of the text. It flushes pending hex first, so a
  // link value continued over several lines is complete before it is read.
  auto finishKey = [&] {
    finishPending();
    if (current && currentIsLink) {
      // A link key names its target as "\Registry\Machine\..." in a hex(6) value.
      const auto it = current->values.find("symboliclinkvalue");
      if (it != current->values.end()) {
        const std::string target = FoldCase(Utf16ToUtf8(Utf16FromBytes(it->second.bytes)));
        if (target.starts_with(linkRoot))
          current->linkTarget = SplitKeyPath(std::string_view(target).substr(linkRoot.size()));
      }
    }
    current = nullptr;
    currentIsLink = false;
  };

  std::size_t pos = 0;
  bool firstLine = true;
  while (pos < text.size()) {
    auto eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    // Drops a trailing carriage return, so CRLF files read like LF files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // While a hex value is pending, each line is first tried as its continuation.
    if (pending) {
      std::string_view data = detail::TrimBlanks(line);
      // A trailing backslash means that yet another line follows.
      const bool more = !data.empty() && data.back() == '\\';
      if (more) data.remove_suffix(1);
      if (ParseHexList(data, pending->data)) {
        if (!more) finishPending();
        continue;
      }
      // A broken value is dropped, and the line is read as a line of its own.
      pending.reset();
    }
    // The header line is recognised only as the first line.
    if (firstLine) {
      firstLine = false;
      if (line.starts_with("WINE REGISTRY")) continue;
    }
    if (line.starts_with(";;")) {
      // ";; All keys relative to \\User\\S-1-5-21-..." names the root link targets use.
      constexpr std::string_view kRelative = ";; All keys relative to ";
      if (line.starts_with(kRelative)) {
        std::u16string root;
        std::string raw(line.substr(kRelative.size()));
        // Appends a sentinel byte as the terminator, so ParseEscaped reads the whole rest of the
        // line, escapes included; \\Machine then gives the root \registry\machine\.
        raw.push_back('\x01');
        if (ParseEscaped(raw, 0, '\x01', root) != std::string_view::npos)
          linkRoot = "\\registry" + FoldCase(Utf16ToUtf8(root)) + "\\";
      }
      continue;
    }
    if (line.starts_with("#")) {
      // Any other line starting with # is ignored.
      if (line == "#link") currentIsLink = true;
      continue;
    }
    if (line.starts_with("[")) {
      // The previous key is finished even when this header turns out to be invalid.
      finishKey();
      std::u16string name;
      // An unclosed name skips the header and leaves no key open.
      if (ParseEscaped(line, 1, ']', name) == std::string_view::npos) continue;
      const auto parts = SplitKeyPath(Utf16ToUtf8(name));
      // Keys under Wow6432Node are not stored at all.
      if (parts.empty() || IsThirtyTwoBitView(parts)) continue;
      current = &AddKey(parts);
      continue;
    }
    if (current) ParseValueLine(line, *current, pending);  // malformed lines are skipped
  }
  finishKey();
}

bool WineRegistry::Hive::ParseValueLine(std::string_view line, Key& key,
                                        std::optional<PendingHex>& pending) {
  std::string name;
  std::size_t p = 0;
  // @= names the default value, which is stored under the empty name.
  if (line.starts_with("@=")) {
    p = 2;
  } else if (line.starts_with("\"")) {
    std::u16string raw;
    p = ParseEscaped(line, 1, '"', raw);
    // The closing quote must be followed directly by '='.
    if (p == std::string_view::npos || p >= line.size() || line[p] != '=') return false;
    name = FoldCase(Utf16ToUtf8(raw));
    ++p;
  } else {
    return false;
  }
  const std::string_view data = line.substr(p);

  // Plain quoted data is stored as a REG_SZ and gets a NUL terminator like a stored string.
  if (data.starts_with("\"")) {
    std::u16string units;
    if (ParseEscaped(data, 1, '"', units) == std::string_view::npos) return false;
    key.values[name] = MakeValue(kRegSz, Utf16Bytes(units, true));
    return true;
  }
  if (data.starts_with("str(")) {
    const auto close = data.find("):\"");
    // One to eight hex digits must lie between "str(" and "):\"". `close` is where they end, so 4
    // means none and anything above 12 means more than eight; str(2):"..." gives an ExpandString.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    std::uint32_t type = 0;
    for (char c : data.substr(4, close - 4)) {
      if (HexDigit(c) < 0) return false;
      type = type * 16 + HexDigit(c);
    }
    std::u16string units;
    if (ParseEscaped(data, close + 3, '"', units) == std::string_view::npos) return false;
    key.values[name] = MakeValue(type, Utf16Bytes(units, true));
    return true;
  }
  if (data.starts_with("dword:")) {
    const std::string_view digits = detail::TrimBlanks(data.substr(6));
    // One to eight hex digits after trimming, so the value fits 32 bits; dword:0000000a gives 10,
    // stored as 0a 00 00 00.
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t v = 0;
    for (char c : digits) {
      if (HexDigit(c) < 0) return false;
      v = v * 16 + HexDigit(c);
    }
    key.values[name] = MakeValue(kRegDword, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                             std::uint8_t(v >> 24)});
    return true;
  }
  if (data.starts_with("hex")) {
    std::size_t q = 3;
    std::uint32_t type = kRegBinary;
    if (q < data.size() && data[q] == '(') {
      const auto close = data.find(')', q);
      // The parentheses must hold one to eight hex digits: close == q + 1 means none, and close
      // beyond q + 9 means too many.
      if (close == std::string_view::npos || close == q + 1 || close > q + 9) return false;
      type = 0;
      for (char c : data.substr(q + 1, close - q - 1)) {
        if (HexDigit(c) < 0) return false;
        type = type * 16 + HexDigit(c);
      }
      q = close + 1;
    }
    // A colon must follow, as in hex:01,02 or hex(7):41,00,00,00.
    if (q >= data.size() || data[q] != ':') return false;
    std::string_view list = detail::TrimBlanks(data.substr(q + 1));
    const bool more = !list.empty() && list.back() == '\\';
    if (more) list.remove_suffix(1);
    std::vector<std::uint8_t> bytes;
    if (!ParseHexList(list, bytes)) return false;
    // With a trailing backslash the value is not stored yet; Load appends the continuation lines
    // and stores it through finishPending.
    if (more) {
      pending = PendingHex{std::move(name), type, std::move(bytes)};
      return true;
    }
    key.values[name] = MakeValue(type, std::move(bytes));
    return true;
  }
  // Any other data form rejects the line.
  return false;
}

std::optional<std::size_t> WineRegistry::Hive::Resolve(std::string_view keyPath) const {
  std::vector<std::string> parts = SplitKeyPath(keyPath);
  // Each pass follows at most one link. A lookup may take 16 redirects, and needing another
  // returns nullopt, which also ends link cycles.
  for (int hops = 0; hops <= 16; ++hops) {
    // Checked again after every redirect, because a link target may lead into the 32-bit view.
    if (IsThirtyTwoBitView(parts)) return std::nullopt;
    // Down the tree, until the path ends or a link key on the way redirects it.
    std::size_t node = 0, n = 0;
    const std::vector<std::string>* link = nullptr;
    while (n < parts.size()) {
      const auto child = Child(node, parts[n]);
      if (!child) return std::nullopt;
      node = *child;
      ++n;
      const auto& key = nodes[node].key;
      // The first link on the way wins, and a path that ends exactly on a link key is redirected
      // too.
      if (key && key->linkTarget) {
        link = &*key->linkTarget;
        break;
      }
    }
    if (!link) return node;
    std::vector<std::string> next = *link;
    // Appends the rest of the path to the target: with link a -> {x, y}, the path a\b\c becomes
    // x\y\b\c.
    next.insert(next.end(), parts.begin() + static_cast<std::ptrdiff_t>(n), parts.end());
    parts = std::move(next);
  }
  return std::nullopt;
}

std::optional<std::string> Registry::ReadString(RegistryRoot root, std::string_view keyPath,
                                                std::string_view valueName) const {
  auto value = ReadValue(root, keyPath, valueName);
  // Only String and ExpandString count; ExpandString text is returned without expanding any
  // variables.
  if (!value || (value->type != RegistryValue::Type::String && value->type != RegistryValue::Type::ExpandString))
    return std::nullopt;
  return std::move(value->text);
}

std::filesystem::path DefaultWinePrefix() {
  // The order is a non-empty WINEPREFIX, then $HOME/.wine, then the home of the effective user's
  // password entry, and finally a relative ".wine".
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".wine";
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return std::filesystem::path(pw->pw_dir) / ".wine";
  return ".wine";
}

WineRegistry::WineRegistry(const std::filesystem::path& prefix)
    : machine_(std::make_unique<Hive>()), user_(std::make_unique<Hive>()) {
  // A missing or unreadable hive is an empty one: every lookup answers "not found".
  std::string text;
  // Set before Load, which replaces it when the file has a ";; All keys relative to" line.
  machine_->linkRoot = "\\registry\\machine\\";
  if (ReadFileContents(prefix / "system.reg", text)) machine_->Load(text);
  text.clear();
  user_->linkRoot = "\\registry\\user\\";
  if (ReadFileContents(prefix / "user.reg", text)) user_->Load(text);
}

WineRegistry::~WineRegistry() = default;

std::optional<RegistryValue> WineRegistry::ReadValue(RegistryRoot root, std::string_view keyPath,
                                                     std::string_view valueName) const {
  const Hive& hive = root == RegistryRoot::LocalMachine ? *machine_ : *user_;
  const auto node = hive.Resolve(keyPath);
  if (!node) return std::nullopt;
  const auto& key = hive.nodes[*node].key;
  if (!key) return std::nullopt;
  // Value names are folded like key parts, so lookups ignore case; a node that is only a parent of
  // named keys has no values.
  const auto value = key->values.find(FoldCase(valueName));
  if (value == key->values.end()) return std::nullopt;
  return value->second;
}

bool WineRegistry::KeyExists(RegistryRoot root, std::string_view keyPath) const {
  const Hive& hive = root == RegistryRoot::LocalMachine ? *machine_ : *user_;
  // Any node but the root is a key: named by the hive, or a parent of one that is.
  const auto node = hive.Resolve(keyPath);
  // The empty path resolves to the root, which is not reported as a key.
  return node && *node != 0;
}

}  // namespace platform
