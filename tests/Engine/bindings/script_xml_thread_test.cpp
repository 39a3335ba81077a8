// Script XML documents read from several threads at once: the first reads
// make wrappers, lists and remembered places, later ones step through them.
// Readers of an unchanged document get the right answers and never crash.
// Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Engine/bindings/VeskScriptXML.h"

using namespace vesk;

namespace {

constexpr int kItems = 60;

// Items e0..e59, named "a" or "b:a" (both "a" to a name without ":") or "c";
// item i has the value i and attributes x=i, y=-i.
std::string Text() {
  std::string text = "<r>";
  for (int i = 0; i < kItems; ++i) {
    const char* name = i % 3 == 0 ? "a" : i % 3 == 1 ? "b:a" : "c";
    text += "<" + std::string(name) + " id=\"e" + std::to_string(i) + "\" x=\"" + std::to_string(i) + "\" y=\"" +
            std::to_string(-i) + "\">" + std::to_string(i) + "</" + name + ">";
  }
  return text + "</r>";
}

// Everything a reader asks of one document; the wrong answers it got.
int ReadAll(TVEXML& doc) {
  int wrong = 0;
  auto check = [&](bool ok) { wrong += ok ? 0 : 1; };
  TVEXMLElem* root = doc.Root();
  TVEXMLElems& items = root->Items();
  check(items.Count() == kItems);
  for (int i = 0; i < kItems; ++i) {
    TVEXMLElem* e = items.Item(i);
    if (!e) {
      ++wrong;
      continue;
    }
    check(e->Value() == std::to_string(i));
    check(e->Parent() == root);
    check(items.IndexOf(*e) == i);
    TVEXMLProps& props = e->Properties();
    check(props.Count() == 3);
    TVEXMLProp* x = props.Item(1);
    check(x && x->Name() == "x" && x->Value() == std::to_string(i));
    TVEXMLProp* y = props.ItemNamed("y");
    check(y && y->Value() == std::to_string(-i));
  }
  for (int i = kItems - 1; i >= 0; --i) {
    TVEXMLElem* e = items.Item(i);
    check(e && e->Value() == std::to_string(i));
  }
  TVEXMLNamedElems& named = items.NamedElems("a");
  check(named.Count() == (kItems + 2) / 3 + (kItems + 1) / 3);
  for (int k = 0; k < named.Count(); ++k) {
    // "a" takes items 0, 1, 3, 4, 6, 7...: all but every third.
    const int i = k / 2 * 3 + k % 2;
    TVEXMLElem* e = named.Item(k);
    check(e && e->Value() == std::to_string(i));
    check(e && named.IndexOf(*e) == k);
  }
  TVEXMLElem* c = items.ItemNamed("c");
  check(c && c->Value() == "2");
  check(items.IndexOf("b:a") == 1);
  return wrong;
}

TEST(ScriptXmlThreads, ReadersOfOneUnchangedDocument) {
  constexpr int kThreads = 4, kDocuments = 40, kRounds = 3;
  const std::string text = Text();
  for (int d = 0; d < kDocuments; ++d) {
    TVEXML doc;
    doc.LoadFromString(text);
    // All start together, so their first reads meet.
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t)
      readers.emplace_back([&] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        for (int r = 0; r < kRounds; ++r) wrong.fetch_add(ReadAll(doc));
      });
    for (std::thread& t : readers) t.join();
    ASSERT_EQ(wrong.load(), 0) << "document " << d;
  }
}

}  // namespace
