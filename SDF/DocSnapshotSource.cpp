/*
 * Turns a document's marked objects into text records and back, so that undo states can be taken
 * and restored. RebuildBase notes or copies what the document holds now, WriteChanges writes only
 * the entries marked since then, and RestoreObject parses a record, or falls back to the base, for
 * Apply to put in the table. Between BeginRestore and EndRestore the results are only staged, so a
 * record that does not parse can be given up before the document changes. UndoHistory ties this to
 * saving: BeforeSave records open changes, AfterSave clears the marks or starts from a new base.
 */
#include "SDF/DocSnapshotSource.h"

#include <cstring>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

// Strings are written in the clear while the guard lives.
class PlainStrings {
 public:
  // The old setting is read before it is switched off, so the destructor puts back what it found,
  // also after a throw or with nested guards.
  explicit PlainStrings(SDFDocImpl& doc) : m_doc(doc), m_was_on(doc.IsStringEncryptionOn()) {
    doc.SetStringEncryption(false);
  }
  ~PlainStrings() { m_doc.SetStringEncryption(m_was_on); }
  PlainStrings(const PlainStrings&) = delete;
  PlainStrings& operator=(const PlainStrings&) = delete;

 private:
  SDFDocImpl& m_doc;
  bool m_was_on;
};

void WriteStreamText(FileStream& s, Filters::FilterWriter& w) {
  std::vector<Byte> bytes;
  {
    Filters::Filter::Ptr raw = s.GetRawStream(true);
    Filters::FilterReader r(raw.get());
    r.ReadAll(bytes);
  }
  w.WriteString("<<");
  for (auto& [key, value] : s.GetDict().Entries()) {
    // The stored Length may be a reference or count the encrypted bytes; the direct number written
    // below matches the data that follows.
    if (std::strcmp(key->GetName(), "Length") == 0) continue;
    key->Write(w, nullptr);
    // These values start with a letter, digit or sign, which would run into the key: /Count and 5
    // would read as /Count5. The other kinds start with a delimiter.
    if (value->IsIndirect() || value->IsNumber() || value->IsBool() || value->IsNull()) w.WriteUChar(' ');
    value->Write(w, nullptr);
  }
  w.WriteString("/Length ");
  w.WriteULong(bytes.size());
  w.WriteString(">>stream\r\n");
  w.WriteBuffer(bytes.data(), bytes.size());
  // This line break is not counted in Length, so reading back yields exactly the bytes written.
  w.WriteString("\r\nendstream");
}

}  // namespace

UInt16 IncrementGen(const Indirect& e) {
  // A member of an object stream holds its index there, not a generation.
  return e.GetEntryKind() == Indirect::e_compressed ? 0 : static_cast<UInt16>(e.GetGenNumFull() & 0xFFFF);
}

void WriteIncrementObject(SDFDocImpl& doc, Indirect& e, Filters::FilterWriter& w) {
  // Fetched before the first write, so a throw here leaves no half record behind.
  Obj* target = e.GetRefObj();
  PlainStrings plain(doc);
  w.WriteUInt(e.GetObjNum());
  w.WriteUChar(' ');
  w.WriteUInt(IncrementGen(e));
  w.WriteString(" obj\r");
  if (target->IsStream())
    WriteStreamText(*static_cast<FileStream*>(target), w);
  else
    target->Write(w, nullptr);
  w.WriteString("\rendobj\r");
}

ObjPtr ReadIncrementObject(SDFDocImpl& doc, const Byte* data, std::size_t size, UInt32 obj_num, UInt16 gen) {
  ZEL_VERIFY(data != nullptr && size > 0, "Object %u of an undo state has no text", obj_num);
  Filters::ExtBufInputFilter input(data, size);
  ObjParser parser(&doc, &input);
  // The record's strings are in the clear already; decrypting them would garble them.
  parser.SetDecryption(false);
  ObjPtr value(parser.ReadObjectAt(0, obj_num, gen));
  // The header in the text must agree with the caller's numbers, so a record filed under another
  // object is refused.
  ZEL_VERIFY(parser.GetObjNum() == obj_num && parser.GetGenNum() == gen,
             "An undo state holds object %u where %u was expected", parser.GetObjNum(), obj_num);
  if (value && value->IsStream()) {
    // The data follows the dictionary in the record itself: keep a copy.
    auto* s = static_cast<FileStream*>(value.get());
    Obj* length = s->GetDict().FindObj("Length");
    UInt64 n = 0;
    ZEL_VERIFY(length && length->IsNumber() && length->GetNumber() >= 0, "Object %u of an undo state has no Length",
               obj_num);
    n = static_cast<UInt64>(length->GetNumber());
    const UInt64 at = s->GetDataOffset();
    // Subtracting avoids the wrap-around that at + n could have: with size 100 and at 40, n may be
    // at most 60.
    ZEL_VERIFY(at <= size && n <= size - at, "The data of object %u runs past its undo record", obj_num);
    s->SetMemoryData(std::vector<Byte>(data + at, data + at + n));
  }
  return value;
}

