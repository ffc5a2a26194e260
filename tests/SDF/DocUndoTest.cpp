// Undo states of a real document: what a state records and restores, the
// all-or-nothing restore, and saves taken between states.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>

#include "Common/Exception.h"
#include "SDF/DocSnapshotSource.h"
#include "SDF/Indirect.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "SaveTestUtil.h"

namespace zel::SDF {
namespace {

// Needs a trailer whose Info holds a Title string, as the files from SmallPdf do.
std::string Title(SDFDoc& doc) {
  Obj* t = doc.GetTrailer()->Resolve()->FindObj("Info")->FindObj("Title");
  return std::string(reinterpret_cast<const char*>(t->GetBuffer()), t->Size());
}

void SetTitle(SDFDoc& doc, const std::string& text) {
  doc.GetTrailer()->Resolve()->FindObj("Info")->PutNew<Str>(
      "Title", reinterpret_cast<const Byte*>(text.data()), static_cast<UInt32>(text.size()));
}

std::string Content(SDFDoc& doc) { return StreamBytes(doc.FindEntry(4), true); }

void SetContent(SDFDoc& doc, const std::string& text) {
  doc.FindEntry(4)->SetStreamData(reinterpret_cast<const Byte*>(text.data()), text.size(), nullptr);
}

// The number the first object made after the source gets.
UInt32 NextNumber(const std::string& src) {
  SDFDoc doc(src.data(), src.size());
  // Object numbers start at 0, so the table's size is the first number past its end: entries 0 to
  // 5 make a size of 6, and the next object is 6.
  return doc.XRefSize();
}

// "title" | "content" | "new" (object `extra` exists and is in use).
std::string Describe(SDFDoc& doc, UInt32 extra = 0) {
  // An extra of 0 stands for no extra object. The size is compared first because a reopened file
  // may have no entry of that number. A missing entry, a free one and a value that is no
  // dictionary all count as not made.
  Indirect* e = extra && doc.XRefSize() > extra ? doc.FindEntry(extra) : nullptr;
  Obj* type = e && !e->IsFree() && e->GetRefObj()->IsDict() ? e->FindObj("Type") : nullptr;
  const bool made = type && type->IsName() && std::string(type->GetName()) == "Extra";
  return Title(doc) + "|" + Content(doc) + "|" + (made ? "new" : "-");
}
// Lets a document built inside the call be described. Within the body doc has a name and is an
// lvalue, so the call goes to the overload above and does not recurse.
std::string Describe(SDFDoc&& doc, UInt32 extra = 0) { return Describe(doc, extra); }

// Words: "t=X" title, "c=X" content, "new" makes object `extra`, "free"
// frees it, "snap", "undo", "redo", "goto:N".
void Play(SDFDoc& doc, SnapshotManager& m, const std::string& script, UInt32 extra) {
  std::istringstream in(script);
  std::string w;
  // Words are split at white space, so a title or content value in a script cannot contain a
  // blank.
  while (in >> w) {
    SCOPED_TRACE(w);
    if (w == "snap") {
      m.TakeSnapshot();
    } else if (w == "undo") {
      m.Undo();
    } else if (w == "redo") {
      m.Redo();
    } else if (w.rfind("goto:", 0) == 0) {
      m.GoTo(std::stoi(w.substr(5)));
    } else if (w == "new") {
      Indirect* d = doc.CreateIndirectDict();
      // Ties the script to the number the caller computed, under which Describe looks for the
      // object. A failed ASSERT returns from Play alone, so the caller goes on.
      ASSERT_EQ(d->GetObjNum(), extra);
      d->PutNew<Name>("Type", "Extra");
    } else if (w == "free") {
      doc.GetImpl().FreeObj(doc.FindEntry(extra));
    } else if (w.rfind("t=", 0) == 0) {
      SetTitle(doc, w.substr(2));
    } else if (w.rfind("c=", 0) == 0) {
      SetContent(doc, w.substr(2));
    }
  }
}

// What Describe gives for an untouched SmallPdf.
const char kBase[] = "A title|BT /F1 12 Tf (Hello) Tj ET|-";

TEST(DocUndo, StatesOfARealDocument) {
  struct Case {
    const char* name;
    const char* script;
    std::string expect;
  };
  // State 0 is the opened file and each snap adds the next. In the jumps case, state 1 has the
  // title One, 2 adds the content Q and 3 the new object, so ending on 2 gives One, Q and no
  // object. In the older value case, undo goes from state 2 to 1 and must find One there, not the
  // title of the file.
  const Case cases[] = {
      {"title undone", "t=One snap undo", kBase},
      {"title redone", "t=One snap undo redo", "One|BT /F1 12 Tf (Hello) Tj ET|-"},
      {"older value", "t=One snap t=Two c=Q snap undo", "One|BT /F1 12 Tf (Hello) Tj ET|-"},
      {"stream data back to the file's", "c=Q snap undo", kBase},
      {"stream data redone", "c=Q snap undo redo", "A title|Q|-"},
      {"new object undone", "new snap undo", kBase},
      {"new object redone", "new snap undo redo", "A title|BT /F1 12 Tf (Hello) Tj ET|new"},
      {"freed object back", "new snap free snap undo", "A title|BT /F1 12 Tf (Hello) Tj ET|new"},
      {"jumps", "t=One snap c=Q snap new snap goto:1 goto:3 goto:0 goto:2", "One|Q|-"},
  };
  for (bool xref_stream : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (xref_stream ? " (stream source)" : ""));
      const std::string src = SmallPdf(xref_stream);
      const UInt32 extra = NextNumber(src);
      SDFDoc doc(src.data(), src.size());
      SnapshotManager& m = doc.GetImpl().EnableUndo().GetManager();
      Play(doc, m, c.script, extra);
      EXPECT_EQ(Describe(doc, extra), c.expect);
      EXPECT_EQ(m.GetLastError(), "");
      // What the document shows is also what it saves.
      const std::string out = SaveToString(doc, 0);
      // Reading the saved bytes back catches a state that looks right in memory but is written
      // differently. The extra object is looked up under the same number, which the save has to
      // keep.
      EXPECT_EQ(Describe(SDFDoc(out.data(), out.size()), extra), c.expect);
    }
  }
}

