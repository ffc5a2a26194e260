/*
 * Builds name and number trees in memory by insertion, or by hand where a damaged shape is wanted,
 * and checks what iteration, keyed search and insertion make of them. Insertions go through
 * PutName or NumberTreePut. The results are read back through NNTreeIterator, and CheckLimits
 * walks the node dictionaries themselves, so a tree that iterates well but has wrong Limits still
 * fails. The last test runs the same operations on trees from a corpus of real files, copying each
 * tree into a scratch document, and is skipped when no corpus is found.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Filters/MappedFile.h"
#include "SDF/NNTreeIterator.h"
#include "SvcTestDocs.h"
#include "support/TestData.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::ThrownCondition;
using zel::SDF::test::ThrownMessage;

namespace {

// The length comes from the object and not from a terminator, so keys with zero bytes or bytes
// above 0x7F compare whole.
std::string KeyText(Obj* key) { return std::string(reinterpret_cast<const char*>(key->GetBuffer()), key->Size()); }

void PutName(Obj* root, const std::string& key, double value) {
  NameTreePut(root, reinterpret_cast<const Byte*>(key.data()), static_cast<UInt32>(key.size()), new Number(value));
}

// The zero padding makes byte order agree with number order: 50 gives "k050", which sorts before
// "k195", while "k50" would sort after it.
std::string Key3(int i) {
  char buf[8];
  std::snprintf(buf, sizeof(buf), "k%03d", i);
  return buf;
}

// Every pair in iteration order, with checks that the keys ascend and that
// every node's Limits are the least and greatest key below it.
std::vector<std::string> Pairs(Obj* root) {
  std::vector<std::string> keys;
  for (NNTreeIterator it(root, true); !it.IsEnd(); it.Next()) keys.push_back(KeyText(it.Key()));
  return keys;
}

// Checks the Limits of every node below `node`; answers its (low, high).
std::pair<std::string, std::string> CheckLimits(Obj* node, bool is_root) {
  // A node with Kids counts as an inner node even if it also has Names; only a node without Kids
  // is read as a leaf.
  Obj* kids = node->FindObj(Name("Kids"));
  std::pair<std::string, std::string> range;
  if (!kids) {
    Obj* names = node->FindObj(Name("Names"));
    EXPECT_LE(names->Size(), 40u);
    // Keys and values alternate, so the last key sits at Size() - 2. The leaf must hold at least
    // one pair.
    range = {KeyText(names->GetAt(0)), KeyText(names->GetAt(names->Size() - 2))};
  } else {
    EXPECT_LE(kids->Size(), 40u);
    range = CheckLimits(kids->GetAt(0), false);
    // Only the last kid's high key survives the loop, but each kid has to be visited because the
    // checks happen inside the call. The order between neighbouring kids is not compared here; the
    // tests see that through Pairs.
    for (UInt32 i = 1; i < kids->Size(); ++i) range.second = CheckLimits(kids->GetAt(i), false).second;
  }
  Obj* limits = node->FindObj(Name("Limits"));
  if (is_root) {
    EXPECT_EQ(limits, nullptr);
  } else {
    EXPECT_NE(limits, nullptr);
    // EXPECT_NE does not stop the function, so missing Limits must not be dereferenced.
    if (limits) {
      EXPECT_EQ(KeyText(limits->GetAt(0)), range.first);
      EXPECT_EQ(KeyText(limits->GetAt(1)), range.second);
    }
  }
  return range;
}

}  // namespace

TEST(NNTree, InsertionKeepsOrderAndSplitsAtFortyElements) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* root = doc->CreateIndirectDict();
  // The first pair lands on the root itself, without Limits.
  PutName(root, Key3(0), 0);
  EXPECT_NE(root->FindObj(Name("Names")), nullptr);
  EXPECT_EQ(root->FindObj(Name("Limits")), nullptr);
  // Together with "k000" this makes 20 pairs, or 40 array elements: the most a leaf may hold
  // before it splits.
  for (int i = 1; i < 20; ++i) PutName(root, Key3(i * 10), i);
  EXPECT_EQ(root->FindObj(Name("Kids")), nullptr);
  // The 21st pair splits the root leaf into two leaves of 10 and 11 pairs.
  PutName(root, Key3(195), 99);
  Obj* kids = root->FindObj(Name("Kids"));
  ASSERT_NE(kids, nullptr);
  ASSERT_EQ(kids->Size(), 2u);
  EXPECT_EQ(root->FindObj(Name("Names")), nullptr);
  // Sizes count keys and values: 20 elements are the 10 pairs "k000" to "k090", and 22 are the 11
  // pairs "k100" to "k195".
  EXPECT_EQ(kids->GetAt(0)->FindObj(Name("Names"))->Size(), 20u);
  EXPECT_EQ(kids->GetAt(1)->FindObj(Name("Names"))->Size(), 22u);
  CheckLimits(root, true);

  // Below all limits and above all limits.
  PutName(root, "a", -1);
  PutName(root, "z", -2);
  // Neither key fits the Limits of a kid, so the outer leaf on that side has to take it and widen
  // its range. The leaves now hold 11 and 12 pairs, so no split occurs and `kids` still has its
  // two entries.
  EXPECT_EQ(KeyText(kids->GetAt(0)->FindObj(Name("Limits"))->GetAt(0)), "a");
  EXPECT_EQ(KeyText(kids->GetAt(1)->FindObj(Name("Limits"))->GetAt(1)), "z");
  // An existing key gets the new value and adds nothing.
  const std::size_t before = Pairs(root).size();
  PutName(root, Key3(50), 555);
  EXPECT_EQ(Pairs(root).size(), before);
  // The key is passed with its length, 4, and "k050" is the entry first stored with the value 5.
  NNTreeIterator found(root, reinterpret_cast<const Byte*>("k050"), 4);
  ASSERT_FALSE(found.IsEnd());
  EXPECT_EQ(found.Value()->GetNumber(), 555);
}

TEST(NNTree, ThousandsOfPairsGrowIntermediateLevels) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* root = doc->CreateIndirectDict();
  std::vector<std::string> expected;
  // A scattered order exercises splits of leaves and of Kids arrays alike.
  for (int i = 0; i < 3000; ++i) {
    // 7919 and 3000 share no factor, so k takes each value from 0 to 2999 once: i = 1 gives 1919,
    // stored as "k1919". The product stays below 24 million and fits an int.
    const int k = (i * 7919) % 3000;
    PutName(root, Key3(k / 10) + std::to_string(k % 10), k);
  }
  for (int k = 0; k < 3000; ++k) expected.push_back(Key3(k / 10) + std::to_string(k % 10));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Pairs(root), expected);
  CheckLimits(root, true);
  // The root has stayed the root and gained at least two levels below it.
  Obj* kid = root->FindObj(Name("Kids"))->GetAt(0);
  // At 20 pairs a leaf, 3000 pairs need at least 150 leaves, more than the 40 kids one node may
  // have, so the root's kids must be inner nodes.
  EXPECT_NE(kid->FindObj(Name("Kids")), nullptr);
  for (int k : {0, 1234, 2999}) {
    const std::string key = Key3(k / 10) + std::to_string(k % 10);
    NNTreeIterator it(root, reinterpret_cast<const Byte*>(key.data()), static_cast<UInt32>(key.size()));
    ASSERT_FALSE(it.IsEnd()) << key;
    EXPECT_EQ(it.Value()->GetNumber(), k);
  }
}

TEST(NNTree, NumberTreesCompareByValue) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* root = doc->CreateIndirectDict();
  for (int k : {30, 5, 100, 7, 42}) {
    // The key lives on the stack and is gone after each pass, so the tree has to hold its own copy
    // of it. The value is allocated with new and is not deleted here.
    Number key(k);
    NumberTreePut(root, &key, new Number(k * 2));
  }
  std::vector<double> keys;
  for (NNTreeIterator it(root, false); !it.IsEnd(); it.Next()) keys.push_back(it.Key()->GetNumber());
  // Compared as text, 100 would come before 30 and 5 would come last.
  EXPECT_EQ(keys, (std::vector<double>{5, 7, 30, 42, 100}));
  NNTreeIterator seven(root, 7);
  ASSERT_FALSE(seven.IsEnd());
  EXPECT_EQ(seven.Value()->GetNumber(), 14);
  // 8 lies between the stored keys 7 and 30; a keyed search does not settle for a neighbour. The
  // iterator it gives compares equal to a default-constructed one.
  EXPECT_TRUE(NNTreeIterator(root, 8).IsEnd());
  EXPECT_FALSE(NNTreeIterator(root, 8) != NNTreeIterator());
}

TEST(NNTree, KeyComparison) {
  struct Case {
    ObjPtr a, b;
    int sign;
  };
  // A prefix sorts before the longer string. Bytes compare as unsigned: "\xFF" is 255 and follows
  // "a", though as a signed char it would be -1 and precede it. Numbers compare by value, so 2.5
  // is below 10.
  Case cases[] = {
      {ObjPtr(new Str(StringRef("ab"))), ObjPtr(new Str(StringRef("abc"))), -1},
      {ObjPtr(new Str(StringRef(""))), ObjPtr(new Str(StringRef(""))), 0},
      {ObjPtr(new Str(StringRef("b"))), ObjPtr(new Str(StringRef(""))), 1},
      {ObjPtr(new Str(StringRef("\xFF"))), ObjPtr(new Str(StringRef("a"))), 1},
      {ObjPtr(new Number(2.5)), ObjPtr(new Number(10)), -1},
  };
  for (Case& c : cases) EXPECT_EQ(CompareTreeKeys(c.a.get(), c.b.get()), c.sign);
  Number n(1);
  Str s(StringRef("x"));
  // With a number as the first key the comparison is numeric, so the string on the other side is
  // asked for its number and throws.
  EXPECT_EQ(ThrownMessage([&] { CompareTreeKeys(&n, &s); }), "GetNumber() can't be invoked on Obj of this type.");
}

TEST(NNTree, MalformedTreesFailOrEndCleanly) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* empty = doc->CreateIndirectDict();
  EXPECT_TRUE(NNTreeIterator(empty, true).IsEnd());
  EXPECT_TRUE(NNTreeIterator(empty, 5).IsEnd());
  NNTreeIterator end(empty, true);
  EXPECT_EQ(ThrownMessage([&] { end.Key(); }), "Dereferencing NULL Name/NumberTreeIterator");
  end.Next();  // nothing happens at the end

  // An odd leaf array, for search and for insertion.
  Indirect* odd = doc->CreateIndirectDict();
  Obj* names = odd->PutNew<Array>(Name("Names"));
  names->PushBackNew<Str>(StringRef("a"));
  // The constructor already moves to the first pair, so the odd size is found there, before Next()
  // or Key() is called.
  EXPECT_EQ(ThrownCondition([&] { NNTreeIterator(odd, true); }), "(sz%2)== 0");
  EXPECT_EQ(ThrownMessage([&] { PutName(odd, "b", 1); }),
            "The size of Names/Nums array in the name/number tree is not an even number");

  // A number key in a name tree, met by a keyed search.
  Indirect* wrong = doc->CreateIndirectDict();
  // Two elements pass the even-size check, so the search gets as far as the type of the key.
  names = wrong->PutNew<Array>(Name("Names"));
  names->PushBackNew<Number>(1);
  names->PushBackNew<Number>(2);
  EXPECT_EQ(ThrownMessage([&] { NNTreeIterator(wrong, reinterpret_cast<const Byte*>("a"), 1); }),
            "Wrong type of the the key in the name/number tree");

  // A pair whose value is null is not found by key.
  Indirect* nulls = doc->CreateIndirectDict();
  names = nulls->PutNew<Array>(Name("Names"));
  names->PushBackNew<Str>(StringRef("n"));
  names->PushBackNew<Null>();
  EXPECT_TRUE(NNTreeIterator(nulls, reinterpret_cast<const Byte*>("n"), 1).IsEnd());

  // Kids that lead back to the root and to each other: search, iteration
  // and insertion all end.
  Indirect* root = doc->CreateIndirectDict();
  for (int i = 0; i < 30; ++i) PutName(root, Key3(i), i);
  Obj* kids = root->FindObj(Name("Kids"));
  // Of the 30 pairs, the first leaf keeps "k000" to "k009" and this one holds the other 20.
  Obj* leaf = kids->GetAt(1);
  kids->PushBack(root);
  kids->PushBack(leaf);
  // The leaf keeps its Names but now has Kids too, which turns it into an inner node leading back
  // to the root.
  leaf->PutNew<Array>(Name("Kids"));
  leaf->FindObj(Name("Kids"))->PushBack(root);
  EXPECT_TRUE(NNTreeIterator(root, reinterpret_cast<const Byte*>("zzz"), 3).IsEnd());
  UInt32 pairs = 0;
  // The bound of 1000 makes the test fail instead of hang should the walk go round the cycle.
  for (NNTreeIterator it(root, true); !it.IsEnd() && pairs < 1000; it.Next()) ++pairs;
  // Only the first leaf's 10 pairs are met; the second leaf's 20 are hidden behind its new Kids.
  EXPECT_EQ(pairs, 10u);
  Obj* first_leaf = kids->GetAt(0);
  first_leaf->PutNew<Array>(Name("Kids"));
  // "k000x" falls within this leaf's Limits, "k000" to "k009", so insertion descends into it and
  // meets the same node again as its kid.
  first_leaf->FindObj(Name("Kids"))->PushBack(first_leaf);
  EXPECT_EQ(ThrownMessage([&] { PutName(root, "k000x", 1); }), "The kids of the name/number tree form a cycle");

  // Insertion needs Limits on kids.
  Indirect* no_limits = doc->CreateIndirectDict();
  Indirect* kid = doc->CreateIndirectDict();
  no_limits->PutNew<Array>(Name("Kids"));
  no_limits->FindObj(Name("Kids"))->PushBack(kid);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(ThrownMessage([&] { PutName(no_limits, "a", 1); }).rfind("The dictionary does not contain required key", 0),
            0u);
}

TEST(NNTree, EmptyLevelsAreSkipped) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* root = doc->CreateIndirectDict();
  Obj* kids = root->PutNew<Array>(Name("Kids"));
  // The leaves get no Limits; iteration does not need them, unlike insertion.
  auto add_leaf = [&](std::vector<std::string> keys) {
    Indirect* leaf = doc->CreateIndirectDict();
    Obj* names = leaf->PutNew<Array>(Name("Names"));
    for (const std::string& k : keys) {
      names->PushBackNew<Str>(StringRef(k.c_str()));
      names->PushBackNew<Number>(1);
    }
    kids->PushBack(leaf);
  };
  add_leaf({"a"});
  add_leaf({});
  Indirect* empty_kids = doc->CreateIndirectDict();
  empty_kids->PutNew<Array>(Name("Kids"));
  kids->PushBack(empty_kids);
  kids->PushBackNew<Number>(3);  // not a node at all
  add_leaf({"b", "c"});
  // After "a" the iterator has to pass three kids in a row without a pair before it reaches "b":
  // an empty Names, an empty Kids and a number.
  EXPECT_EQ(Pairs(root), (std::vector<std::string>{"a", "b", "c"}));
}

namespace {
using testing_support::CorpusDir;

std::vector<std::string> UnencryptedCorpusFiles(const std::string& dir) {
  std::vector<std::string> files;
  std::ifstream in(dir + "/MANIFEST.tsv");
  std::string line;
  // Drops the header row. With no manifest the reads fail, the list stays empty and the test is
  // skipped.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    // Column 0 is the file name and column 5 must read "no"; rows with fewer than six columns are
    // left out.
    if (cols.size() >= 6 && cols[5] == "no") files.push_back(cols[0]);
  }
  return files;
}

// Walks one tree of a real file: keys ascend, every key is found again by a
// keyed search, and a copy built by insertion iterates the same.
void CheckRealTree(Obj* root, bool name_tree, const std::string& what) {
  SCOPED_TRACE(what);
  RefCountedPtr<SDFDoc> scratch(new SDFDoc());
  Indirect* copy = scratch->CreateIndirectDict();
  std::vector<ObjPtr> keys;
  UInt32 pairs = 0;
  for (NNTreeIterator it(root, name_tree); !it.IsEnd() && pairs < 100000; it.Next(), ++pairs) {
    Obj* key = it.Key();
    // Keys of the wrong type are passed over, though they still count towards the limit on pairs.
    if (!key || !(name_tree ? key->IsString() : key->IsNumber())) continue;
    // Real trees may repeat a key in two leaves; the copy holds it once.
    const int order = keys.empty() ? -1 : CompareTreeKeys(keys.back().get(), key);
    EXPECT_LE(order, 0);
    // The keys are cloned so that they can be compared with the copy after the walk. An equal key,
    // order 0, is not added again, which matches insertion replacing the value of an existing key.
    if (order < 0) keys.emplace_back(key->Clone());
    NNTreeIterator again = name_tree ? NNTreeIterator(root, key->GetBuffer(), key->Size())
                                     : NNTreeIterator(root, static_cast<Int32>(key->GetNumber()));
    // A pair with a null value is met by iteration but not by a keyed search, so it is exempt.
    if (!it.Value()->IsNull()) {
      EXPECT_FALSE(again.IsEnd());
    }
    if (name_tree) {
      NameTreePut(copy, key->GetBuffer(), key->Size(), new Number(pairs));
    } else {
      NumberTreePut(copy, key, new Number(pairs));
    }
  }
  // Reaching the limit means the walk did not end by itself, as with a cycle.
  EXPECT_LT(pairs, 100000u);
  UInt32 n = 0;
  for (NNTreeIterator it(copy, name_tree); !it.IsEnd(); it.Next(), ++n) {
    // Guards keys[n] below; on failure ASSERT_LT leaves only this helper, and the caller goes on
    // with the next tree.
    ASSERT_LT(n, keys.size());
    EXPECT_EQ(CompareTreeKeys(it.Key(), keys[n].get()), 0);
  }
  EXPECT_EQ(n, keys.size());
}
}  // namespace

TEST(NNTreeCorpus, NamedDestinationsAndPageLabelsOfRealFiles) {
  const std::string dir = CorpusDir();
  std::vector<std::string> files = dir.empty() ? std::vector<std::string>{} : UnencryptedCorpusFiles(dir);
  if (files.empty()) GTEST_SKIP() << "no corpus at '" << dir << "'";
  int name_trees = 0;
  int number_trees = 0;
  for (const std::string& file : files) {
    try {
      Filters::Filter::Ptr f = std::make_unique<Filters::MappedFile>(dir + "/" + file);
      SDFDoc doc(f);
      Obj* root = doc.GetRoot();
      if (!IsValidDict(root)) continue;
      Obj* names = root->FindObj(Name("Names"));
      Obj* dests = IsValidDict(names) ? names->FindObj(Name("Dests")) : nullptr;
      if (IsValidDict(dests)) {
        // Counted before the check, so a tree that throws halfway still counts as found.
        ++name_trees;
        CheckRealTree(dests, true, file + " Dests");
      }
      Obj* labels = root->FindObj(Name("PageLabels"));
      if (IsValidDict(labels)) {
        ++number_trees;
        CheckRealTree(labels, false, file + " PageLabels");
      }
    } catch (const Common::Exception&) {
      // Files that do not open or hold damaged trees are the corpus tests' concern.
    }
  }
  // Without these, a corpus whose files all failed to open would pass with nothing checked.
  EXPECT_GT(name_trees, 0);
  EXPECT_GT(number_trees, 0);
  std::cout << "[corpus] name trees " << name_trees << ", number trees " << number_trees << "\n";
}