DocSnapshotSource::DocSnapshotSource(SDFDocImpl& doc) : m_doc(doc) { RebuildBase(); }

DocSnapshotSource::~DocSnapshotSource() = default;

Indirect* DocSnapshotSource::EntryOf(UInt32 obj_num) {
  XRefTable& table = m_doc.GetXRef();
  ZEL_VERIFY(obj_num < table.size(), "Undo names object %u, which the document does not hold", obj_num);
  Indirect* e = *table.GetEntry(obj_num);
  ZEL_VERIFY(e != nullptr, "Undo names object %u, which the document does not hold", obj_num);
  return e;
}

// Builds the new base aside and installs it at the end, so each text_at refers to the text
// installed with it.
void DocSnapshotSource::RebuildBase() {
  XRefTable& table = m_doc.GetXRef();
  // Pending entries are kept apart from the table, as HasChanges shows; flushing comes before the
  // size is taken so that the loop covers them.
  table.Flush();
  std::vector<BaseEntry> base(table.size());
  std::unique_ptr<Filters::MemoryFilter> sink = std::make_unique<Filters::MemoryFilter>(4096, false);
  {
    Filters::FilterWriter w(*sink);
    UInt64 written = 0;
    for (UInt64 i = 0; i < table.size(); ++i) {
      Indirect* e = *table.GetEntry(i);
      BaseEntry& b = base[i];
      if (!e || e->IsDummyPage()) continue;
      b.kind = e->GetEntryKind();
      b.offset = e->GetOffset();
      b.gen = e->GetGenNumFull();
      e->ClearSnapChanged();
      // A free entry needs no text. Object 0 is the trailer and is copied whatever its kind.
      if (i != 0 && b.kind == Indirect::e_free) continue;
      // What the file holds is read again from it; the trailer and what was
      // made or changed since the file was read are copied.
      b.in_file = i != 0 && m_doc.GetFile() != nullptr && !e->IsChanged() && !e->IsDirty();
      if (b.in_file) continue;
      b.text_at = static_cast<std::size_t>(written);
      b.text_gen = IncrementGen(*e);
      try {
        WriteIncrementObject(m_doc, *e, w);
      } catch (const Common::Exception&) {
        // An unreadable object stays where it was: read from the file.
        b.in_file = m_doc.GetFile() != nullptr;
      }
      // Also runs after a failed write: the bytes of a half-written record must be counted, or
      // each later text_at would be off.
      const UInt64 now = static_cast<UInt64>(w.Tell());
      b.text_size = static_cast<std::size_t>(now - written);
      written = now;
    }
    w.FlushAll();
  }
  const UInt64 total = sink->Count();
  sink->SwitchToInput();
  m_base_text.assign(sink->GetBufferStart(), sink->GetBufferStart() + total);
  m_base.swap(base);
}

namespace {

// The page placeholder is the table's own: no state records it.
bool Recorded(const Indirect* e) { return e && e->IsSnapChanged() && !e->IsDummyPage(); }

}  // namespace

// Does not flush the table, so pending entries are searched separately.
bool DocSnapshotSource::HasChanges() {
  XRefTable& table = m_doc.GetXRef();
  for (Indirect* e : table.GetPending())
    if (Recorded(e)) return true;
  for (UInt64 i = 0; i < table.size(); ++i)
    if (Recorded(*table.GetEntry(i))) return true;
  return false;
}

// The caller's vectors are filled only after each object was written, so a throw while writing
// leaves them as they were. The marks stay set; ClearChanges drops them.
void DocSnapshotSource::WriteChanges(std::vector<SaveRecord>& records, std::vector<Byte>& out) {
  XRefTable& table = m_doc.GetXRef();
  table.Flush();
  auto sink = std::make_unique<Filters::MemoryFilter>(16384, false);
  std::vector<SaveRecord> fresh;
  {
    Filters::FilterWriter w(*sink);
    for (UInt64 i = 0; i < table.size(); ++i) {
      Indirect* e = *table.GetEntry(i);
      if (!Recorded(e)) continue;
      SaveRecord r;
      r.obj_num = static_cast<UInt32>(i);
      r.gen = IncrementGen(*e);
      r.offset = static_cast<UInt64>(w.Tell());
      // A freed object gets a record but no text, so its offset equals that of the next record.
      if (i != 0 && e->IsFree()) {
        r.kind = 0;
      } else {
        r.kind = 1;
        WriteIncrementObject(m_doc, *e, w);
      }
      fresh.push_back(r);
    }
    w.FlushAll();
  }
  const UInt64 total = sink->Count();
  sink->SwitchToInput();
  out.assign(sink->GetBufferStart(), sink->GetBufferStart() + total);
  records = std::move(fresh);
}

void DocSnapshotSource::ClearChanges() {
  XRefTable& table = m_doc.GetXRef();
  table.Flush();
  for (UInt64 i = 0; i < table.size(); ++i)
    if (Indirect* e = *table.GetEntry(i)) e->ClearSnapChanged();
}