TEST(DocUndo, RestoreIsAllOrNothing) {
  const std::string src = SmallPdf();
  SDFDoc doc(src.data(), src.size());
  DocSnapshotSource& source = doc.GetImpl().EnableUndo().GetSource();
  const std::string good = "5 0 obj\r<</Title (Restored)>>\rendobj\r";
  // The dictionary promises 99 bytes of stream data and far fewer follow, so this record cannot be
  // restored.
  const std::string bad = "4 0 obj\r<</Length 99>>stream\r\nshort\r\nendstream\rendobj\r";
  SaveRecord r5{5, 0, 1, 0, false}, r4{4, 0, 1, 0, false};
  source.BeginRestore();
  // The good record goes first, so there is a staged change to drop when the second one fails.
  // EndRestore(false) has to leave object 5 as it was and not dirty.
  source.RestoreObject(5, &r5, reinterpret_cast<const Byte*>(good.data()), good.size());
  EXPECT_THROW(source.RestoreObject(4, &r4, reinterpret_cast<const Byte*>(bad.data()), bad.size()),
               Common::Exception);
  source.EndRestore(false);
  EXPECT_EQ(Describe(doc), kBase);
  EXPECT_FALSE(doc.FindEntry(5)->IsDirty());

  // Staged values appear only when the move is committed.
  source.BeginRestore();
  source.RestoreObject(5, &r5, reinterpret_cast<const Byte*>(good.data()), good.size());
  EXPECT_EQ(Title(doc), "A title");
  source.EndRestore(true);
  EXPECT_EQ(Title(doc), "Restored");
}

// The table's page placeholder refuses changes: no state records it, so a
// move never has to restore it.
TEST(DocUndo, PagePlaceholderIsNotRecorded) {
  const std::string src = SmallPdf();
  SDFDoc doc(src.data(), src.size());
  SnapshotManager& m = doc.GetImpl().EnableUndo().GetManager();
  {
    // GetDummyPage is called with the table's mutex held, and the block ends the hold before the
    // history is asked for changes.
    std::lock_guard<std::mutex> lock(doc.GetImpl().GetXRef().GetMutex());
    ASSERT_NE(doc.GetImpl().GetXRef().GetDummyPage(), nullptr);
  }
  EXPECT_FALSE(doc.GetImpl().GetUndoHistory()->GetSource().HasChanges());
  SetTitle(doc, "One");
  m.TakeSnapshot();
  EXPECT_EQ(m.GetLastError(), "");
  m.Undo();
  EXPECT_EQ(Title(doc), "A title");
  m.Redo();
  EXPECT_EQ(Title(doc), "One");
}

