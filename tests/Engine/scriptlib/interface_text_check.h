#pragma once
// A check of script interface texts that needs no compiler: every method a
// class declares has a body (unless external or abstract), every base class
// named is declared in the text's module, a module it uses or "System", and
// every `Class.Method(` call in a body names a method of that class (or an
// ancestor, or a helper for it) taking that many arguments.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk::test {

struct TScriptText {
  std::string Label;  // where the text comes from, for the report
  std::string Source;
};

namespace text_check {

struct TToken {
  std::string Lower;  // identifiers and keywords compare case-insensitively
  bool Ident = false;
};

// Comments and string literals out, identifiers and single symbols in.
inline std::vector<TToken> Tokens(const std::string& s) {
  std::vector<TToken> out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto skipTo = [&](const std::string& end) {
    const std::size_t at = s.find(end, i);
    i = at == std::string::npos ? n : at + end.size();
  };
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (s.compare(i, 2, "//") == 0) {
      skipTo("\n");
    } else if (c == '{') {
      skipTo("}");
    } else if (s.compare(i, 2, "(*") == 0) {
      i += 2;
      skipTo("*)");
    } else if (c == '\'') {
      // 'it''s' is one literal
      ++i;
      while (i < n) {
        if (s[i] == '\'' && i + 1 < n && s[i + 1] == '\'') {
          i += 2;
        } else if (s[i] == '\'') {
          ++i;
          break;
        } else {
          ++i;
        }
      }
      out.push_back({"''", false});
    } else if (std::isalpha(c) || c == '_' || c == '&') {
      const std::size_t b = i++;
      while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
      std::string w = s.substr(b, i - b);
      if (w.front() == '&') w.erase(0, 1);  // &Type: a keyword used as a name
      for (char& ch : w) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      out.push_back({w, true});
    } else if (std::isdigit(c) || c == '$' || c == '#') {
      ++i;
      while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '$')) ++i;
      out.push_back({"0", false});
    } else {
      out.push_back({std::string(1, static_cast<char>(c)), false});
      ++i;
    }
  }
  return out;
}

struct TParams {
  int Required = 0, Total = 0;
};

struct TMethod {
  std::string Name;
  TParams Params;
  bool Overloaded = false;
  bool NeedsBody = true;
};

struct TClass {
  std::string Name, Module, Label;
  std::vector<std::string> Bases;  // parents and interfaces; a helper's helped type
  std::string HelperFor;
  std::vector<TMethod> Methods;
};

struct TBody {
  std::string Class, Method;
  int Params = -1;  // -1: written without a parameter list
};

struct TText {
  std::string Label, Module;
  std::vector<std::string> Uses;
  std::set<std::string> Types;
  std::vector<TClass> Classes;
  std::vector<TBody> Bodies;
  std::vector<TToken> Implementation;
};

inline bool IsWord(const std::vector<TToken>& t, std::size_t i, const char* w) {
  return i < t.size() && t[i].Ident && t[i].Lower == w;
}
inline bool IsSym(const std::vector<TToken>& t, std::size_t i, char c) {
  return i < t.size() && !t[i].Ident && t[i].Lower.size() == 1 && t[i].Lower[0] == c;
}
inline bool IsRoutineWord(const std::vector<TToken>& t, std::size_t i) {
  return IsWord(t, i, "procedure") || IsWord(t, i, "function") || IsWord(t, i, "constructor") ||
         IsWord(t, i, "destructor") || IsWord(t, i, "operator");
}

// The index after the parenthesis that closes the one at `open`.
inline std::size_t Closing(const std::vector<TToken>& t, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < t.size(); ++i) {
    if (IsSym(t, i, '(') || IsSym(t, i, '[')) ++depth;
    if ((IsSym(t, i, ')') || IsSym(t, i, ']')) && --depth == 0) return i + 1;
  }
  return t.size();
}

// A parameter list `( ... )` at `open`: names per group, a default makes them optional.
inline TParams ParamsAt(const std::vector<TToken>& t, std::size_t open, std::size_t close) {
  TParams p;
  int names = 0, depth = 0;
  bool inType = false, defaulted = false;
  auto endGroup = [&] {
    p.Total += names;
    if (!defaulted) p.Required += names;
    names = 0;
    inType = defaulted = false;
  };
  for (std::size_t i = open + 1; i + 1 < close; ++i) {
    if (IsSym(t, i, '(') || IsSym(t, i, '[')) ++depth;
    if (IsSym(t, i, ')') || IsSym(t, i, ']')) --depth;
    if (depth > 0) continue;
    if (IsSym(t, i, ';')) {
      endGroup();
    } else if (IsSym(t, i, ':')) {
      inType = true;
    } else if (IsSym(t, i, '=')) {
      defaulted = true;
    } else if (!inType && t[i].Ident && t[i].Lower != "const" && t[i].Lower != "var" && t[i].Lower != "out" &&
               t[i].Lower != "constref") {
      ++names;
    }
  }
  endGroup();
  return p;
}

