// Turns the object table into PDF file syntax: a whole file, or one update
// section appended behind the source. Keyword and object lines end with CR,
// classic table entries with CR LF, the file with "%%EOF" LF.
//
// The new offsets of the entries are collected while writing and applied
// only after the output was flushed, so a save that fails part-way leaves
// the document reading its old source as before.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "Crypto/AESKeySchedule.h"
#include "Common/Exception.h"
#include "Common/StringPrintf.h"
#include "Filters/CountFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/HintBitWriter.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/ObjStreamBuilder.h"
#include "SDF/Objects.h"
#include "SDF/ProgressMonitor.h"
#include "SDF/SDFDoc.h"
#include "SDF/ObjPut.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/DocHooks.h"
#include "SDF/DocSnapshotSource.h"
#include "SDF/SecurityHandler.h"
#include "SDF/SignatureManager.h"
#include "SDF/WriteContext.h"
#include "SDF/CompressedXRefWriter.h"
#include "SDF/Stream.h"
#include "Filters/MemoryFilter.h"
#include "SDF/HintStreamWriter.h"
#include "SDF/LinearizationInfo.h"
#include "SDF/SDFLinarDoc.h"
#include "SDF/ViewerPrimeData.h"

namespace zel {
namespace SDF {

namespace {

constexpr UInt32 kIncremental = SDFDoc::e_incremental;
constexpr UInt32 kPrune = SDFDoc::e_prune_unreferenced;
constexpr UInt32 kNoXRef = SDFDoc::e_no_xref_section;
constexpr UInt32 kLinear = SDFDoc::e_linear_layout;
constexpr UInt32 kClassic = SDFDoc::e_classic_xref;

// Where one entry landed, applied to the entry once the output is flushed.
struct Placement {
  Indirect* entry;
  UInt64 offset;  // absolute offset of "num gen obj" in the new file
  UInt32 kind;
  UInt32 gen;
};

// One row of the new cross-reference section.
struct XRefRow {
  UInt32 num = 0;
  UInt32 kind = Indirect::e_free;  // free or in use
  UInt64 field2 = 0;  // next free number or file offset (from the header for an update)
  UInt32 field3 = 0;  // generation
};

// Writes real numbers with as many digits as they need to read back the
// same, in plain decimal notation (PDF has no exponents); a caller's
// context is asked first. "The same" means first: through this library's
// own number reader, which sums digit weights and so reads "595.44" as a
// neighbour of the nearest double; a text that reads back exactly that way
// is the source's text. Otherwise the text a correctly rounding reader
// reads back.
class PreciseNumbers : public WriteContext {
 public:
  explicit PreciseNumbers(WriteContext* outer) : mp_outer(outer) {}
  bool FindOriginalNumberText(const Number& number, std::string& text) override {
    if (mp_outer && mp_outer->FindOriginalNumberText(number, text)) return true;
    const double v = number.GetNumber();
    if (!std::isfinite(v) || (v == std::floor(v) && std::fabs(v) < 9007199254740992.0)) return false;
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    auto plain = [&](int digits) {
      // Decimals after the point for that many significant digits.
      char buf[400];
      const int decimals = std::clamp(digits - 1 - magnitude, 0, 20);
      const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
      std::size_t len = n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1) : 0;
      if (std::memchr(buf, '.', len)) {
        while (len > 0 && buf[len - 1] == '0') --len;
        if (len > 0 && buf[len - 1] == '.') --len;
      }
      if (len == 0 || (len == 1 && buf[0] == '-') || (len == 2 && buf[0] == '-' && buf[1] == '0')) return std::string("0");
      return std::string(buf, len);
    };
    for (int digits = 6; digits <= 17; ++digits) {
      text = plain(digits);
      double back = 0;
      if (Filters::LexNumber(text.c_str(), back) && back == v) return true;
    }
    for (int digits = 6; digits <= 17; ++digits) {
      text = plain(digits);
      if (std::strtod(text.c_str(), nullptr) == v) return true;
    }
    text = plain(17);
    return true;
  }

 private:
  WriteContext* mp_outer;
};

bool IsChangedEntry(const Indirect* e) { return e->IsChanged() || e->IsDirty(); }

void AddWarning(SDFDocImpl& doc, int line, const char* func, const std::string& text) {
  doc.GetSaveState().warnings.push_back(text);
  Common::OnSoftAssertion("false", line, __FILE__, func, text.c_str());
}

Obj* TrailerOf(SDFDocImpl& doc) {
  Indirect* t = *doc.GetTrailer();
  return t ? t->GetLoadedTarget() : nullptr;
}

Obj* FindDict(Obj* parent, const char* key) {
  if (!parent) return nullptr;
  Obj* v = parent->FindObj(Name(key));
  return v && v->IsDict() ? v : nullptr;
}

class SaveRun {
 public:
  SaveRun(SDFDocImpl& doc, Filters::Filter& out, UInt64 base, UInt32 flags, iProgressMonitor* progress,
          const char* header, WriteContext* ctx)
      : m_doc(doc), m_w(out), m_base(base), m_flags(flags), mp_progress(progress),
        m_header(header ? header : "%PDF-1.7"), m_numbers(ctx), mp_ctx(&m_numbers) {
    m_prune = (flags & kPrune) && !(flags & kLinear);
    m_incremental = (flags & kIncremental) && !(flags & kLinear) && !m_prune;
    const bool classic = (flags & kClassic) != 0;
    const bool has_header = !doc.GetParseState().header_text.empty();
    if (!m_incremental)
      m_compress = !classic;
    else if (doc.GetParseState().xref_stream)
      m_compress = has_header || !classic;
    else
      m_compress = !has_header && !classic;
  }

  bool Run();

 private:
  UInt64 Pos() { return m_base + static_cast<UInt64>(m_w.Tell()); }
  bool NothingChanged();
  void PrepareTrailer();
  void MarkReachable();
  void LoadCompressedMembers();
  void WriteEntry(Indirect& e, UInt32 gen);
  // The stream's own writer puts it down; where its data went is kept
  // for Commit.
  void WriteStream(FileStream& s, UInt32 num, UInt16 gen, bool encrypt);
  void WriteXRefSection();
  void WriteXRefStream();
  void WriteClassicTable();
  // The trailer with `size` entries and, with `has_prev`, a Prev of `prev`.
  void WriteTrailerDict(UInt64 size, bool has_prev, UInt64 prev);
  bool RunLinear(SignatureManager* signatures);
  // Writes the objects and the table (all of a save after its preparation).
  bool WriteBody(SignatureManager* signatures);
  struct EntryState {
    Indirect* entry;
    UInt32 kind;
    UInt64 offset;
    UInt32 gen;
  };
  void UndoPacking(const std::vector<EntryState>& before, UInt64 size_before);
  void LeadingNewline() {
    if (m_incremental && !m_wrote_anything) m_w.WriteUChar('\n');
    m_wrote_anything = true;
  }
  void Commit();