// A source whose second restore throws: the manager ends the move without
// committing and stays in its state.
class FailingSource : public iSnapshotSource {
 public:
  bool HasChanges() override { return m_changed; }
  void WriteChanges(std::vector<SaveRecord>& records, std::vector<Byte>& out) override {
    // Two records, so that undoing one state takes two restores and the second fails with the
    // first already done. Each is one byte, at offsets 0 and 1.
    for (UInt32 n : {1u, 2u}) {
      records.push_back(SaveRecord{n, out.size(), 1, 0, false});
      out.push_back('x');
    }
  }
  void ClearChanges() override { m_changed = false; }
  void RestoreObject(UInt32, const SaveRecord*, const Byte*, std::size_t) override {
    if (++m_restores == 2) throw Common::Exception("false", __LINE__, __FILE__, "RestoreObject", "bad record");
  }
  void BeginRestore() override { m_log += "begin "; }
  void EndRestore(bool commit) override { m_log += commit ? "commit " : "abort "; }

  bool m_changed = true;
  int m_restores = 0;
  std::string m_log;
};

TEST(DocUndo, FailedMoveIsNotCommitted) {
  FailingSource source;
  SnapshotManager m(source);
  m.TakeSnapshot();
  ASSERT_EQ(m.GetCurrentIndex(), 1);
  EXPECT_THROW(m.Undo(), Common::Exception);
  EXPECT_EQ(source.m_log, "begin abort ");
  EXPECT_EQ(m.GetCurrentIndex(), 1);
}

TEST(DocUndo, SavesBetweenStatesReopenWithLatestValues) {
  for (bool xref_stream : {false, true}) {
    SCOPED_TRACE(xref_stream ? "stream source" : "classic source");
    const std::string src = SmallPdf(xref_stream);
    SDFDoc doc(src.data(), src.size());
    SnapshotManager& m = doc.GetImpl().EnableUndo().GetManager();

    // A save records what was not recorded yet, as a state of its own.
    SetTitle(doc, "One");
    std::string out = SaveToString(doc, SDFDoc::e_incremental);
    ASSERT_EQ(m.GetStateCount(), 2u);
    EXPECT_EQ(m.GetStateFlags(1) & SnapshotManager::kSaveMarker, SnapshotManager::kSaveMarker);
    EXPECT_EQ(m.GetSavedStateIndex(), 1);
    EXPECT_EQ(Describe(SDFDoc(out.data(), out.size())), "One|BT /F1 12 Tf (Hello) Tj ET|-");

    SetTitle(doc, "Two");
    SetContent(doc, "Q");
    m.TakeSnapshot();
    m.Undo();
    EXPECT_EQ(Describe(doc), "One|BT /F1 12 Tf (Hello) Tj ET|-");
    // Saved on state 1 with state 2 still ahead. The output must show One, and the save must
    // neither add a state nor drop one: the undo below reaches state 0, and two redos lead back to
    // Two.
    out = SaveToString(doc, SDFDoc::e_incremental);
    {
      SDFDoc reread(out.data(), out.size());
      EXPECT_EQ(Describe(reread), "One|BT /F1 12 Tf (Hello) Tj ET|-");
    }
    m.Undo();
    EXPECT_EQ(Describe(doc), kBase);
    out = SaveToString(doc, SDFDoc::e_incremental);
    EXPECT_EQ(Describe(SDFDoc(out.data(), out.size())), kBase);
    m.Redo();
    m.Redo();
    EXPECT_EQ(Describe(doc), "Two|Q|-");

    // A full save makes the written file the base.
    out = SaveToString(doc, 0);
    // The history starts over with the written values as state 0, so there is nothing to undo.
    EXPECT_EQ(m.GetStateCount(), 1u);
    EXPECT_FALSE(m.CanUndo());
    EXPECT_EQ(Describe(SDFDoc(out.data(), out.size())), "Two|Q|-");
    SetTitle(doc, "Three");
    SetContent(doc, "R");
    m.TakeSnapshot();
    m.Undo();
    // State 0 is now the full save, so undo gives Two and Q rather than the first file's title,
    // and the incremental save after it must show the same.
    EXPECT_EQ(Describe(doc), "Two|Q|-");
    out = SaveToString(doc, SDFDoc::e_incremental);
    EXPECT_EQ(Describe(SDFDoc(out.data(), out.size())), "Two|Q|-");
    EXPECT_EQ(m.GetLastError(), "");
  }
}

}  // namespace
}  // namespace zel::SDF
