// Incremental updates: the flag check every save runs first, the size of
// the source an update goes behind, the stitched view of a source with its
// updates, writing an update into a destination, and re-attaching the
// document to what a save wrote.
#include <atomic>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MappedFile.h"
#include "Filters/MemoryFilter.h"
#include "Filters/MultipleFilterAdaptor.h"
#include "Filters/StdFile.h"
#include "Filters/StreamSize.h"
#include "SDF/DocHooks.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/Objects.h"
#include "SDF/OriginalNumberCache.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"
#include "SDF/TempFile.h"

namespace zel {
namespace SDF {

namespace {

constexpr UInt32 kIncremental = SDFDoc::e_incremental;
constexpr UInt32 kDataOnly = SDFDoc::e_incremental_data_only;
constexpr char kRedactedKey[] = "ZEL_REDACTED";
constexpr UInt64 kUpdateCapacity = 262144;

// Looks only at a trailer that is already loaded and reads nothing from the file: an empty table,
// a null entry 0 and an unloaded target all give null.
Obj* TrailerTarget(SDFDocImpl& doc) {
  Indirect* t = doc.GetXRef().empty() ? nullptr : *doc.GetXRef().GetEntry(0);
  return t ? t->GetLoadedTarget() : nullptr;
}

// Copies `n` bytes from the start of `source` into `dest`.
void CopyPrefix(Filters::Filter& source, Filters::Filter& dest, UInt64 n) {
  // IncrementalSaveImpl passes 0 to CopyFilter to copy its whole update, so a prefix of zero bytes
  // must not reach the call below.
  if (n == 0) return;
  Filters::Filter::Ptr it = source.CreateInputIterator();
  // A source that gives no iterator is read directly, which moves its own read position.
  Filters::Filter& from = it ? *it : source;
  from.Seek(0, Filters::e_begin);
  const UInt64 copied = Filters::CopyFilter(from, dest, n);
  // The update was written for offset `n`, so a shorter prefix would leave its offsets pointing at
  // the wrong bytes.
  ZEL_VERIFY(copied == n, "The source ended after %llu of %llu bytes", static_cast<unsigned long long>(copied),
             static_cast<unsigned long long>(n));
}

// Null means that no test is installed; IncrementalSaveImpl then treats no document as signed. The
// value is atomic, so it may be set while another thread saves.
std::atomic<SignedDocumentTest> g_signed_test{nullptr};

}  // namespace

void SetSignedDocumentTest(SignedDocumentTest test) noexcept { g_signed_test.store(test); }
SignedDocumentTest GetSignedDocumentTest() noexcept { return g_signed_test.load(); }

// Creates the dictionary on first request; m_save keeps ownership. The marker functions below test
// the member directly, so that asking about a marker creates nothing.
Obj* SDFDocImpl::GetInternalState() {
  if (!m_save.internal_state) m_save.internal_state.reset(new Dict());
  return m_save.internal_state.get();
}

// The marker may sit in the internal state or in the trailer, and its mere presence counts,
// whatever its value.
bool SDFDocImpl::HasRedactionMarker() {
  if (m_save.internal_state && m_save.internal_state->FindObj(kRedactedKey)) return true;
  Obj* trailer = TrailerTarget(*this);
  return trailer && trailer->FindObj(kRedactedKey) != nullptr;
}

// Clears both places HasRedactionMarker looks in; a marker left in either would still count.
void SDFDocImpl::RemoveRedactionMarker() {
  if (m_save.internal_state) m_save.internal_state->Erase(kRedactedKey);
  Obj* trailer = TrailerTarget(*this);
  if (trailer && trailer->FindObj(kRedactedKey)) trailer->Erase(kRedactedKey);
}

// Rewrites the caller's flags into a combination the save can carry out, or throws. The order
// matters: incremental plus linear layout on a repaired document loses the incremental bit first
// and so passes the repair check, while incremental alone is refused there.
void SDFDocImpl::ConfirmIncremental(UInt32& flags) {
  if (m_save.collaboration_mode == 2 && (flags & (kDataOnly | kIncremental)))
    throw Common::Exception("!(flags & (SDFDoc::e_incremental_data_only | SDFDoc::e_incremental))", __LINE__,
                            __FILE__, "ConfirmIncremental",
                            "Incremental save is not supported in admin-undo-own collaboration mode");
  if (SecurityRequiresFullSave() || m_parse.created_in_memory || (flags & SDFDoc::e_linear_layout)) {
    // Plain incremental can quietly become a full save, but a data-only caller expects nothing but
    // the bytes of the update, so it gets an error instead.
    if (flags & kDataOnly)
      throw Common::Exception("(flags & SDFDoc::e_incremental_data_only) == 0", __LINE__, __FILE__,
                              "ConfirmIncremental", "Full save required -- can't save incremental data only");
    flags &= ~kIncremental;
  } else if (flags & kDataOnly) {
    // Data-only implies incremental; setting the bit here lets the repair check below catch a
    // data-only request too.
    flags |= kIncremental;
  }
  if (m_parse.repaired && (flags & kIncremental))
    throw Common::Exception("!(HasRepairedXRef() && (flags & SDFDoc::e_incremental))", __LINE__, __FILE__,
                            "ConfirmIncremental",
                            "Can not perform an incremental save on a document with a repaired XRef table. "
                            "See HasRepairedXRef()\n");
  if (HasRedactionMarker()) {
    // An incremental save keeps the source bytes as they are, in front of the update, and the
    // redacted content with them.
    if (flags & (kIncremental | kDataOnly))
      throw Common::Exception("!(flags & (SDFDoc::e_incremental_data_only | SDFDoc::e_incremental))", __LINE__,
                              __FILE__, "ConfirmIncremental", "Cannot perform an incremental save on a redacted file");
    // Redacted content may linger in objects nothing refers to any more:
    // such a file is always pruned and always written anew.
    flags |= SDFDoc::e_prune_unreferenced;
    m_save.force_rewrite = true;
    // Done last, so a refused save throws above with the marker still in place and the next
    // attempt is refused as well.
    RemoveRedactionMarker();
  }
}

// A document without a file gives 0, and its update then starts at offset 0.
UInt64 SDFDocImpl::GetSourceSize() {
  Filters::Filter* f = GetFile();
  if (!f) return 0;
  if (auto* adaptor = dynamic_cast<Filters::MultipleFilterAdaptor*>(f))
    return static_cast<UInt64>(adaptor->GetTotalLength());
  return f->GetTotalSize();
}

Filters::Filter* SDFDocImpl::GetStitchedFilter() {
  Filters::Filter* f = GetFile();
  if (!(f != nullptr))
    throw Common::Exception("m_attached_file.get()", __LINE__, __FILE__, "GetStitchedFilter",
                            "Unable to save using MultipleFilterAdaptor");
  Filters::Filter::Ptr file = std::move(m_file);
  m_file = Filters::MakeMultipleFilterAdaptor(file);
  Filters::Filter* stitched = m_file.get();
  // The parser reads through a plain pointer to the filter, so it must be pointed at the adaptor
  // whenever that is a new object.
  if (stitched != f && m_obj_parser) m_obj_parser->SetInput(stitched);
  return stitched;
}

void SDFDocImpl::IncrementalSaveImpl(Filters::Filter& dest, UInt32 flags, iProgressMonitor* progress,
                                     const char* header) {
  // `a` is where the update begins, `b` what the destination holds now. With a = 1000 and b =
  // 1300, the 300 bytes behind the source are cut off first; with b = 900, a data-only save to a
  // seekable destination is refused. A byte at position 20 of the update ends up at offset 1020.
  const UInt64 a = GetSourceSize();
  const UInt64 b = Filters::GetStreamSize(dest);
  const bool data_only = (flags & kDataOnly) != 0;
  const std::string dest_path = dest.GetFilePath().ConvertToUtf8();
  // A destination without a path never counts as the document's own file.
  const bool own_file = !dest_path.empty() && dest_path == m_parse.file_path;

  // The update is written into a sink whose first byte is file offset a.
  std::unique_ptr<TempFile> temp;
  // Declared after `temp`, as `update` is, so both filters are destroyed before the temporary file
  // they work on.
  Filters::Filter::Ptr sink;
  if (m_save.updates_in_temp_file) {
    temp = std::make_unique<TempFile>();
    sink = temp->OpenWriteFilter();
  } else {
    sink = std::make_unique<Filters::MemoryFilter>(kUpdateCapacity, false);
  }
  // The writing context: the update of a signed document writes every
  // number it rewrites with the text the file gave it, so the objects of
  // the signed revision read back with the same values and spelling.
  std::unique_ptr<OriginalNumberCache> numbers;
  if (SignedDocumentTest signed_test = GetSignedDocumentTest(); signed_test && GetSDFDoc() && signed_test(*GetSDFDoc()))
    numbers = std::make_unique<OriginalNumberCache>();
  // The whole update is produced before the destination is touched, because that may be the very
  // file objects are still being loaded from. If this throws, the destination is unchanged.
  const bool wrote = SaveToStreamImpl(*sink, a, flags, progress, header, numbers.get());
  // With nothing written, the destination is already right only if its length matches; a longer
  // one goes on to be cut.
  if (data_only && !wrote && b == a) return;
  // The bytes of the update, readable from the start.
  Filters::Filter::Ptr update;
  if (temp) {
    // The writer must be flushed and closed before the file is opened again, or the reader could
    // miss buffered bytes.
    sink->Flush();
    sink.reset();
    update = temp->OpenReadFilter();
  } else {
    static_cast<Filters::MemoryFilter*>(sink.get())->SwitchToInput();
    update = std::move(sink);
  }

  if (a < b && dest.CanSeek()) {
    // Some systems refuse to shorten a file while it is mapped, so the document's own mappings go
    // first and RemapFile restores them after the cut.
    if (own_file)
      if (auto* mapped = dynamic_cast<Filters::MappedFile*>(FindMappedFile(GetFile()))) mapped->ReleaseMappings();
    const UInt64 actual = dest.Truncate(a);
    if (!(actual == a))
      throw Common::Exception("actual_file_size == orig_file_size", __LINE__, __FILE__, "IncrementalSaveImpl",
                              "Failed to truncate file -- does something hold a lock?");
    if (own_file) RemapFile();
  }
  if (!data_only) {
    if (dest.CanSeek()) dest.Seek(0, Filters::e_begin);
    ZEL_VERIFY(GetFile() != nullptr || a == 0, "The document has no source to update");
    if (a) CopyPrefix(*GetFile(), dest, a);
  } else {
    // A destination that cannot seek has no size check and takes the update at its current
    // position.
    if (dest.CanSeek()) {
      dest.Seek(0, Filters::e_end);
      if (!(static_cast<UInt64>(dest.Tell()) == a))
        throw Common::Exception("seekable_sink_filter.Tell() == orig_file_size", __LINE__, __FILE__,
                                "IncrementalSaveImpl", "File is not the expected size: will not write");
    }
  }
  Filters::CopyFilter(*update, dest, 0);
  Filters::FlushFilterChain(dest);
}

void SDFDocImpl::ReOpen(Filters::Filter::Ptr stream) {
  if (!(stream.get() == NULL || (stream->CanSeek() && stream->IsInputFilter())))
    throw Common::Exception("(stream.get() == NULL || (stream->CanSeek() && stream->IsInputFilter()))", __LINE__,
                            __FILE__, "ReOpen", "The filter can't read or seek.");
  std::lock_guard<std::recursive_mutex> lock(m_obj_mutex);
  if (stream) {
    // The parser keeps a plain pointer to the filter; it stays good because moving `stream` into
    // m_file below changes the owner, not the object.
    m_obj_parser = std::make_shared<ObjParser>(this, stream.get());
    // Other kinds of filter, such as one over memory, leave the earlier path in place.
    if (auto* mapped = dynamic_cast<Filters::MappedFile*>(stream.get()))
      m_parse.file_path = mapped->GetFileName();
    else if (auto* file = dynamic_cast<Filters::StdFile*>(stream.get()))
      m_parse.file_path = file->GetFileName();
  } else {
    // The old parser must not outlive the filter that the assignment to m_file destroys.
    m_obj_parser.reset();
  }
  m_file = std::move(stream);
  // What was just written is a sound file: it no longer counts as repaired.
  m_parse.repaired = false;
}

}  // namespace SDF
}  // namespace zel