// Counts the arguments of a call whose '(' is at `open`.
inline int Arguments(const std::vector<TToken>& t, std::size_t open) {
  const std::size_t close = Closing(t, open);
  if (close == open + 2) return 0;
  int args = 1, depth = 0;
  for (std::size_t i = open; i < close; ++i) {
    if (IsSym(t, i, '(') || IsSym(t, i, '[')) ++depth;
    if (IsSym(t, i, ')') || IsSym(t, i, ']')) --depth;
    if (depth == 1 && IsSym(t, i, ',')) ++args;
  }
  return args;
}

inline std::string DottedName(const std::vector<TToken>& t, std::size_t& i) {
  std::string name = i < t.size() ? t[i++].Lower : "";
  while (IsSym(t, i, '.') && i + 1 < t.size() && t[i + 1].Ident) {
    name += "." + t[i + 1].Lower;
    i += 2;
  }
  return name;
}

// A class or record body from `i` (after its header) to its `end`.
inline void ReadBody(const std::vector<TToken>& t, std::size_t& i, TClass& c) {
  int depth = 0;
  for (; i < t.size(); ++i) {
    if (IsWord(t, i, "record")) ++depth;  // a nested record type
    if (IsWord(t, i, "end")) {
      if (depth-- == 0) return;
      continue;
    }
    if (!IsRoutineWord(t, i) || i + 1 >= t.size() || !t[i + 1].Ident) continue;
    TMethod m;
    m.Name = t[i + 1].Lower;
    std::size_t j = i + 2;
    if (IsSym(t, j, '(')) {
      const std::size_t close = Closing(t, j);
      m.Params = ParamsAt(t, j, close);
      j = close;
    }
    while (j < t.size() && !IsSym(t, j, ';')) ++j;  // result type
    // Directives, each ended by ';'.
    for (++j; j < t.size() && t[j].Ident && !IsRoutineWord(t, j); ++j) {
      const std::string& d = t[j].Lower;
      // intrinsic: the compiler supplies it
      if (d == "external" || d == "abstract" || d == "intrinsic") m.NeedsBody = false;
      if (d == "overload") m.Overloaded = true;
      static const std::set<std::string> kDirectives = {
          "virtual", "override", "overload", "abstract", "external", "static",  "reintroduce", "dynamic",
          "inline",  "final",    "intrinsic", "stdcall", "cdecl",    "register", "pascal",      "safecall"};
      if (!kDirectives.count(d)) break;
      while (j < t.size() && !IsSym(t, j, ';')) ++j;
    }
    c.Methods.push_back(m);
    i = j - 1;
  }
}

inline TText Read(const TScriptText& source) {
  TText x;
  x.Label = source.Label;
  const std::vector<TToken> t = Tokens(source.Source);
  std::size_t i = 0;
  while (i < t.size() && !IsWord(t, i, "unit")) ++i;
  ++i;
  x.Module = DottedName(t, i);
  std::size_t impl = i;
  while (impl < t.size() && !IsWord(t, impl, "implementation")) ++impl;
  auto readUses = [&](std::size_t k) {
    for (++k; k < t.size() && !IsSym(t, k, ';');) {
      if (t[k].Ident) {
        x.Uses.push_back(DottedName(t, k));
      } else {
        ++k;
      }
    }
  };
  for (std::size_t k = i; k < t.size(); ++k)
    if (IsWord(t, k, "uses")) readUses(k);
  // Type declarations: `Name = ...` in the interface part.
  for (std::size_t k = i; k + 1 < impl; ++k) {
    if (!t[k].Ident || !IsSym(t, k + 1, '=') || k == 0) continue;
    if (!IsSym(t, k - 1, ';') && !IsWord(t, k - 1, "type")) continue;
    x.Types.insert(t[k].Lower);
    std::size_t j = k + 2;
    if (IsWord(t, j, "packed")) ++j;
    const bool isClass = IsWord(t, j, "class"), isRecord = IsWord(t, j, "record");
    if (!isClass && !isRecord) continue;
    if (isClass && (IsWord(t, j + 1, "of") || IsSym(t, j + 1, ';'))) continue;  // a class type, or forward
    TClass c;
    c.Name = t[k].Lower;
    c.Module = x.Module;
    c.Label = x.Label;
    ++j;
    while (IsWord(t, j, "sealed") || IsWord(t, j, "abstract")) ++j;
    if (IsWord(t, j, "helper") && IsWord(t, j + 1, "for")) {
      j += 2;
      c.HelperFor = DottedName(t, j);
      if (isClass) c.Bases.push_back(c.HelperFor);
    }
    if (isClass && IsSym(t, j, '(')) {
      const std::size_t close = Closing(t, j);
      for (std::size_t m = j + 1; m + 1 < close;) {
        if (t[m].Ident) {
          c.Bases.push_back(DottedName(t, m));
        } else {
          ++m;
        }
      }
      j = close;
    }
    if (!IsSym(t, j, ';')) ReadBody(t, j, c);  // else complete without a body: `E = class(EBase);`
    x.Classes.push_back(c);
    k = j;
  }
  // Bodies: `[class] procedure Class.Method[(params)]` in the implementation part.
  for (std::size_t k = impl; k < t.size(); ++k) {
    if (!IsRoutineWord(t, k)) continue;
    std::size_t j = k + 1;
    if (j >= t.size() || !t[j].Ident) continue;
    const std::string name = DottedName(t, j);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    TBody b;
    const std::size_t classDot = name.rfind('.', dot - 1);
    b.Class = name.substr(classDot == std::string::npos ? 0 : classDot + 1, dot - (classDot == std::string::npos ? 0 : classDot + 1));
    b.Method = name.substr(dot + 1);
    if (IsSym(t, j, '(')) b.Params = ParamsAt(t, j, Closing(t, j)).Total;
    x.Bodies.push_back(b);
  }
  x.Implementation.assign(t.begin() + static_cast<std::ptrdiff_t>(std::min(impl, t.size())), t.end());
  return x;
}

}  // namespace text_check