  SDFDocImpl& m_doc;
  Filters::FilterWriter m_w;
  UInt64 m_base;
  UInt32 m_flags;
  iProgressMonitor* mp_progress;
  std::string m_header;
  PreciseNumbers m_numbers;
  WriteContext* mp_ctx;
  bool m_prune = false;
  bool m_incremental = false;
  bool m_compress = false;
  bool m_wrote_anything = false;
  Obj* mp_encrypt = nullptr;   // written without encryption
  Obj* mp_metadata = nullptr;  // written without encryption
  std::vector<Placement> m_placed;
  // Where the streams' data went, applied by the streams once the whole
  // output is written: data in the new file, or clear bytes kept in memory.
  std::vector<StreamPlacement> m_moves;
  std::vector<StreamPlacement> m_keep_in_memory;
  // The entries of this section's table: (number, kind, field 2, field 3).
  std::vector<XRefRow> m_rows;
  UInt64 m_startxref = 0;
  // The members of this save's object streams and the streams themselves.
  std::set<UInt32> m_in_streams;
  // A linearized save measures its sections through a counting filter and
  // then writes them where the measurement put them: while measuring, a
  // stream's data is not read; while writing, each object is checked
  // against its measured place and nothing is recorded again.
  using Pass = StreamWriteRequest::Pass;
  Pass m_pass = Pass::kWrite;
  std::vector<UInt64> m_measured;  // each measured stream's data length, in order
  std::size_t m_replay_placed = 0, m_replay_stream = 0;
};

bool SaveRun::NothingChanged() {
  if (m_doc.SecurityRequiresFullSave()) return false;
  // A pending signature is written (and signed) by every save.
  if (GetPendingSignatures(m_doc)) return false;
  if (!m_doc.GetXRef().GetPending().empty()) return false;
  const UInt64 n = m_doc.GetXRef().size();
  for (UInt64 i = 0; i < n; ++i) {
    Indirect* e = *m_doc.GetXRef().GetEntry(i);
    if (e && IsChangedEntry(e)) return false;
  }
  return true;
}

void SaveRun::PrepareTrailer() {
  Obj* trailer = TrailerOf(m_doc);
  ZEL_VERIFY(trailer != nullptr, "The document has no trailer");
  SecurityHandler* handler = m_doc.GetSavingSecurityHandler();
  // An encrypted document read without its security handler holds its
  // streams and strings still encrypted: written without /Encrypt they would
  // be garbage, so such a save is refused.
  if (!handler && !m_doc.GetSecurityHandler()) {
    Obj* enc = trailer->FindObj("Encrypt");
    if (enc && enc->Resolve() && enc->Resolve()->IsDict())
      ZEL_THROW("The document is encrypted and its security handler was not initialized, so it cannot be saved");
  }
  Obj* id = trailer->FindObj("ID");
  if (!(id && id->IsArray() && id->Size() >= 2) && !handler) {
    // Two equal halves, both the document's new file identifier.
    SDFDoc* handle = m_doc.GetSDFDoc();
    ZEL_VERIFY(handle != nullptr, "The document has no handle");
    std::vector<Byte> file_id;
    handle->GenerateFileID(file_id);
    auto* arr = new Array();
    trailer->Put("ID", arr);
    arr->PushBackNew<Str>(file_id.data(), file_id.size());
    arr->PushBackNew<Str>(file_id.data(), file_id.size());
  }
  Obj* root = trailer->FindObj("Root");
  if (root && root->IsDict()) {
    if (Obj* vp = FindDict(root, "ViewerPreferences"); vp && vp->FindObj("Rights")) vp->Erase("Rights");
    if (Obj* perms = FindDict(root, "Perms"); perms && perms->FindObj("UR3")) perms->Erase("UR3");
  }
  if (handler) {
    SDFDoc* handle = m_doc.GetSDFDoc();
    ZEL_VERIFY(handle != nullptr, "The document has no handle");
    Obj* built = handler->BuildEncryptDict(*handle);
    if (built) {
      Obj* current = trailer->FindObj("Encrypt");
      if (!current || current->Resolve() != built->Resolve()) trailer->Put("Encrypt", built);
    }
    mp_encrypt = trailer->FindObj("Encrypt");
    if (mp_encrypt && mp_encrypt->IsIndirect()) {
      mp_encrypt = static_cast<Indirect*>(mp_encrypt);
    } else {
      mp_encrypt = nullptr;
    }
    // Unencrypted metadata carries an Identity crypt filter in front and is
    // written in the clear.
    m_doc.RemoveCryptFilterFromMetadata();
    if (root && root->IsDict() && m_doc.AddCryptFilterToMetadata()) {
      Obj* meta = root->FindObj("Metadata");
      if (meta && meta->IsIndirect()) mp_metadata = meta;
    }
  } else {
    if (trailer->FindObj("Encrypt")) trailer->Erase("Encrypt");
    if (root && root->IsDict()) m_doc.RemoveCryptFilterFromMetadata();
  }
  if (mp_progress) mp_progress->SetRange(m_doc.GetXRef().size());
}

// Marks every entry reachable from the trailer; a reference to a free
// entry is pointed at a null object so the written file stays consistent,
// and each such repair is kept among the save's warnings.
void SaveRun::MarkReachable() {
  const UInt32 repaired = m_doc.MarkReferencedObjects();
  for (UInt32 i = 0; i < repaired; ++i)
    m_doc.GetSaveState().warnings.push_back("Corrupt file: a reference to a free object encountered.");
}

// Objects of the source's object streams are read before the object
// streams themselves are dropped from the output.
void SaveRun::LoadCompressedMembers() {
  const UInt64 n = m_doc.GetXRef().size();
  for (UInt64 i = 1; i < n; ++i) {
    Indirect* e = *m_doc.GetXRef().GetEntry(i);
    if (!e || e->GetEntryKind() != Indirect::e_compressed || e->IsLoaded()) continue;
    if (m_prune && !e->IsMarked()) continue;
    try {
      e->GetRefObj();
    } catch (const Common::Exception& ex) {
      // Reported when the entry itself is written.
      (void)ex;
    }
  }
}

void SaveRun::WriteStream(FileStream& s, UInt32 num, UInt16 gen, bool encrypt) {
  StreamWriteRequest request;
  request.crypt = encrypt ? StreamWriteRequest::Crypt::kSave : StreamWriteRequest::Crypt::kClear;
  request.obj_num = num;
  request.gen_num = gen;
  request.base = m_base;
  request.pass = m_pass;
  if (m_pass == Pass::kReplay) {
    ZEL_VERIFY(m_replay_stream < m_measured.size(), "Stream object %u was not measured", num);
    request.measured = m_measured[m_replay_stream++];
  }
  StreamPlacement placed = s.Write(m_w, mp_ctx, request);
  if (m_pass == Pass::kMeasure) m_measured.push_back(placed.size);
  // A measure pass places the data; its replay only keeps clear bytes.
  if (placed.keep) {
    if (m_pass != Pass::kMeasure) m_keep_in_memory.push_back(std::move(placed));
  } else if (m_pass != Pass::kReplay) {
    m_moves.push_back(std::move(placed));
  }
}

void SaveRun::WriteEntry(Indirect& e, UInt32 gen) {
  const UInt64 at = Pos();
  const UInt32 num = e.GetObjNum();
  if (m_pass == Pass::kReplay) {
    ZEL_VERIFY(m_replay_placed < m_placed.size() && m_placed[m_replay_placed].entry == &e &&
                   m_placed[m_replay_placed].offset == at,
               "Object %u is written at %llu, away from where it was measured", num,
               static_cast<unsigned long long>(at));
    ++m_replay_placed;
  }
  m_w.WriteUInt(num);
  m_w.WriteUChar(' ');
  m_w.WriteUInt(gen);
  m_w.WriteString(" obj\r");
  Obj* target = nullptr;
  try {
    target = e.GetRefObj();
  } catch (const Common::Exception& ex) {
    AddWarning(m_doc, __LINE__, "SaveToStreamImpl",
               StringPrintf("Error loading the object. %s (object %u written as null)", ex.GetMessage(), num));
  }
  const bool plain = &e == mp_encrypt || &e == mp_metadata;
  const bool strings_were_on = m_doc.IsStringEncryptionOn();
  if (plain) m_doc.SetStringEncryption(false);
  try {
    if (!target) {
      m_w.WriteString("null");
    } else if (target->IsStream()) {
      WriteStream(*static_cast<FileStream*>(target), num, static_cast<UInt16>(gen), !plain);
    } else {
      target->Write(m_w, mp_ctx);
    }
  } catch (...) {
    m_doc.SetStringEncryption(strings_were_on);
    throw;
  }
  m_doc.SetStringEncryption(strings_were_on);
  m_w.WriteString("\rendobj\r");
  if (m_pass == Pass::kReplay) return;
  m_placed.push_back({&e, at, Indirect::e_in_use, gen});
  const UInt64 rel = m_incremental ? at - m_doc.GetXRef().m_header_offset : at;
  m_rows.push_back({num, Indirect::e_in_use, rel, gen});
}

bool SaveRun::Run() {
  m_doc.GetSaveState().warnings.clear();
  if (SavePreparationHook hook = GetSavePreparationHook(); hook && m_doc.GetSDFDoc()) hook(*m_doc.GetSDFDoc());
  const bool shortcut_allowed = !m_doc.GetSaveState().force_rewrite && !m_doc.HasRedactionMarker() && !m_doc.GetParseState().repaired &&
                                m_doc.GetFile() != nullptr &&
                                (m_flags == 0 || m_flags == m_doc.GetSaveState().source_flags);
  if (m_incremental || shortcut_allowed) {
    if (NothingChanged()) {
      if (m_incremental) return false;
      // An unchanged document is its source, byte for byte.
      m_w.Commit();
      m_doc.CopyFileTo(*m_w.GetFilter());
      return true;
    }
  }
  // A file without a catalog is no PDF: a trailer without "Root" stops the
  // save before the trailer changes or anything is written. A linearized
  // save refuses such a document as one without pages.
  if (!(m_flags & kLinear)) m_doc.GetRoot();
  m_doc.GetXRef().Flush();
  PrepareTrailer();
  // The form's signature flags change before anything is written or packed.
  SignatureManager* signatures = GetPendingSignatures(m_doc);
  if (signatures) signatures->UpdateAcroFormForSigs(m_doc);
  if (m_flags & kLinear) return RunLinear(signatures);
  if (!m_compress || m_incremental) return WriteBody(signatures);
  // Packing turns entries into members of streams that exist only once
  // written: a save that fails puts them back as they were.
  XRefTable& table = m_doc.GetXRef();
  const UInt64 size_before = table.size();
  std::vector<EntryState> before;
  before.reserve(size_before);
  for (UInt64 i = 1; i < size_before; ++i)
    if (Indirect* e = *table.GetEntry(i)) before.push_back({e, e->GetEntryKind(), e->GetOffset(), e->GetGenNumFull()});
  try {
    CompressObjects(m_doc, m_in_streams, mp_ctx);
    return WriteBody(signatures);
  } catch (...) {
    UndoPacking(before, size_before);
    throw;
  }
}

void SaveRun::UndoPacking(const std::vector<EntryState>& before, UInt64 size_before) {
  std::lock_guard<std::recursive_mutex> lock(m_doc.GetObjMutex());
  for (const EntryState& s : before) {
    if (!m_in_streams.count(s.entry->GetObjNum())) continue;
    s.entry->SetEntryKind(s.kind);
    s.entry->SetOffset(s.offset);
    s.entry->SetGenNum(s.gen);
  }
  XRefTable& table = m_doc.GetXRef();
  table.Flush();
  for (UInt64 i = table.size(); i-- > size_before;) table.RemoveEntry(i);
  table.Resize(size_before);
  m_in_streams.clear();
}

bool SaveRun::WriteBody(SignatureManager* signatures) {
  if (!m_incremental) {
    m_w.WriteString(m_header.c_str());
    static const Byte kBinaryMarker[] = {'\r', '%', 0xE2, 0xE3, 0xCF, 0xD3, '\r', '\n'};
    m_w.WriteBuffer(kBinaryMarker, sizeof kBinaryMarker);
    m_wrote_anything = true;
  }
  if (m_prune) MarkReachable();
  if (!m_incremental) LoadCompressedMembers();

  const UInt64 n = m_doc.GetXRef().size();
  Indirect* zero = *m_doc.GetXRef().GetEntry(0);
  ZEL_VERIFY(zero != nullptr, "The document has no trailer");
  zero->SetEntryKind(Indirect::e_free);
  const bool zero_changed = IsChangedEntry(zero);
  if (m_incremental && zero_changed) LeadingNewline();

  // Free entries of a full save are linked again in ascending order.
  std::vector<UInt32> free_numbers;
  if (mp_progress) mp_progress->Advance();
  for (UInt64 i = 1; i < n; ++i) {
    if (mp_progress) mp_progress->Advance();
    Indirect** slot = m_doc.GetXRef().GetEntry(i);
    if (!*slot) {
      if (!m_incremental) {
        AddWarning(m_doc, __LINE__, "SaveToStreamImpl", StringPrintf("NULL XRef entry (object %llu)",
                                                                      static_cast<unsigned long long>(i)));
        *slot = m_doc.NewEntry(static_cast<UInt32>(i), 0, 0, Indirect::e_free, true);
      } else {
        continue;
      }
    }
    Indirect* e = *slot;
    if (e->IsFree()) {
      if (!m_incremental) free_numbers.push_back(static_cast<UInt32>(i));
      else if (IsChangedEntry(e)) {
        LeadingNewline();
        m_rows.push_back({e->GetObjNum(), Indirect::e_free, e->GetOffset(), e->GetGenNumFull() & 0xFFFF});
      }
      continue;
    }
    // An update always carries the pending signature dictionary.
    const bool pending_signature = signatures && signatures->IsPendingDictionary(e);
    if (m_incremental && !IsChangedEntry(e) && !pending_signature) continue;

    // A member of this save's object streams is listed, not written; the
    // streams are written like any stream. (A member of a group that could
    // not be packed is still in use and written on its own.)
    const bool of_this_save = m_in_streams.count(static_cast<UInt32>(i)) != 0;
    if (of_this_save && e->GetEntryKind() == Indirect::e_compressed) {
      m_rows.push_back({e->GetObjNum(), Indirect::e_compressed, e->GetOffset(), e->GetGenNumFull()});
      continue;
    }

    // Object and cross-reference streams of the source have no place in a
    // full save: their objects are written one by one.
    if (!m_incremental && !of_this_save) {
      try {
        Obj* t = e->GetRefObj();
        if (t && t->IsStream()) {
          Obj* type = t->FindObj("Type");
          if (type && type->IsName() &&
              (std::strcmp(type->GetName(), "ObjStm") == 0 || std::strcmp(type->GetName(), "XRef") == 0)) {
            e->SetRefObj(new Null());
          }
        }
      } catch (const Common::Exception&) {
        // WriteEntry reports it.
      }
    }
    if (m_prune && !e->IsMarked() && !of_this_save) {
      // The page placeholder refuses to be made dirty: an unused one is
      // left out of the file (a free row) but stays the document's.
      if (e->IsDummyPage()) continue;
      m_doc.FreeObj(e);
      free_numbers.push_back(static_cast<UInt32>(i));
      continue;
    }
    LeadingNewline();
    const UInt32 gen = e->GetEntryKind() == Indirect::e_compressed ? 0 : (e->GetGenNumFull() & 0xFFFF);
    if (pending_signature) {
      // The signature dictionary with its ByteRange and Contents placeholders.
      const UInt64 at = Pos();
      if (signatures->WriteSignatureDictionaryWithReservedPadding(m_doc, m_w, *e, at, mp_ctx)) {
        m_placed.push_back({e, at, Indirect::e_in_use, gen});
        const UInt64 rel = m_incremental ? at - m_doc.GetXRef().m_header_offset : at;
        m_rows.push_back({e->GetObjNum(), Indirect::e_in_use, rel, gen});
        continue;
      }
    }
    WriteEntry(*e, gen);
  }

  if (!m_incremental) {
    // Entry 0 heads the list of free numbers, each names the next, the last 0.
    UInt64 head = free_numbers.empty() ? 0 : free_numbers.front();
    zero->SetOffset(head);
    for (std::size_t k = 0; k < free_numbers.size(); ++k) {
      Indirect* f = *m_doc.GetXRef().GetEntry(free_numbers[k]);
      f->SetOffset(k + 1 < free_numbers.size() ? free_numbers[k + 1] : 0);
    }
    std::vector<XRefRow> all;
    all.reserve(n);
    all.push_back({0, Indirect::e_free, head, 65535});
    std::size_t r = 0;
    for (UInt64 i = 1; i < n; ++i) {
      if (r < m_rows.size() && m_rows[r].num == i) {
        all.push_back(m_rows[r++]);
      } else {
        Indirect* f = *m_doc.GetXRef().GetEntry(i);
        all.push_back({static_cast<UInt32>(i), Indirect::e_free, f->GetOffset(), f->GetGenNumFull() & 0xFFFF});
      }
    }
    m_rows.swap(all);
  } else if (zero_changed) {
    m_rows.insert(m_rows.begin(), {0, 0, zero->GetOffset(), 65535});
  }

  if (!m_wrote_anything) return false;
  WriteXRefSection();
  m_w.WriteString("%%EOF\n");
  m_w.FlushAll();
  Commit();
  return true;
}

void SaveRun::WriteTrailerDict(UInt64 size, bool has_prev, UInt64 prev) {
  Obj* trailer = TrailerOf(m_doc);
  ObjPtr copy;
  if (trailer->IsStream()) {
    copy.reset(static_cast<Stream*>(trailer)->GetDict().Clone());
    for (const char* k : {"Type", "Length", "W", "Index", "Filter", "DecodeParms"}) copy->Erase(k);
  } else {
    copy.reset(trailer->Clone());
  }
  copy->Erase("XRefStm");
  copy->Erase("ZEL_REDACTED");
  copy->PutNew<Number>("Size", static_cast<double>(size));
  if (has_prev)
    copy->PutNew<Number>("Prev", static_cast<double>(prev));
  else
    copy->Erase("Prev");
  m_w.WriteString("trailer\r");
  copy->Write(m_w, mp_ctx);
  m_w.WriteUChar('\r');
}

void SaveRun::WriteClassicTable() {
  m_w.WriteString("xref\r");
  std::size_t i = 0;
  while (i < m_rows.size()) {
    std::size_t j = i + 1;
    while (j < m_rows.size() && m_rows[j].num == m_rows[j - 1].num + 1) ++j;
    m_w.WriteUInt(m_rows[i].num);
    m_w.WriteUChar(' ');
    m_w.WriteULong(j - i);
    m_w.WriteUChar('\r');
    for (std::size_t k = i; k < j; ++k) {
      const XRefRow& r = m_rows[k];
      Filters::WriteXRefTableEntry(r.field2, r.field3 & 0xFFFF, r.kind != Indirect::e_free, m_w);
    }
    i = j;
  }
}

// The cross-reference stream: a new object numbered after every existing
// one, written from the table by the document's cross-reference stream
// writer. The table is given the places where this save put the objects
// (and, for an update, a dirty mark on each entry the section lists), as
// the writer reads rows from the entries; all of it is put back when
// writing fails. Afterwards the stream's entry is free again, the head of
// the free list unchanged.
void SaveRun::WriteXRefStream() {
  XRefTable& table = m_doc.GetXRef();
  const UInt32 own = static_cast<UInt32>(table.size());
  struct Before {
    Indirect* entry;
    UInt64 offset;
    UInt32 kind;
    UInt32 gen;
    bool dirty;
  };
  std::vector<Before> before;
  before.reserve(m_placed.size() + m_rows.size());
  auto remember = [&](Indirect* e) {
    before.push_back({e, e->GetOffset(), e->GetEntryKind(), e->GetGenNumFull(), e->IsDirty()});
  };
  for (const Placement& p : m_placed) remember(p.entry);
  if (m_incremental) {
    for (const XRefRow& r : m_rows) {
      Indirect* e = *table.GetEntry(r.num);
      if (e && !e->IsDirty()) remember(e);
    }
  }

  table.Resize(UInt64{own} + 1);
  Indirect** slot = table.GetEntry(own);
  *slot = m_doc.NewEntry(own, 0, 0, Indirect::e_in_use, true);
  Indirect* xref_stream = *slot;
  xref_stream->SetRefObj(new FileStream(new Dict(), std::vector<Byte>{}));
  xref_stream->SetDirty(true);

  const bool strings_were_on = m_doc.IsStringEncryptionOn();
  try {
    for (const Placement& p : m_placed) {
      p.entry->SetOffset(p.offset);
      p.entry->SetEntryKind(p.kind);
      p.entry->SetGenNum(p.gen);
    }
    if (m_incremental) {
      for (const XRefRow& r : m_rows)
        if (Indirect* e = *table.GetEntry(r.num)) e->SetDirty(true);
      // Slots the update does not list still need an entry for the writer.
      for (UInt32 i = 1; i < own; ++i) {
        Indirect** s = table.GetEntry(i);
        if (!*s) *s = m_doc.NewEntry(i, 0, 0, Indirect::e_free, false);
      }
    }
    // Field widths from the values the writer puts down: the offset words
    // (the stream's own included) and the second numbers, which are 0 for
    // object 0 of a full table.
    UInt64 max_offset = m_startxref;
    UInt32 max_second = 0;
    for (const XRefRow& r : m_rows) {
      max_offset = std::max(max_offset, r.field2);
      if (m_incremental || r.num != 0) max_second = std::max(max_second, r.field3);
    }
    m_doc.SetStringEncryption(false);
    WriteCompressedXRefImpl(m_doc, m_w, m_incremental, 0, own, max_offset, max_second, m_startxref, 0,
                            *xref_stream);
    m_doc.SetStringEncryption(strings_were_on);
  } catch (...) {
    m_doc.SetStringEncryption(strings_were_on);
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
      it->entry->SetOffset(it->offset);
      it->entry->SetEntryKind(it->kind);
      it->entry->SetGenNum(it->gen);
      if (!it->dirty) it->entry->ClearDirty();
    }
    xref_stream->UnloadRefObj();
    xref_stream->SetEntryKind(Indirect::e_free);
    xref_stream->SetOffset(0);
    throw;
  }
  xref_stream->UnloadRefObj();
  xref_stream->SetEntryKind(Indirect::e_free);
  xref_stream->SetOffset(0);
}

void SaveRun::WriteXRefSection() {
  const UInt64 at = Pos();
  m_startxref = m_incremental ? at - m_doc.GetXRef().m_header_offset : at;
  // Offsets past ten digits do not fit a classic table.
  // Unless the caller asked for the classic form (which then fails clearly),
  // such offsets are written in a cross-reference stream.
  bool too_far = false;
  if (!(m_flags & (kNoXRef | kClassic)))
    for (const XRefRow& r : m_rows) too_far |= r.field2 > Filters::kMaxXRefTableOffset;
  if (m_compress || too_far) {
    WriteXRefStream();
  } else {
    if (!(m_flags & kNoXRef)) WriteClassicTable();
    WriteTrailerDict(m_doc.GetXRef().size(), m_incremental, m_doc.GetXRef().m_startxref);
  }
  if (!(m_flags & kNoXRef)) {
    m_w.WriteString("startxref\r");
    m_w.WriteULong(m_startxref);
    m_w.WriteUChar('\r');
  }
}

// The linearized layout. The ordering has renumbered the document into its
// sections; each section's objects are measured once through a counting
// filter (stream data stands in as zeros, never copied), so every length
// is known before any byte reaches the output. The
// linearization dictionary and the first-page cross-reference section have
// reserved room at the front (their values are known only at the end), and
// the first-page section is measured again until it fits its room. The
// output is then written in one forward pass: no seeking back.
bool SaveRun::RunLinear(SignatureManager* signatures) {
  auto* lin = dynamic_cast<SDFLinarDoc*>(m_doc.GetSDFDoc());
  ZEL_VERIFY(lin != nullptr, "This document cannot be saved linearized");
  lin->OrderForLinearSave(m_compress, mp_ctx);
  LinearizationInfo* li = lin->GetLinearizationInfo();
  if (!li || !li->lin_dict || !li->hint_stream)
    throw Common::Exception("mp_linfo", __LINE__, __FILE__, "SaveLinearized", "Linearization Failed.",
                            Common::Exception::Code(0));
  XRefTable& table = m_doc.GetXRef();
  const UInt32 o = li->lin_dict->GetObjNum();
  const UInt32 d = li->catalog->GetObjNum();
  const UInt32 g = li->first_page->GetObjNum();
  const UInt32 al = li->first_last;
  const UInt32 hint_num = li->hint_stream->GetObjNum();
  ZEL_VERIFY(d == o + 1 && g > d && al >= g && hint_num == al + 1 && hint_num < table.size(),
             "The linearized order is inconsistent");

  Indirect* xref_first = nullptr;
  Indirect* xref_main = nullptr;
  if (m_compress && li->xref_first && li->xref_main) {
    // The ordering kept their numbers (before the objects in object streams).
    for (Indirect* x : {li->xref_first, li->xref_main}) {
      x->SetRefObj(new FileStream(new Dict(), std::vector<Byte>{}));
      x->SetEntryKind(Indirect::e_in_use);
      x->SetDirty(true);
    }
    xref_first = li->xref_first;
    xref_main = li->xref_main;
  } else if (m_compress) {
    const UInt32 own = static_cast<UInt32>(table.size());
    table.Resize(UInt64{own} + 2);
    for (UInt32 k = 0; k < 2; ++k) {
      Indirect** slot = table.GetEntry(own + k);
      *slot = m_doc.NewEntry(own + k, 0, 0, Indirect::e_in_use, true);
      (*slot)->SetRefObj(new FileStream(new Dict(), std::vector<Byte>{}));
      (*slot)->SetDirty(true);
    }
    xref_first = *table.GetEntry(own);
    xref_main = *table.GetEntry(own + 1);
  }
  const UInt32 size = static_cast<UInt32>(table.size());
  Indirect* zero = *table.GetEntry(0);
  zero->SetEntryKind(Indirect::e_free);

  // Free numbers (objects no one reaches) are linked in ascending order.
  {
    UInt64 next = 0;
    for (UInt32 k = o; k-- > li->main_end;) {
      Indirect* f = *table.GetEntry(k);
      f->SetEntryKind(Indirect::e_free);
      f->SetOffset(next);
      next = k;
    }
    zero->SetOffset(next);
  }

  // The viewer prime data is staged at its estimate and rewritten once the
  // layout is known. Encrypted outputs carry none: their data cannot be
  // rewritten in place.
  std::unique_ptr<ViewerPrimeData> prime;
  if (!m_doc.GetSavingSecurityHandler()) prime = ViewerPrimeData::Find(m_doc, *li);
  if (prime) prime->WriteEstimate();

  // A section's objects [from, to): measured through a counting filter
  // (the big sections, whose stream data is not read until the output is
  // written), or serialised into memory (the hint stream, rewritten at each
  // try, and a section holding a pending signature). Offsets are relative
  // to the section's start.
  struct Staged {
    std::unique_ptr<Filters::MemoryFilter> mem;  // null for a measured section
    std::size_t placed0 = 0, placed1 = 0, moves0 = 0, moves1 = 0;
    UInt32 from = 0, to = 0;
    UInt64 length = 0;
    bool has_signature = false;  // holds the pending signature's placeholders
  };
  Filters::Filter* output = m_w.GetFilter();
  m_w.Commit();
  auto write_objects = [&](Staged& st) {
    for (UInt32 k = st.from; k < st.to; ++k) {
      Indirect* e = *table.GetEntry(k);
      if (e->IsFree()) continue;
      if (signatures && signatures->IsPendingDictionary(e)) {
        const UInt64 at = Pos();
        if (signatures->WriteSignatureDictionaryWithReservedPadding(m_doc, m_w, *e, at, mp_ctx)) {
          if (m_pass == Pass::kReplay)
            ++m_replay_placed;
          else
            m_placed.push_back({e, at, Indirect::e_in_use, 0});
          st.has_signature = true;
          continue;
        }
      }
      WriteEntry(*e, 0);
    }
  };
  auto stage = [&](UInt32 from, UInt32 to, bool measure_only) {
    Staged st;
    st.from = from;
    st.to = to;
    // The signature placeholders are sized by a trial signature, whose
    // length may differ between two tries: their section is kept as written.
    if (measure_only && signatures)
      for (UInt32 k = from; k < to && measure_only; ++k)
        if (signatures->IsPendingDictionary(*table.GetEntry(k))) measure_only = false;
    Filters::CountFilter counter;
    if (measure_only) {
      m_w.AttachFilter(&counter);
      m_pass = Pass::kMeasure;
    } else {
      st.mem = std::make_unique<Filters::MemoryFilter>(65536, false);
      m_w.AttachFilter(st.mem.get());
    }
    st.placed0 = m_placed.size();
    st.moves0 = m_moves.size();
    try {
      write_objects(st);
      m_w.Flush();
    } catch (...) {
      m_pass = Pass::kWrite;
      m_w.AttachFilter(output);
      throw;
    }
    m_pass = Pass::kWrite;
    st.placed1 = m_placed.size();
    st.moves1 = m_moves.size();
    st.length = measure_only ? static_cast<UInt64>(counter.Tell()) : st.mem->Count();
    m_w.AttachFilter(output);
    return st;
  };
  Staged doc_level = stage(d, g, true);
  Staged first = stage(g, al + 1, true);
  Staged main = stage(1, li->main_end, true);
  m_rows.clear();

  // Relative offsets of each staged object, so lengths can be measured.
  std::vector<UInt64> rel(size, 0), len(size, 0);
  auto measure = [&](const Staged& st) {
    for (std::size_t i = st.placed0; i < st.placed1; ++i) {
      const UInt64 end = i + 1 < st.placed1 ? m_placed[i + 1].offset : st.length;
      rel[m_placed[i].entry->GetObjNum()] = m_placed[i].offset;
      len[m_placed[i].entry->GetObjNum()] = end - m_placed[i].offset;
    }
  };
  measure(doc_level);
  measure(first);
  measure(main);

  auto lin_text = [&](UInt64 e, UInt64 h0, UInt64 h1, UInt64 l, UInt64 t, UInt64 ps, UInt64 pz) {
    std::string text =
        StringPrintf("%u 0 obj\r<</E %llu/H [ %llu %llu ]/L %llu/Linearized 1/N %u/O %u/T %llu", o,
                     static_cast<unsigned long long>(e), static_cast<unsigned long long>(h0),
                     static_cast<unsigned long long>(h1), static_cast<unsigned long long>(l),
                     static_cast<UInt32>(li->pages.size()), g, static_cast<unsigned long long>(t));
    if (prime)
      text += StringPrintf("/__zelPrSize %llu/__zelPrStart %llu/__zelPrTotalBytes %llu",
                           static_cast<unsigned long long>(pz), static_cast<unsigned long long>(ps),
                           static_cast<unsigned long long>(l));
    return text + ">>\rendobj\r";
  };
  constexpr UInt64 kPlaceholder = 1845000000000000000ull;
  const UInt64 header_len = m_header.size() + 8;
  const UInt64 lin_reserved =
      lin_text(kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder)
          .size();
  const UInt64 xref1_start = header_len + lin_reserved + 1;

  // The sections' places for a first-page cross-reference room of `room`.
  UInt64 room = 0, a_start = 0, hint_start = 0, b_start = 0, c_start = 0, main_xref = 0, file_length = 0;
  UInt64 main_entries = 0;
  Staged hint;
  std::vector<Byte> xref1_bytes, xref_main_bytes;
  std::string main_trailer;
  auto place_all = [&]() {
    auto apply = [&](const Staged& st, UInt64 base) {
      for (std::size_t i = st.placed0; i < st.placed1; ++i) {
        const Placement& p = m_placed[i];
        p.entry->SetOffset(base + p.offset);
        p.entry->SetEntryKind(Indirect::e_in_use);
        p.entry->SetGenNum(0);
      }
    };
    apply(doc_level, a_start);
    apply(hint, hint_start);
    apply(first, b_start);
    apply(main, c_start);
    li->lin_dict->SetOffset(header_len);
    li->lin_dict->SetEntryKind(Indirect::e_in_use);
  };
  auto to_bytes = [](Filters::MemoryFilter& mem) {
    const UInt64 n = mem.Count();
    mem.SwitchToInput();
    const Byte* p = mem.GetBufferStart();
    return std::vector<Byte>(p, p + n);
  };
  const LinearWriterSeams seams = GetLinearWriterSeams();
  bool fits = false;
  for (int attempt = 0; attempt < 6 && !fits; ++attempt) {
    a_start = xref1_start + room;
    hint_start = a_start + doc_level.length;
    // The hint tables count positions as if the hint stream were absent.
    HintStreamLayout hl;
    hl.first_page_location = hint_start;
    const std::size_t npages = li->pages.size();
    for (std::size_t i = 0; i < npages; ++i) {
      const UInt32 p = li->pages[i]->GetObjNum();
      const UInt32 count = li->page_objects[i];
      UInt64 length = 0;
      for (UInt32 k = p; k < p + count; ++k) length += len[k];
      hl.page_objects.push_back(count);
      hl.page_lengths.push_back(length);
    }
    hl.page_shared_ids = li->page_shared_ids;
    hl.first_page_groups = al - g + 1;
    for (UInt32 k = g; k <= al; ++k) hl.group_lengths.push_back(len[k]);
    for (UInt32 k = 0; k < li->shared_count; ++k) hl.group_lengths.push_back(len[li->first_shared + k]);
    const UInt64 c_start_no_hint = hint_start + first.length;
    if (li->shared_count) {
      hl.first_shared_object = li->first_shared;
      hl.first_shared_location = c_start_no_hint + rel[li->first_shared];
    }
    auto generic = [&](UInt32 first_num, UInt32 count) {
      GenericHint gh;
      gh.first_object = first_num;
      const UInt64 base = first_num >= g && first_num <= al ? hint_start : c_start_no_hint;
      gh.location = static_cast<UInt32>(base + rel[first_num]);
      gh.objects = count;
      UInt64 total = 0;
      for (UInt32 k = first_num; k < first_num + count; ++k) total += len[k];
      gh.length = static_cast<UInt32>(total);
      return gh;
    };
    if (li->outline_count) {
      GenericHint gh = generic(li->outline_first, li->outline_count);
      // Its length runs to the end of the last object the outlines reach.
      UInt64 end = 0;
      for (Indirect* e : li->outline_reach) {
        const UInt32 k = e->GetObjNum();
        const UInt64 base = k >= g && k <= al ? hint_start : k >= d && k < g ? a_start : c_start_no_hint;
        end = std::max(end, base + rel[k] + len[k]);
      }
      if (end > gh.location) gh.length = static_cast<UInt32>(end - gh.location);
      hl.outlines = gh;
    }
    if (li->names_count) hl.names = generic(li->names_first, li->names_count);
    if (li->thumb_first) {
      hl.first_thumbnail_object = li->thumb_first;
      hl.thumbnail_location = c_start_no_hint + rel[li->thumb_first];
      UInt32 k = li->thumb_first;
      for (UInt32 count : li->thumb_objects) {
        UInt64 length = 0;
        for (UInt32 j = 0; j < count; ++j, ++k) length += len[k];
        hl.thumbnail_objects.push_back(count);
        hl.thumbnail_lengths.push_back(length);
      }
    }
    const HintStreamData hd = WriteHintTables(hl);
    Obj* hs = li->hint_stream->GetRefObj();
    hs->SetStreamData(hd.bytes.data(), hd.bytes.size(), nullptr);
    hs->PutNew<Number>("S", static_cast<double>(hd.shared_offset));
    if (hd.outline_offset) hs->PutNew<Number>("O", static_cast<double>(*hd.outline_offset));
    if (hd.names_offset) hs->PutNew<Number>("E", static_cast<double>(*hd.names_offset));
    if (hd.thumbnail_offset) hs->PutNew<Number>("T", static_cast<double>(*hd.thumbnail_offset));
    m_placed.resize(main.placed1);
    m_moves.resize(main.moves1);
    hint = stage(hint_num, hint_num + 1, false);
    b_start = hint_start + hint.length;
    c_start = b_start + first.length + seams.main_shift;
    main_xref = c_start + main.length;
    place_all();
    if (xref_first) xref_first->SetOffset(xref1_start);
    if (xref_main) xref_main->SetOffset(main_xref);

    // The main section's table (entries 0 to o-1) and its trailer.
    {
      Filters::MemoryFilter mem(4096 + UInt64{o} * 20, false);
      m_w.AttachFilter(&mem);
      const bool strings_were_on = m_doc.IsStringEncryptionOn();
      m_doc.SetStringEncryption(false);
      try {
        if (m_compress) {
          main_entries = main_xref;
          WriteCompressedXRefImpl(m_doc, m_w, 0, o - 1, main_xref, main_xref, 0, *xref_main);
        } else {
          m_rows.clear();
          m_rows.push_back({0, Indirect::e_free, zero->GetOffset(), 65535});
          for (UInt32 k = 1; k < o; ++k) {
            Indirect* e = *table.GetEntry(k);
            m_rows.push_back({k, e->IsFree() ? UInt32{Indirect::e_free} : UInt32{Indirect::e_in_use}, e->GetOffset(),
                              0});
          }
          WriteClassicTable();
          main_entries = main_xref + 5 + StringPrintf("0 %u\r", o).size();
          m_w.WriteString("trailer\r<</Size ");
          m_w.WriteUInt(o);
          Obj* id = TrailerOf(m_doc)->FindObj("ID");
          if (id && id->Resolve() && id->Resolve()->IsArray()) {
            m_w.WriteString("\r/ID ");
            id->Resolve()->Write(m_w, mp_ctx);
          }
          m_w.WriteString(">>\r");
        }
      } catch (...) {
        m_doc.SetStringEncryption(strings_were_on);
        throw;
      }
      m_doc.SetStringEncryption(strings_were_on);
      m_w.WriteString("startxref\r");
      m_w.WriteULong(xref1_start);
      m_w.WriteString("\r%%EOF\r");
      m_w.Flush();
      xref_main_bytes = to_bytes(mem);
    }
    file_length = main_xref + xref_main_bytes.size();

    // The first-page section (entries o to size-1) with Prev = main_xref.
    {
      Filters::MemoryFilter mem(4096 + UInt64{size - o} * 20, false);
      m_w.AttachFilter(&mem);
      const bool strings_were_on = m_doc.IsStringEncryptionOn();
      m_doc.SetStringEncryption(false);
      try {
        if (m_compress) {
          WriteCompressedXRefImpl(m_doc, m_w, o, size - 1, file_length, xref1_start, main_xref, *xref_first);
        } else {
          m_rows.clear();
          for (UInt32 k = o; k < size; ++k) m_rows.push_back({k, Indirect::e_in_use, (*table.GetEntry(k))->GetOffset(), 0});
          WriteClassicTable();
          WriteTrailerDict(size, true, main_xref);
        }
      } catch (...) {
        m_doc.SetStringEncryption(strings_were_on);
        throw;
      }
      m_doc.SetStringEncryption(strings_were_on);
      m_w.WriteString("startxref\r0\r%%EOF\r");
      m_w.Flush();
      xref1_bytes = to_bytes(mem);
      xref1_bytes.insert(xref1_bytes.end(), std::size_t{seams.first_xref_growth} * (attempt + 1), '\r');
    }
    if (xref1_bytes.size() <= room) {
      fits = true;
    } else {
      // Room for what was measured, and for a few more digits next time.
      room = xref1_bytes.size() + (m_compress ? 64 : 16);
    }
  }
  if (!fits)
    throw Common::Exception("pos<=trailer1_offset_end", __LINE__, __FILE__, "SaveLinearized",
                            "XRef Estimate error occurred", Common::Exception::Code(0));

  // The prime data with the thumbnails' real places, over its estimate.
  UInt64 prime_start = 0, prime_size = 0;
  if (prime) {
    struct Section {
      Staged* st;
      UInt64 base;
    };
    const Section sections[] = {{&doc_level, a_start}, {&hint, hint_start}, {&first, b_start}, {&main, c_start}};
    auto find_move = [&](const FileStream* stream, Section& where) -> const StreamPlacement* {
      for (const Section& sec : sections)
        for (std::size_t i = sec.st->moves0; i < sec.st->moves1; ++i)
          if (m_moves[i].stream == stream) {
            where = sec;
            return &m_moves[i];
          }
      return nullptr;
    };
    const std::string text = prime->Finish([&](const ViewerPrimeData::Thumb& t, UInt64& start, UInt64& size) {
      Section where{};
      const StreamPlacement* m = find_move(t.stream, where);
      ZEL_VERIFY(m != nullptr, "The thumbnail of page %u was not written", t.page_number);
      start = where.base + m->data_offset;
      size = m->size;
    });
    Section where{};
    const StreamPlacement* m = find_move(prime->GetStream(), where);
    ZEL_VERIFY(m != nullptr && m->size == text.size(), "The viewer prime data was not written at its estimate");
    // Written over the estimate, which it matches in length.
    prime->GetStream()->SetStreamData(reinterpret_cast<const Byte*>(text.data()), text.size(), nullptr);
    prime_start = where.base + m->data_offset;
    prime_size = text.size();
  }

  // The output, front to back.
  m_w.AttachFilter(output);
  m_w.WriteString(m_header.c_str());
  static const Byte kBinaryMarker[] = {'\r', '%', 0xE2, 0xE3, 0xCF, 0xD3, '\r', '\n'};
  m_w.WriteBuffer(kBinaryMarker, sizeof kBinaryMarker);
  std::string text = lin_text(c_start, hint_start, hint.length, file_length, main_entries - 1, prime_start, prime_size);
  ZEL_VERIFY(text.size() <= lin_reserved, "The linearization dictionary outgrew its room");
  text.append(lin_reserved - text.size(), ' ');
  text.push_back('\r');
  m_w.WriteBuffer(text.data(), text.size());
  m_w.WriteBuffer(xref1_bytes.data(), xref1_bytes.size());
  for (UInt64 k = xref1_bytes.size(); k < room; ++k) m_w.WriteUChar('\r');

  // Positions become absolute, for the writing and the commit.
  auto absolute = [&](const Staged& st, UInt64 base) {
    for (std::size_t i = st.placed0; i < st.placed1; ++i) m_placed[i].offset += base;
    for (std::size_t i = st.moves0; i < st.moves1; ++i) m_moves[i].data_offset += base;
    if (st.has_signature) signatures->ShiftPlaceholders(base);
  };
  absolute(doc_level, a_start);
  absolute(hint, hint_start);
  absolute(first, b_start);
  absolute(main, c_start);
  m_replay_stream = 0;
  for (Staged* st : {&doc_level, &hint, &first, &main}) {
    const UInt64 start = Pos();
    if (st->mem) {
      st->mem->SwitchToInput();
      m_w.WriteBuffer(st->mem->GetBufferStart(), st->length);
      continue;
    }
    m_pass = Pass::kReplay;
    m_replay_placed = st->placed0;
    try {
      write_objects(*st);
    } catch (...) {
      m_pass = Pass::kWrite;
      throw;
    }
    m_pass = Pass::kWrite;
    ZEL_VERIFY(Pos() == start + st->length, "A section of the linearized file was measured at %llu bytes but took %llu",
               static_cast<unsigned long long>(st->length), static_cast<unsigned long long>(Pos() - start));
  }
  m_w.WriteBuffer(xref_main_bytes.data(), xref_main_bytes.size());
  m_w.FlushAll();
  for (Placement& p : m_placed) p.gen = 0;
  m_placed.push_back({li->lin_dict, header_len, Indirect::e_in_use, 0});
  if (xref_first) m_placed.push_back({xref_first, xref1_start, Indirect::e_in_use, 0});
  if (xref_main) m_placed.push_back({xref_main, main_xref, Indirect::e_in_use, 0});
  m_startxref = xref1_start;
  Commit();
  return true;
}

void SaveRun::Commit() {
  std::lock_guard<std::recursive_mutex> lock(m_doc.GetObjMutex());
  for (const Placement& p : m_placed) {
    p.entry->SetOffset(p.offset);
    p.entry->SetEntryKind(p.kind);
    p.entry->SetGenNum(p.gen);
  }
  for (StreamPlacement& m : m_moves) m.stream->ApplyPlacement(std::move(m));
  for (StreamPlacement& m : m_keep_in_memory) m.stream->ApplyPlacement(std::move(m));
  const UInt64 n = m_doc.GetXRef().size();
  for (UInt64 i = 0; i < n; ++i) {
    Indirect* e = *m_doc.GetXRef().GetEntry(i);
    if (!e) continue;
    e->ClearChanged();
    if (e->IsDirty() && !e->IsDummyPage()) e->ClearDirty();
    m_doc.GetXRef().UnmarkModified(e);
  }
  m_doc.GetXRef().m_startxref = m_startxref;
  m_doc.GetSaveState().force_rewrite = false;
  if (!m_incremental) {
    m_doc.GetXRef().m_header_offset = 0;
    m_doc.GetParseState().header_text = m_header;
    m_doc.GetParseState().xref_stream = m_compress;
  }
}

}  // namespace

