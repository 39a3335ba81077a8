/*
 * Tests the hashed dictionaries keyed by string, pointer and GUID. The cases cover the string
 * hash, how the bucket count and growth threshold step up, and the enumeration order that follows
 * from chains with the newest entry at the head. They also cover enumerator errors, messages that
 * print the key, case-sensitive lookups, and which operations free owned values. Insert, Regrow
 * and Flatten rebuild the expected chains as plain vectors, so enumeration can be compared entry
 * for entry.
 */
#include "Engine/foundation/util/VEDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace vesk;

namespace {

// Small integers become pointer keys and values, so a key can be picked by its bucket, key mod
// bucket count.
const void* Key(std::uint64_t v) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(v)); }
void* Val(std::uint64_t v) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(v)); }

using Chains = std::vector<std::vector<std::uint64_t>>;  // each bucket head first

// Buckets as the table defines them: a new key goes to the head of bucket
// key mod count (for pointer keys below 2^32 the hash is the key itself).
Chains Insert(const std::vector<std::uint64_t>& keys, std::uint32_t buckets) {
  Chains chains(buckets);
  for (std::uint64_t k : keys) chains[k % buckets].insert(chains[k % buckets].begin(), k);
  return chains;
}

// Growth walks the old buckets upwards, each chain from its head, and moves
// every entry to the head of its new bucket.
Chains Regrow(const Chains& old, std::uint32_t buckets) {
  Chains chains(buckets);
  for (const auto& chain : old)
    for (std::uint64_t k : chain) chains[k % buckets].insert(chains[k % buckets].begin(), k);
  return chains;
}

std::vector<std::uint64_t> Flatten(const Chains& chains) {
  std::vector<std::uint64_t> keys;
  for (const auto& chain : chains) keys.insert(keys.end(), chain.begin(), chain.end());
  return keys;
}

std::vector<std::uint64_t> Enumerated(TDataDictionary& d) {
  std::vector<std::uint64_t> keys;
  d.Reset();
  while (d.Next()) keys.push_back(reinterpret_cast<std::uintptr_t>(d.CurrentKey()));
  return keys;
}

// Counts the values the dictionary frees.
class CountingDictionary : public TDataDictionary {
 public:
  explicit CountingDictionary(std::vector<void*>& freed) : freed_(freed) {}
  // Clear is called here because the FreeValue override no longer dispatches once the base
  // destructor runs, so values still held at destruction would not be recorded.
  ~CountingDictionary() override { Clear(); }

 protected:
  void FreeValue(void* value) override { freed_.push_back(value); }

 private:
  std::vector<void*>& freed_;
};

TEST(Dictionary, StringKeyHashIsTheElfHashOverUtf16Units) {
  EXPECT_EQ(StringKeyHash(""), 0u);
  // The ELF hash step by step: a gives 0x61, and ab gives 0x61 × 16 + 0x62 = 0x672; the empty
  // string stays 0.
  EXPECT_EQ(StringKeyHash("a"), 0x61u);
  EXPECT_EQ(StringKeyHash("ab"), 0x672u);
  EXPECT_EQ(StringKeyHash("RenderPass:Normal:Post:Bloom"), 0xc21ef2du);
  EXPECT_EQ(StringKeyHash("\xCE\xA9 mega"), 0xab73be1u);  // U+03A9 is one unit
}

TEST(Dictionary, GrowthSequenceKeepsEveryKey) {
  struct Step {
    std::uint32_t buckets;
    std::int32_t threshold;
  };
  // Each step is a bucket count and its growth threshold, 80% of the buckets rounded down (997 ×
  // 0.8 = 797.6 → 797); the bucket count roughly doubles to a prime, 997 → 1993.
  const Step steps[] = {{997, 797},     {1993, 1594},   {3989, 3191},
                        {7993, 6394},   {15991, 12792}, {31981, 25584}};
  TDictionary d;
  std::int32_t added = 0;
  auto addUpTo = [&](std::int32_t n) {
    for (; added < n; ++added) d.Add("key" + std::to_string(added), Val(added + 1));
  };
  // The loop stops before the last step: at i = 4 the table reaches 31981 buckets holding 12793
  // keys, the counts checked below.
  for (std::size_t i = 0; i + 1 < std::size(steps); ++i) {
    addUpTo(steps[i].threshold);
    EXPECT_EQ(d.BucketCount(), steps[i].buckets) << "at " << added;
    EXPECT_EQ(d.Threshold(), steps[i].threshold);
    addUpTo(steps[i].threshold + 1);
    EXPECT_EQ(d.BucketCount(), steps[i + 1].buckets) << "at " << added;
    EXPECT_EQ(d.Threshold(), steps[i + 1].threshold);
  }
  EXPECT_EQ(d.Count(), added);
  // Every 97th key is sampled to check that five rehashes kept each value with its key.
  for (std::int32_t i = 0; i < added; i += 97) EXPECT_EQ(d.GetItem("key" + std::to_string(i)), Val(i + 1));
  d.Clear();
  EXPECT_EQ(d.Count(), 0);
  EXPECT_EQ(d.BucketCount(), 31981u);
  EXPECT_FALSE(d.ContainsKey("key1"));
}

