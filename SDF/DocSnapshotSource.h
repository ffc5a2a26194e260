// The undo history of a real document. DocSnapshotSource lets the snapshot
// manager read and write a document's objects: an entry's changed-since-
// snapshot mark says what a state records, each object is written as
// "n g obj ... endobj" text (strings and stream data in the clear, no
// cross-reference section) and read back from that text. The base is what
// the document's file holds (entries read from it are reloaded from their
// offsets) plus a copy of what was not in the file when the base was taken.
// UndoHistory bundles source and manager for a document and holds the
// hooks the saves call. Both are used under the document lock.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "SDF/Obj.h"
#include "SDF/SnapshotManager.h"

namespace zel {
namespace Filters {
class FilterWriter;
}
namespace SDF {

class Indirect;
class SDFDocImpl;

// The generation an increment record carries for `e` (0 for a member of
// an object stream).
UInt16 IncrementGen(const Indirect& e);
// Writes entry `e` as one increment record: "num gen obj", its value (a
// stream with its raw data decrypted and a direct Length), "endobj".
void WriteIncrementObject(SDFDocImpl& doc, Indirect& e, Filters::FilterWriter& w);
// The value of the record text data[0, size) for object `obj_num` `gen`, bound to
// nothing (the caller owns it); throws on text that does not hold one.
ObjPtr ReadIncrementObject(SDFDocImpl& doc, const Byte* data, std::size_t size, UInt32 obj_num, UInt16 gen);

class DocSnapshotSource final : public iSnapshotSource {
 public:
  // The document's current objects are the base.
  explicit DocSnapshotSource(SDFDocImpl& doc);
  ~DocSnapshotSource() override;

  bool HasChanges() override;
  void WriteChanges(std::vector<SaveRecord>& records, std::vector<Byte>& out) override;
  void ClearChanges() override;
  // Stages the value; nothing changes before EndRestore(true).
  void RestoreObject(UInt32 obj_num, const SaveRecord* record, const Byte* data, std::size_t size) override;
  void BeginRestore() override;
  void EndRestore(bool commit) override;

  // The document's current objects become the base (after a full save).
  void RebuildBase();

 private:
  struct BaseEntry {
    UInt32 kind = 0;
    UInt64 offset = 0;
    UInt32 gen = 0;
    // Read from the file at `offset` (else its text is in m_base_text).
    bool in_file = false;
    std::size_t text_at = 0;
    std::size_t text_size = 0;
    UInt16 text_gen = 0;
  };
  struct Staged {
    Indirect* entry = nullptr;
    ObjPtr value;  // null: free, or reload from the file
    UInt32 kind = 0;
    UInt64 offset = 0;
    UInt32 gen = 0;
    bool from_file = false;
  };

  Indirect* EntryOf(UInt32 obj_num);
  void Apply(Staged& s);

  SDFDocImpl& m_doc;
  std::vector<BaseEntry> m_base;
  std::vector<Byte> m_base_text;
  std::vector<Staged> m_staged;
  bool m_restoring = false;
};

class UndoHistory {
 public:
  explicit UndoHistory(SDFDocImpl& doc, UInt32 max_states = SnapshotManager::kMaxStates);
  ~UndoHistory();

  SnapshotManager& GetManager() noexcept { return *m_manager; }
  DocSnapshotSource& GetSource() noexcept { return m_source; }

  // Before a save: changes not yet recorded become a state of their own
  // (marked as made by a save). A failure to record them stops the save.
  void BeforeSave();
  // After a save that went through: a full save makes the saved file the
  // base (the history restarts), an incremental one records that the file
  // holds the current state. Marks the save itself set are dropped.
  void AfterSave(bool incremental);
  // Keeps only the base (saves that cannot reuse the history).
  void Drop();

 private:
  DocSnapshotSource m_source;
  std::unique_ptr<SnapshotManager> m_manager;
};

}  // namespace SDF
}  // namespace zel
