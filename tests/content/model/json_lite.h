/*
 * Declares Value, a JSON node that carries a field for every kind at once, with kind telling which
 * one is meaningful, plus the text and file parse entry points. Lookups by key or index throw when
 * absent, and size counts items for arrays and members for any other kind.
 */
#pragma once
// Just enough JSON to read the fixture sidecars.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testjson {

struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  std::map<std::string, Value> members;

  const Value& operator[](const std::string& key) const;
  const Value& operator[](size_t i) const { return items.at(i); }
  bool Has(const std::string& key) const { return members.count(key) != 0; }
  size_t size() const { return kind == Array ? items.size() : members.size(); }
  // The cast truncates toward zero, so 2.9 gives 2.
  int64_t Int() const { return static_cast<int64_t>(number); }
  double Num() const { return number; }
  const std::string& Str() const { return text; }
};

Value Parse(const std::string& text);
Value ParseFile(const std::string& path);

}  // namespace testjson