TEST(Dictionary, NextPrimeFollowsTheTablesPrimeTest) {
  EXPECT_EQ(NextHashPrime(1992), 1993u);
  EXPECT_EQ(NextHashPrime(2000), 2003u);
  // After 2208 come 2209, 2210, 2211 and 2212 before 2213, so the prime test must reject a square
  // such as 2209 and not end its divisor search below the root.
  EXPECT_EQ(NextHashPrime(2209 - 1), 2213u);  // 47^2 is not prime
  EXPECT_EQ(NextHashPrime(63960), 63977u);
}

TEST(Dictionary, EnumerationOrderBeforeAndAfterGrowth) {
  TDataDictionary d;
  std::vector<std::uint64_t> keys = {5, 3, 1002, 997 * 3 + 5, 2000, 996};
  for (std::uint64_t k : keys) d.Add(Key(k), Val(k));
  // With 997 buckets, 3 goes to bucket 3. Then 5, 1002 and 2996 all go to bucket 5, each new one
  // at the head, giving 2996, 1002, 5. Then 2000 goes to 6 and 996 to 996, which flattens to the
  // literal below.
  EXPECT_EQ(Enumerated(d), Flatten(Insert(keys, 997)));
  EXPECT_EQ(Enumerated(d), (std::vector<std::uint64_t>{3, 2996, 1002, 5, 2000, 996}));

  // Keys 13 apart are added until the count passes the threshold of 797, which forces one growth
  // to 1993 buckets.
  for (std::uint64_t k = 100000; d.Count() <= 797; k += 13) {
    keys.push_back(k);
    d.Add(Key(k), Val(k));
  }
  ASSERT_EQ(d.BucketCount(), 1993u);
  // Growth moves entries head first onto new heads, so entries of one old chain that land together
  // end up in reverse order.
  const Chains grown = Regrow(Insert(keys, 997), 1993);
  EXPECT_EQ(Enumerated(d), Flatten(grown));
  // Later keys go to the head of their bucket again.
  d.Add(Key(2 * 1993 + 3), nullptr);
  d.Add(Key(1993 + 3), nullptr);
  Chains after = grown;
  // Both keys are 3 mod 1993; 1996 was added last, so it sits ahead of 3989.
  after[3].insert(after[3].begin(), {1993 + 3, 2 * 1993 + 3});
  EXPECT_EQ(Enumerated(d), Flatten(after));
}

TEST(Dictionary, EmptyEnumerationAndUnstartedEnumerator) {
  TDataDictionary d;
  d.Reset();
  try {
    // Reset leaves the enumerator before the first entry, so a read throws here instead of
    // returning a key.
    d.CurrentKey();
    FAIL() << "no exception";
  } catch (const EDictionaryException& e) {
    EXPECT_STREQ(e.what(), "The dictionary enumerator has not been started yet");
  }
  EXPECT_FALSE(d.Next());
  d.Add(Key(1), nullptr);
  d.Reset();
  EXPECT_TRUE(d.Next());
  EXPECT_EQ(d.CurrentKey(), Key(1));
  EXPECT_FALSE(d.Next());
  EXPECT_THROW(d.CurrentValue(), EDictionaryException);
}

TEST(Dictionary, PointerKeysUseTheWholeAddress) {
  TDataDictionary d;
  std::vector<std::uint64_t> keys;
  for (std::uint64_t i = 0; i < 1000; ++i) keys.push_back(0x80000000ull + i * 7919);
  // Same folded hash (0), different addresses.
  keys.push_back(0x300000003ull);
  keys.push_back(0x500000005ull);
  keys.push_back(0xFFFFFFFF00000000ull);
  for (std::uint64_t k : keys) d.Add(Key(k), Val(k ^ 0x55));
  ASSERT_GT(d.BucketCount(), 997u);
  for (std::uint64_t k : keys) {
    void* v = nullptr;
    // Keys whose hashes match must still be told apart by their full 64-bit value.
    ASSERT_TRUE(d.TryGetValue(Key(k), v)) << std::hex << k;
    EXPECT_EQ(v, Val(k ^ 0x55));
  }
  EXPECT_FALSE(d.ContainsKey(Key(0)));
  EXPECT_FALSE(d.ContainsKey(Key(0x700000007ull)));
  d.Remove(Key(0x300000003ull));
  EXPECT_FALSE(d.ContainsKey(Key(0x300000003ull)));
  EXPECT_TRUE(d.ContainsKey(Key(0x500000005ull)));
}