bool SDFDocImpl::SaveToStreamImpl(Filters::Filter& out, UInt64 base, UInt32 flags, iProgressMonitor* progress,
                                  const char* header, WriteContext* ctx) {
  // Changes not yet in the undo history are recorded before the save
  // writes them; afterwards the history follows what the file holds.
  if (m_undo) m_undo->BeforeSave();
  SaveRun run(*this, out, base, flags, progress, header, ctx);
  const bool wrote = run.Run();
  if (m_undo) {
    const bool incremental = (flags & kIncremental) && !(flags & kLinear) && !(flags & kPrune);
    m_undo->AfterSave(incremental);
  }
  return wrote;
}

namespace {
std::atomic<SavePreparationHook> g_save_hook{nullptr};
std::atomic<UInt64> g_seam_main_shift{0};
std::atomic<UInt32> g_seam_xref_growth{0};
}  // namespace

void SetLinearWriterSeams(const LinearWriterSeams& seams) noexcept {
  g_seam_main_shift.store(seams.main_shift);
  g_seam_xref_growth.store(seams.first_xref_growth);
}

LinearWriterSeams GetLinearWriterSeams() noexcept {
  LinearWriterSeams s;
  s.main_shift = g_seam_main_shift.load();
  s.first_xref_growth = g_seam_xref_growth.load();
  return s;
}

void SetSavePreparationHook(SavePreparationHook hook) noexcept { g_save_hook.store(hook); }
SavePreparationHook GetSavePreparationHook() noexcept { return g_save_hook.load(); }

}  // namespace SDF
}  // namespace zel