// One line per fault found, each naming the text it is in.
inline std::vector<std::string> CheckScriptTexts(const std::vector<TScriptText>& sources) {
  using namespace text_check;
  std::vector<TText> texts;
  for (const TScriptText& s : sources) texts.push_back(Read(s));
  // The compiler's own root class.
  TClass root;
  root.Name = "tobject";
  for (const char* m : {"create", "destroy", "free", "classname", "classtype", "inheritsfrom", "tostring"})
    root.Methods.push_back({m, {}, false, false});
  // The parts of one module are one unit to the compiler: their types and uses join.
  std::map<std::string, std::set<std::string>> typesOf, usesOf;
  std::map<std::string, std::vector<const TClass*>> classesOf;
  for (const TText& x : texts) {
    typesOf[x.Module].insert(x.Types.begin(), x.Types.end());
    usesOf[x.Module].insert(x.Uses.begin(), x.Uses.end());
    for (const TClass& c : x.Classes) classesOf[x.Module].push_back(&c);
  }
  // The compiler's own roots: of script classes and of host classes.
  const auto intrinsic = [](const std::string& name) { return name == "tobject" || name == "texternalobject"; };
  std::vector<std::string> faults;
  for (const TText& x : texts) {
    std::vector<std::string> visible = {x.Module, "system"};
    visible.insert(visible.end(), usesOf[x.Module].begin(), usesOf[x.Module].end());
    auto declared = [&](const std::string& name) {
      if (intrinsic(name)) return true;
      for (const std::string& m : visible)
        if (typesOf[m].count(name)) return true;
      return false;
    };
    // Every class (and helper) of that name the text sees.
    auto classes = [&](const std::string& name) {
      std::vector<const TClass*> found;
      if (name == "tobject") found.push_back(&root);
      for (const std::string& m : visible)
        for (const TClass* c : classesOf[m])
          if (c->Name == name || c->HelperFor == name) found.push_back(c);
      return found;
    };
    // Finds a method of `cls`, its ancestors or helpers taking `args` arguments.
    auto callable = [&](const std::string& cls, const std::string& method, int args) {
      std::vector<std::string> todo = {cls};
      std::set<std::string> seen;
      while (!todo.empty()) {
        const std::string name = todo.back();
        todo.pop_back();
        if (!seen.insert(name).second) continue;
        bool derived = false;
        for (const TClass* c : classes(name)) {
          for (const TMethod& m : c->Methods)
            if (m.Name == method && args >= m.Params.Required && args <= m.Params.Total) return true;
          for (const std::string& b : c->Bases) {
            todo.push_back(b);
            derived = derived || b != name;
          }
        }
        if (!derived) todo.push_back("tobject");  // the implicit root
      }
      return false;
    };
    for (const TClass& c : x.Classes) {
      for (const std::string& b : c.Bases)
        if (!declared(b)) faults.push_back(x.Label + ": " + c.Name + " names base " + b + ", declared nowhere it sees");
      for (const TMethod& m : c.Methods) {
        if (!m.NeedsBody) continue;
        const bool found = std::any_of(x.Bodies.begin(), x.Bodies.end(), [&](const TBody& b) {
          return b.Class == c.Name && b.Method == m.Name && (b.Params < 0 || b.Params == m.Params.Total);
        });
        if (!found) faults.push_back(x.Label + ": " + c.Name + "." + m.Name + " has no body");
      }
    }
    const std::vector<TToken>& t = x.Implementation;
    for (std::size_t k = 0; k + 3 < t.size(); ++k) {
      if (!t[k].Ident || !IsSym(t, k + 1, '.') || !t[k + 2].Ident || !IsSym(t, k + 3, '(')) continue;
      if (k > 0 && (IsSym(t, k - 1, '.') || IsRoutineWord(t, k - 1))) continue;  // a chain, or a body's header
      if (classes(t[k].Lower).empty()) continue;                                 // not a class: a value
      const int args = Arguments(t, k + 3);
      if (!callable(t[k].Lower, t[k + 2].Lower, args))
        faults.push_back(x.Label + ": call " + t[k].Lower + "." + t[k + 2].Lower + " with " + std::to_string(args) +
                         " arguments names no declared method");
    }
  }
  return faults;
}

}  // namespace vesk::test