TEST(Dictionary, MessagesNameTheKey) {
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  TDictionary strings;
  strings.Add("Diffuse", nullptr);
  TDataDictionary pointers;
  TGuidDictionary guids;
  TGUID id;
  VEUniqueID::FromString("{6B29FC40-CA47-101B-B31D-00DD010662DA}", id);
  // Each message formats the key for its type: the text for strings, a dollar sign and eight hex
  // digits for pointers, braces for GUIDs. The lowercase lookup shows strings are not case-folded.
  const Case cases[] = {
      {"string add", [&] { strings.Add("Diffuse", nullptr); },
       "The key Diffuse is already present inside the dictionary"},
      {"string get", [&] { strings.GetItem("diffuse"); },
       "The specified key diffuse was not found inside the dictionary"},
      {"pointer get", [&] { pointers.GetItem(Key(0x1234ABCD)); },
       "The specified key $1234ABCD was not found inside the dictionary"},
      {"pointer remove", [&] { pointers.Remove(Key(0x10000000Full)); },
       "The specified key $0000000E was not found inside the dictionary"},
      {"guid get", [&] { guids.GetItem(id); },
       "The specified key {6B29FC40-CA47-101B-B31D-00DD010662DA} was not found inside the dictionary"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const EDictionaryException& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
  // The specific exceptions were caught as EDictionaryException above, so the test expects them to
  // derive from it.
  EXPECT_THROW(strings.Add("Diffuse", nullptr), EKeyAlreadyPresent);
  EXPECT_THROW(pointers.GetItem(Key(1)), EKeyNotFound);
}

TEST(Dictionary, StringKeysAreCaseSensitiveAndSetItemAddsOrReplaces) {
  TDictionary d;
  d.Add("Name", Val(1));
  d.SetItem("name", Val(2));
  d.SetItem("Name", Val(3));
  EXPECT_EQ(d.Count(), 2);
  EXPECT_EQ(d.GetItem("Name"), Val(3));
  EXPECT_EQ(d.GetItem("name"), Val(2));
  void* v = Val(9);
  EXPECT_FALSE(d.TryGetValue("NAME", v));
  EXPECT_EQ(v, nullptr);
  EXPECT_TRUE(d.TryRemove("name"));
  EXPECT_FALSE(d.TryRemove("name"));
  EXPECT_THROW(d.Remove("name"), EKeyNotFound);
  EXPECT_EQ(d.Count(), 1);
}

TEST(Dictionary, OwnedValuesAreFreedOnRemoveClearAndDestructionButNotOnReplace) {
  std::vector<void*> freed;
  {
    CountingDictionary d(freed);
    d.Add(Key(1), Val(10));
    d.SetItem(Key(1), Val(11));  // replaces without freeing 10
    d.SetItem(Key(2), Val(20));
    EXPECT_TRUE(freed.empty());
    d.Remove(Key(2));
    EXPECT_EQ(freed, std::vector<void*>{Val(20)});
    d.Add(Key(3), Val(30));
    d.Clear();
    EXPECT_EQ(freed.size(), 3u);
    d.Add(Key(4), Val(40));
  }
  // The frees are sorted because their order depends on the buckets; 40 is freed by the
  // destructor's Clear.
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, (std::vector<void*>{Val(11), Val(20), Val(30), Val(40)}));
}

TEST(Dictionary, GuidKeys) {
  TGuidDictionary d;
  std::vector<TGUID> ids(1200);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    VEUniqueID::CreateNew(ids[i]);
    d.Add(ids[i], Val(i + 1));
  }
  EXPECT_THROW(d.Add(ids[5], nullptr), EKeyAlreadyPresent);
  for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(d.GetItem(ids[i]), Val(i + 1));
  EXPECT_TRUE(d.TryRemove(ids[7]));
  EXPECT_FALSE(d.TryRemove(ids[7]));
  EXPECT_FALSE(d.ContainsKey(ids[7]));
  EXPECT_THROW(d.Remove(ids[7]), EKeyNotFound);
  d.Reset();
  std::size_t seen = 0;
  while (d.Next()) {
    // Each enumerated key looks up its own value again, and the removed GUID is never visited, so
    // 1199 entries are seen.
    EXPECT_EQ(d.GetItem(d.CurrentKey()), d.CurrentValue());
    ++seen;
  }
  EXPECT_EQ(seen, ids.size() - 1);
}

}  // namespace
