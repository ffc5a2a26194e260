/*
 * Runs SnapshotManager against FakeDoc, a small in-memory document, and judges the undo history by
 * comparing text dumps. TakeSnapshot has the document write its pending changes as records plus
 * bytes; Undo, Redo and GoTo hand stored records back through RestoreObject, which marks the
 * objects as changed again until the marks are cleared. Play turns a short script into such calls,
 * so table cases and longer tests share one notation. The last tests push older states into
 * SnapshotBlocks on disk and check values, block counts and scratch files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "SDF/SnapshotManager.h"

namespace zel::SDF {
namespace {

// A document of numbered text objects: changes are marked, written as
// "n 0 obj\n<text>\nendobj\n" (or "n 0 free\n") and read back from that text.
class FakeDoc : public iSnapshotSource {
 public:
  // m_base is declared before m_objects, so it is copied from base before the move empties that.
  // It is not changed afterwards and supplies the value of an object that has no record.
  explicit FakeDoc(std::map<UInt32, std::string> base) : m_base(base), m_objects(std::move(base)) {}

  void Set(UInt32 n, const std::string& text) {
    m_objects[n] = text;
    m_changed.insert(n);
  }
  // The number stays in m_changed although m_objects no longer has it; WriteChanges turns that
  // combination into a free record.
  void Delete(UInt32 n) {
    m_objects.erase(n);
    m_changed.insert(n);
  }
  std::string Dump() const {
    std::string out;
    for (const auto& [n, text] : m_objects) out += (out.empty() ? "" : " ") + std::to_string(n) + "=" + text;
    return out;
  }

  bool HasChanges() override { return !m_changed.empty(); }
  // Objects come out in ascending number, and each offset is where the object's text starts in
  // out: with out empty at first, 1=ab and 2=c get offsets 0 and 18. The marks stay set, because
  // clearing them is a separate step that must wait until the changes are stored.
  void WriteChanges(std::vector<SaveRecord>& records, std::vector<Byte>& out) override {
    // Thrown before records or out is touched, so a failed write leaves no partial output.
    if (m_fail_write) throw std::runtime_error("disk full");
    for (UInt32 n : m_changed) {
      SaveRecord r;
      r.obj_num = n;
      r.offset = out.size();
      const auto it = m_objects.find(n);
      r.kind = it == m_objects.end() ? 0 : 1;
      const std::string text = std::to_string(n) + (r.kind ? " 0 obj\n" + it->second + "\nendobj\n" : " 0 free\n");
      out.insert(out.end(), text.begin(), text.end());
      records.push_back(r);
    }
  }
  void ClearChanges() override { m_changed.clear(); }
  // Without a record the object returns to its base value, or disappears if the base has none.
  // Kind 0 deletes it. Otherwise data holds the whole text of the object, and the value is cut out
  // between head and tail.
  void RestoreObject(UInt32 n, const SaveRecord* r, const Byte* data, std::size_t size) override {
    if (!r) {
      const auto it = m_base.find(n);
      if (it == m_base.end())
        m_objects.erase(n);
      else
        m_objects[n] = it->second;
    } else if (r->kind == 0) {
      m_objects.erase(n);
    } else {
      const std::string text(reinterpret_cast<const char*>(data), size);
      const std::string head = std::to_string(n) + " 0 obj\n", tail = "\nendobj\n";
      // A failed ASSERT leaves this function at once, with the object unchanged and unmarked. This
      // check also protects the next one: a matching head has at least 8 bytes, the length of
      // tail, so the subtraction there cannot wrap around.
      ASSERT_EQ(text.substr(0, head.size()), head);
      ASSERT_EQ(text.substr(text.size() - tail.size()), tail);
      m_objects[n] = text.substr(head.size(), text.size() - head.size() - tail.size());
    }
    m_changed.insert(n);  // as a real document marks what it is given
  }

  bool m_fail_write = false;

 private:
  std::map<UInt32, std::string> m_base;
  std::map<UInt32, std::string> m_objects;
  std::set<UInt32> m_changed;
};

// Runs a script of words: "1=B" sets, "-2" deletes, "snap", "undo", "redo",
// "goto:N"; "!undo"/"!redo" must throw.
void Play(SnapshotManager& m, FakeDoc& doc, const std::string& script) {
  // Words are split at white space, so a value cannot contain any. Fixed words are tested first;
  // of the rest, a leading '-' means deletion and anything else is a set, cut at its first '='.
  std::istringstream in(script);
  std::string w;
  while (in >> w) {
    SCOPED_TRACE(w);
    if (w == "snap") {
      m.TakeSnapshot();
    } else if (w == "undo") {
      m.Undo();
    } else if (w == "redo") {
      m.Redo();
    } else if (w == "!undo") {
      EXPECT_THROW(m.Undo(), Common::Exception);
    } else if (w == "!redo") {
      EXPECT_THROW(m.Redo(), Common::Exception);
    } else if (w.rfind("goto:", 0) == 0) {
      m.GoTo(std::stoi(w.substr(5)));
    } else if (w[0] == '-') {
      doc.Delete(static_cast<UInt32>(std::stoul(w.substr(1))));
    } else {
      const auto eq = w.find('=');
      doc.Set(static_cast<UInt32>(std::stoul(w.substr(0, eq))), w.substr(eq + 1));
    }
  }
}

struct ScriptCase {
  const char* name;
  const char* script;
  const char* expect;  // the document afterwards
  Int32 current;
  UInt32 states;  // the base included
};

TEST(SnapshotManager, UndoRedoScripts) {
  // Two cases rest on pending changes being recorded before a move. In "unrecorded change is kept
  // by undo", Undo stores 1=D as state 2 and steps back to 1, so Redo finds 1=D and there are 3
  // states. In "unrecorded change drops redo", Redo stores 2=X first; this replaces the undone
  // state 1, nothing is left to redo, and the call throws.
  const ScriptCase cases[] = {
      {"nothing changed", "snap snap", "1=A 2=B", 0, 1},
      {"take", "1=C snap", "1=C 2=B", 1, 2},
      {"undo to base", "1=C snap undo", "1=A 2=B", 0, 2},
      {"undo then redo", "1=C snap undo redo", "1=C 2=B", 1, 2},
      {"two states", "1=C snap 2=D snap undo", "1=C 2=B", 1, 3},
      {"back to base", "1=C snap 1=E 2=D snap undo undo", "1=A 2=B", 0, 3},
      {"older value of an object", "1=C snap 2=D snap 1=E snap undo", "1=C 2=D", 2, 4},
      {"jump", "1=C snap 2=D snap 1=E snap goto:1 goto:3", "1=E 2=D", 3, 4},
      {"new object undone", "3=N snap undo", "1=A 2=B", 0, 2},
      {"new object redone", "3=N snap undo redo", "1=A 2=B 3=N", 1, 2},
      {"deletion undone", "-2 snap undo", "1=A 2=B", 0, 2},
      {"deletion redone", "-2 snap 1=C snap undo undo redo", "1=A", 1, 3},
      {"change after undo drops redo", "1=C snap 1=D snap undo 2=X snap !redo", "1=C 2=X", 2, 3},
      {"unrecorded change is kept by undo", "1=C snap 1=D undo redo", "1=D 2=B", 2, 3},
      {"unrecorded change drops redo", "1=C snap undo 2=X !redo", "1=A 2=X", 1, 2},
      {"nothing to undo", "!undo 1=C snap undo !undo", "1=A 2=B", 0, 2},
      {"nothing to redo", "!redo 1=C snap !redo", "1=C 2=B", 1, 2},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoc doc({{1, "A"}, {2, "B"}});
    SnapshotManager m(doc);
    Play(m, doc, c.script);
    EXPECT_EQ(doc.Dump(), c.expect);
    EXPECT_EQ(m.GetCurrentIndex(), c.current);
    EXPECT_EQ(m.GetStateCount(), c.states);
    // RestoreObject marks what it restores, so after an undo this holds only if the marks were
    // cleared again. Otherwise the next snapshot would record the undo itself as a new change.
    EXPECT_FALSE(doc.HasChanges());
  }
}

TEST(SnapshotManager, Transitions) {
  FakeDoc doc({{1, "A"}});
  SnapshotManager m(doc);
  auto none = m.TakeSnapshot();
  EXPECT_NE(dynamic_cast<NullTransition*>(none.get()), nullptr);
  EXPECT_TRUE(none->IsSameState());
  // A SnapState pairs an identifier with an index; the base is {0, 0}.
  EXPECT_EQ(none->GetFromState(), (SnapState{0, 0}));

  doc.Set(1, "B");
  auto t1 = m.TakeSnapshot();
  auto* s1 = dynamic_cast<SnapStateTransition*>(t1.get());
  ASSERT_NE(s1, nullptr);
  EXPECT_TRUE(s1->IsStored());
  EXPECT_TRUE(s1->IsFromValid());
  EXPECT_FALSE(s1->IsSameState());
  EXPECT_EQ(s1->GetFromState(), (SnapState{0, 0}));
  EXPECT_EQ(s1->GetToState(), (SnapState{1, 1}));

  // Identifiers keep counting after states were dropped; indices are reused.
  m.Undo();
  doc.Set(1, "C");
  auto t2 = m.TakeSnapshot();
  EXPECT_EQ(t2->GetToState(), (SnapState{2, 1}));

  EXPECT_FALSE(SnapStateTransition({3, -2}, {4, 1}, true).IsFromValid());
  EXPECT_TRUE(SnapStateTransition({3, 1}, {3, 1}, false).IsSameState());
}

// A failing write stores nothing and leaves the history, the document and
// its pending changes as they were; the next try succeeds.
TEST(SnapshotManager, FailedWriteChangesNothing) {
  FakeDoc doc({{1, "A"}});
  SnapshotManager m(doc);
  doc.Set(1, "B");
  m.TakeSnapshot();
  m.Undo();
  doc.Set(1, "C");
  doc.m_fail_write = true;
  const UInt64 memory = m.GetMemoryEstimate();
  auto t = m.TakeSnapshot();
  // A failed write does not make TakeSnapshot throw: the result says it is not stored, and
  // GetLastError has the text of the exception. GoTo, further down, does throw.
  auto* s = dynamic_cast<SnapStateTransition*>(t.get());
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->IsStored());
  EXPECT_TRUE(s->IsSameState());
  EXPECT_EQ(m.GetLastError(), "disk full");
  EXPECT_EQ(m.GetCurrentIndex(), 0);
  EXPECT_TRUE(doc.HasChanges());
  EXPECT_EQ(doc.Dump(), "1=C");
  // Undo needs the changes recorded first: it fails and moves nothing.
  doc.Set(2, "X");
  m.TakeSnapshot();
  EXPECT_THROW(m.GoTo(0), Common::Exception);
  EXPECT_EQ(doc.Dump(), "1=C 2=X");
  EXPECT_LE(m.GetMemoryEstimate(), memory);

  doc.m_fail_write = false;
  EXPECT_TRUE(dynamic_cast<SnapStateTransition&>(*m.TakeSnapshot()).IsStored());
  m.Undo();
  // Object 2 has gone as well: the base does not contain it, so undoing its creation removes it.
  EXPECT_EQ(doc.Dump(), "1=A");
}

TEST(SnapshotManager, StateLimit) {
  FakeDoc doc({{1, "A"}});
  // The limit of 3 counts the base, so two snapshots fill the history and the third is refused.
  SnapshotManager m(doc, 3);
  Play(m, doc, "1=B snap 1=C snap 1=D");
  auto t = m.TakeSnapshot();
  EXPECT_FALSE(dynamic_cast<SnapStateTransition&>(*t).IsStored());
  EXPECT_EQ(m.GetLastError(), "required buffer exceeds maximum size");
  EXPECT_EQ(m.GetStateCount(), 3u);
  EXPECT_EQ(doc.Dump(), "1=D");
  // Undo would have to record 1=D first and there is no room for it, so it throws and leaves
  // document and index alone.
  EXPECT_THROW(m.Undo(), Common::Exception);
  EXPECT_EQ(doc.Dump(), "1=D");
  EXPECT_EQ(m.GetCurrentIndex(), 2);
  EXPECT_THROW(m.GoTo(3), Common::Exception);
  EXPECT_THROW(m.GoTo(-1), Common::Exception);
}

TEST(SnapshotManager, MemoryEstimate) {
  FakeDoc doc({});
  SnapshotManager m(doc);
  EXPECT_EQ(m.GetMemoryEstimate(), SnapshotManager::kItemCost);
  Play(m, doc, "1=ab 2=c snap");  // "1 0 obj\nab\nendobj\n" + "2 0 obj\nc\nendobj\n"
  EXPECT_EQ(m.GetBytesInMemory(), 18u + 17u);
  const UInt64 lists = 2 * sizeof(Int32);
  // Two items are the base and the new state, two records are the two objects, and 35 is their 18
  // + 17 bytes of text.
  EXPECT_EQ(m.GetMemoryEstimate(), 2 * SnapshotManager::kItemCost + 2 * SnapshotManager::kRecordCost + 35 + lists);
  m.Undo();
  Play(m, doc, "3=x snap");  // the redo state goes with its bytes
  EXPECT_EQ(m.GetBytesInMemory(), 17u);
}

class Recorder : public iSnapshotObserver {
 public:
  void OnStateRemoved(SnapState s) override { removed.push_back(s); }
  std::vector<SnapState> removed;
};

TEST(SnapshotManager, ObserversHearOfRemovedStates) {
  FakeDoc doc({{1, "A"}});
  SnapshotManager m(doc);
  Recorder r;
  m.AddObserver(&r);
  // B, C and D become states 1 to 3. After two undos, storing E removes states 3 and 2, highest
  // first, and E becomes {4, 2}: the fourth identifier, at the index that was freed.
  Play(m, doc, "1=B snap 1=C snap 1=D snap undo undo 1=E snap");
  ASSERT_EQ(r.removed.size(), 2u);
  EXPECT_EQ(r.removed[0], (SnapState{3, 3}));
  EXPECT_EQ(r.removed[1], (SnapState{2, 2}));
  r.removed.clear();
  m.DropIncrements();
  EXPECT_EQ(r.removed, (std::vector<SnapState>{{4, 2}, {1, 1}}));
  EXPECT_EQ(m.GetStateCount(), 1u);
  EXPECT_FALSE(m.CanUndo());
  // The document keeps its objects; later states start from them.
  EXPECT_EQ(doc.Dump(), "1=E");
  // r is declared after m and so destroyed before it; the manager was given its address and must
  // let go of it while r still exists.
  m.RemoveObserver(&r);
  Play(m, doc, "1=F snap undo");
  EXPECT_TRUE(r.removed.size() == 2u);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool WaitFor(const SnapshotBlock& b, Int32 state) {
  for (int i = 0; i < 2000; ++i) {
    if (b.GetState() >= state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Older states move to disk on a worker thread and come back when undo or
// redo needs them; every value survives and no scratch file stays.
TEST(SnapshotManager, StatesMoveToDiskAndBack) {
  const int kStates = 12;
  std::vector<std::string> paths;
  {
    FakeDoc doc({{1, "base1"}, {2, "base2"}});
    SnapshotManager m(doc);
    std::vector<std::string> dumps{doc.Dump()};
    for (int i = 1; i <= kStates; ++i) {
      // States 1, 2, 3 change objects 2, 3, 1, and so on in turn, each with its own letter and
      // length, so no two dumps are equal. Object 3 is not in the base, so undoing back to the
      // start must also remove it.
      doc.Set(1 + static_cast<UInt32>(i % 3), std::string(3000 + i, static_cast<char>('a' + i)));
      m.TakeSnapshot();
      dumps.push_back(doc.Dump());
    }
    const UInt64 before = m.GetBytesInMemory();
    // The two calls make one block of states 1 to 4 and one of states 5 to 9; states 10 to 12 stay
    // in memory.
    m.MoveToDisk(4);
    m.MoveToDisk(9);
    EXPECT_EQ(m.GetBlockCount(), 2u);
    // Checked without waiting for the worker: the count has to drop as soon as the states belong
    // to blocks.
    EXPECT_LT(m.GetBytesInMemory(), before);
    for (Int32 s : {1, 5}) {
      auto block = m.GetBlockOf(s);
      ASSERT_NE(block, nullptr);
      ASSERT_TRUE(WaitFor(*block, SnapshotBlock::e_moved_out));
      paths.push_back(block->GetStorePath());
      EXPECT_TRUE(Exists(paths.back()));
    }
    EXPECT_EQ(m.GetBlockOf(10), nullptr);
    for (Int32 s = kStates - 1; s >= 0; --s) {
      SCOPED_TRACE(s);
      m.Undo();
      EXPECT_EQ(doc.Dump(), dumps[static_cast<std::size_t>(s)]);
    }
    // The way down to the base needed both blocks, so both were brought back and given up, and the
    // byte count is what it was before.
    EXPECT_EQ(m.GetBlockCount(), 0u);
    EXPECT_EQ(m.GetBytesInMemory(), before);
    for (Int32 s = 1; s <= kStates; ++s) {
      m.Redo();
      EXPECT_EQ(doc.Dump(), dumps[static_cast<std::size_t>(s)]);
    }
    // A jump far back needs an old value from a block below the target.
    m.MoveToDisk(kStates - 1);
    ASSERT_TRUE(WaitFor(*m.GetBlockOf(1), SnapshotBlock::e_moved_out));
    paths.push_back(m.GetBlockOf(1)->GetStorePath());
    m.GoTo(kStates);
    // Object 2 was last set in states 1, 4, 7 and 10. Going back from "late" to state 12 therefore
    // needs the value of state 10, which lies in the block that ends at state 11.
    doc.Set(2, "late");
    m.TakeSnapshot();
    m.GoTo(kStates);
    EXPECT_EQ(doc.Dump(), dumps[kStates]);
    // Blocks left at the end go with the manager.
    m.MoveToDisk(kStates);
  }
  for (const std::string& p : paths) EXPECT_FALSE(Exists(p)) << p;
}

// A change after undo drops the redo states: a block holding only redo
// states goes at once, a block below stays on disk until it is needed.
TEST(SnapshotManager, DroppingRedoDropsTheirBlocks) {
  FakeDoc doc({{1, "A"}});
  SnapshotManager m(doc);
  Play(m, doc, "1=B snap 1=C snap 1=D snap goto:1");
  // The current state is 1, so the first block holds the state in use and the second holds the
  // redo states 2 and 3.
  m.MoveToDisk(1);
  m.MoveToDisk(3);
  ASSERT_EQ(m.GetBlockCount(), 2u);
  // This reference keeps the block object alive after the manager drops it, so its final state can
  // still be read.
  auto upper = m.GetBlockOf(2);
  ASSERT_TRUE(WaitFor(*upper, SnapshotBlock::e_moved_out));
  // Read before the drop, since a dissolved block reports an empty path.
  const std::string upper_path = upper->GetStorePath();
  Play(m, doc, "1=E snap");
  EXPECT_EQ(m.GetBlockCount(), 1u);
  EXPECT_NE(m.GetBlockOf(1), nullptr);
  EXPECT_EQ(upper->GetState(), SnapshotBlock::e_destroyed);
  EXPECT_FALSE(Exists(upper_path));
  EXPECT_EQ(m.GetStateCount(), 3u);
  Play(m, doc, "undo");
  EXPECT_EQ(doc.Dump(), "1=B");
  // Undo needed 1=B from state 1, so the lower block came back from disk and is no longer counted.
  EXPECT_EQ(m.GetBlockCount(), 0u);
  Play(m, doc, "redo");
  EXPECT_EQ(doc.Dump(), "1=E");
  Play(m, doc, "undo undo");
  EXPECT_EQ(doc.Dump(), "1=A");
}

}  // namespace
}  // namespace zel::SDF