void DocSnapshotSource::BeginRestore() {
  m_staged.clear();
  m_restoring = true;
}

// Takes the value from the record, else from the base, else treats the object as free: with a base
// of 50 entries, object 60 without a record is freed. Parsing happens here rather than in Apply,
// so bad text throws before anything is changed.
void DocSnapshotSource::RestoreObject(UInt32 obj_num, const SaveRecord* record, const Byte* data,
                                      std::size_t size) {
  Staged s;
  s.entry = EntryOf(obj_num);
  if (record) {
    s.kind = record->kind == 0 ? Indirect::e_free : Indirect::e_in_use;
    s.gen = record->gen;
    if (s.kind != Indirect::e_free) s.value = ReadIncrementObject(m_doc, data, size, obj_num, record->gen);
  } else if (obj_num < m_base.size()) {
    const BaseEntry& b = m_base[obj_num];
    s.kind = b.kind;
    s.offset = b.offset;
    s.gen = b.gen;
    s.from_file = b.in_file;
    if (!b.in_file && (obj_num == 0 || b.kind != Indirect::e_free)) {
      // ReadIncrementObject compares this number with the text. For a member of an object stream
      // b.gen is an index, while the text says 0.
      s.gen = b.text_gen;
      s.value = ReadIncrementObject(m_doc, m_base_text.data() + b.text_at, b.text_size, obj_num, b.text_gen);
    }
  } else {
    // Made after the base: it did not exist there.
    s.kind = Indirect::e_free;
    s.gen = s.entry->GetGenNumFull();
  }
  if (!m_restoring) {
    Apply(s);
    return;
  }
  m_staged.push_back(std::move(s));
}

void DocSnapshotSource::EndRestore(bool commit) {
  m_restoring = false;
  std::vector<Staged> staged;
  // Emptied first, so nothing is left staged whether the values are applied, discarded or one of
  // them throws.
  staged.swap(m_staged);
  if (!commit) return;
  for (Staged& s : staged) Apply(s);
}

void DocSnapshotSource::Apply(Staged& s) {
  Indirect* e = s.entry;
  std::lock_guard<std::recursive_mutex> lock(m_doc.GetObjMutex());
  // Comes before the free case, which would otherwise free the trailer if its kind is free.
  if (e->GetObjNum() == 0) {
    // The trailer keeps its entry kind.
    if (s.value) e->SetRefObj(s.value.release());
    e->SetDirty(true, nullptr);
    return;
  }
  if (s.kind == Indirect::e_free && !s.from_file) {
    if (!e->IsFree()) m_doc.FreeObj(e);
    e->SetDirty(true, nullptr);
    return;
  }
  if (s.from_file) {
    // Read again from where the base found it.
    e->UnloadRefObj();
    // Kind, offset and generation go back together: for a compressed entry the generation field is
    // an index and makes sense only with that kind.
    e->SetEntryKind(s.kind);
    e->SetOffset(s.offset);
    e->SetGenNum(s.gen);
    // Unloading sets the dirty bit without the modified set: enter it.
    e->SetDirty(false, nullptr);
    e->SetDirty(true, nullptr);
    return;
  }
  // Ownership passes to the entry, so a staged value can be applied only once.
  e->SetRefObj(s.value.release());
  // Even an entry that was compressed becomes in use, since its value now comes from a record of
  // its own.
  e->SetEntryKind(Indirect::e_in_use);
  e->SetGenNum(s.gen);
  e->SetDirty(true, nullptr);
}

UndoHistory::UndoHistory(SDFDocImpl& doc, UInt32 max_states)
    : m_source(doc), m_manager(std::make_unique<SnapshotManager>(m_source, max_states)) {}

UndoHistory::~UndoHistory() { m_manager.reset(); }

void UndoHistory::BeforeSave() {
  if (!m_source.HasChanges()) return;
  auto t = m_manager->TakeSnapshot(true);
  auto* stored = dynamic_cast<SnapStateTransition*>(t.get());
  ZEL_VERIFY(stored && stored->IsStored(), "The changes cannot be recorded for undo: %s",
             m_manager->GetLastError().c_str());
}

// A full save writes a new file, so the offsets in the old base no longer fit and the history goes
// with them. An incremental save appends, so those offsets stay good and only the marks are
// cleared.
void UndoHistory::AfterSave(bool incremental) {
  if (!incremental) {
    m_manager->DropIncrements();
    m_source.RebuildBase();
    return;
  }
  m_source.ClearChanges();
  m_manager->MarkSaved();
}

void UndoHistory::Drop() {
  m_manager->DropIncrements();
  m_source.RebuildBase();
}

// The limit counts only when the history is created; later calls answer the existing one
// unchanged.
UndoHistory& SDFDocImpl::EnableUndo(UInt32 max_states) {
  if (!m_undo) m_undo = std::make_unique<UndoHistory>(*this, max_states);
  return *m_undo;
}

void SDFDocImpl::DisableUndo() noexcept { m_undo.reset(); }

}  // namespace SDF
}  // namespace zel
