/*
 * Parses a JSON text into a tree of Value nodes by recursive descent over a string, and reads
 * whole files for it. Parse builds a Parser over the caller's text, and Document reads one value
 * through Any, then rejects anything but whitespace after it. Any dispatches on the first
 * non-blank character and recurses for array items and object members, with StringBody decoding
 * escapes into UTF-8. Every parse error throws std::runtime_error carrying the byte offset
 * reached.
 */
#include "json_lite.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testjson {
namespace {

class Parser {
 public:
  // Keeps only a reference, so the text must outlive the parser; the temporary built in Parse
  // lives to the end of its full expression, which covers Document.
  explicit Parser(const std::string& s) : s_(s) {}

  Value Document() {
    Value v = Any();
    Space();
    if (p_ != s_.size()) Fail("trailing text");
    return v;
  }

 private:
  [[noreturn]] void Fail(const char* why) { throw std::runtime_error(std::string("JSON: ") + why + " at " + std::to_string(p_)); }
  void Space() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
  }
  bool Eat(char c) {
    Space();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Eat(c)) Fail("unexpected character");
  }
  bool Word(const char* w) {
    const std::string word(w);
    if (s_.compare(p_, word.size(), word) != 0) return false;
    p_ += word.size();
    return true;
  }
  // Encodes one code point as 1 to 4 UTF-8 bytes chosen by its size; for example 0xE9 becomes 0xC3
  // (0xC0 | 3) and 0xA9 (0x80 | 0x29).
  static void PutUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // Reads exactly four characters as hexadecimal; fewer than four left fails before stoul is
  // called.
  unsigned Hex4() {
    if (p_ + 4 > s_.size()) Fail("short escape");
    const unsigned v = static_cast<unsigned>(std::stoul(s_.substr(p_, 4), nullptr, 16));
    p_ += 4;
    return v;
  }
  std::string StringBody() {
    std::string out;
    while (p_ < s_.size() && s_[p_] != '"') {
      char c = s_[p_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ >= s_.size()) Fail("short escape");
      c = s_[p_++];
      switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && Word("\\u")) cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
          PutUtf8(out, cp);
          break;
        }
        // Any other escaped character, such as a quote, backslash or slash, is kept as it stands.
        default: out += c;
      }
    }
    // Running out of text before a closing quote fails; otherwise the quote is consumed here.
    if (p_ >= s_.size()) Fail("open string");
    ++p_;
    return out;
  }
  Value Any() {
    Space();
    Value v;
    if (p_ >= s_.size()) Fail("end of text");
    const char c = s_[p_];
    if (c == '{') {
      ++p_;
      v.kind = Value::Object;
      if (Eat('}')) return v;
      do {
        Expect('"');
        std::string key = StringBody();
        Expect(':');
        // A repeated key overwrites the earlier value, so the last one wins.
        v.members[key] = Any();
      } while (Eat(','));
      Expect('}');
    } else if (c == '[') {
      ++p_;
      v.kind = Value::Array;
      if (Eat(']')) return v;
      do v.items.push_back(Any());
      while (Eat(','));
      Expect(']');
    } else if (c == '"') {
      ++p_;
      v.kind = Value::String;
      v.text = StringBody();
    } else if (Word("true") || Word("false")) {
      v.kind = Value::Bool;
      // Word has already moved past the literal, so the last two characters are ue only for true
      // and se for false.
      v.boolean = s_[p_ - 1] == 'e' && s_[p_ - 2] == 'u';
    } else if (Word("null")) {
    } else {
      char* end = nullptr;
      v.kind = Value::Number;
      // Anything else is read by strtod; if it consumed no characters, no value starts here.
      v.number = std::strtod(s_.c_str() + p_, &end);
      if (end == s_.c_str() + p_) Fail("bad value");
      p_ = static_cast<size_t>(end - s_.c_str());
    }
    return v;
  }

  const std::string& s_;
  size_t p_ = 0;
};

}  // namespace

// Throws std::out_of_range naming the key instead of inserting, since the lookup is const.
const Value& Value::operator[](const std::string& key) const {
  const auto it = members.find(key);
  if (it == members.end()) throw std::out_of_range("JSON: no member " + key);
  return it->second;
}

Value Parse(const std::string& text) { return Parser(text).Document(); }

// Binary mode passes the bytes to the parser unchanged; a file that cannot be opened throws before
// any parsing.
Value ParseFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str());
}

}  // namespace testjson
