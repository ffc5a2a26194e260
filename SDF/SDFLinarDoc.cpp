/*
 * Opens documents from a path or from memory and saves them linearized, passing saves without
 * e_linear_layout on to SDFDoc. Both linearized saves hold the document lock, write through
 * SaveLinearized, sign the finished bytes when a signature is pending, and then reopen the
 * document on what was written. The layout data in mp_linfo serves a single save and is cleared on
 * success and failure alike. SaveLock tests that the target can be written before the costly work
 * starts.
 */
#include "SDF/SDFLinarDoc.h"

#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

#include "Common/Exception.h"
#include "Common/SameFile.h"
#include "Filters/FilterWriter.h"
#include "Filters/MappedFile.h"
#include "Filters/MemoryFilter.h"
#include "Filters/StdFile.h"
#include "SDF/Indirect.h"
#include "SDF/LinearizationInfo.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveTarget.h"
#include "SDF/SignatureManager.h"

namespace zel {
namespace SDF {

namespace {

constexpr char kLinPrefix[] = "An error occurred during linearization: ";
constexpr char kLinUnknown[] = "An unknown error occurred during linearization.";

// The recorded line is this helper's own, so only func tells which method failed.
[[noreturn]] void LinFailure(const char* cond, const char* func, const std::string& text) {
  throw Common::Exception(cond, __LINE__, __FILE__, func, text.c_str(), Common::Exception::Code(0));
}

}  // namespace

SDFLinarDoc::SDFLinarDoc(Filters::Filter::Ptr& input) : SDFDoc(input) { FixMissingRoot(); }

SDFLinarDoc::SDFLinarDoc(const void* data, UInt64 size) : SDFDoc(data, size) { FixMissingRoot(); }

// Defined here because the header only forward-declares LinearizationInfo, and unique_ptr needs
// the complete type to delete it.
SDFLinarDoc::~SDFLinarDoc() = default;

RefCountedPtr<SDFLinarDoc> SDFLinarDoc::OpenPath(const std::string& path) {
  Filters::Filter::Ptr file = std::make_unique<Filters::MappedFile>(path);
  return RefCountedPtr<SDFLinarDoc>(new SDFLinarDoc(file));
}

RefCountedPtr<SDFLinarDoc> SDFLinarDoc::OpenMemory(const void* data, UInt64 size) {
  return RefCountedPtr<SDFLinarDoc>(new SDFLinarDoc(data, size));
}

void SDFLinarDoc::FixMissingRoot() {
  Obj* trailer = GetTrailer() ? GetTrailer()->Resolve() : nullptr;
  if (!trailer || trailer->FindObj("Root")) return;
  const UInt32 n = XRefSize();
  // Entry 0 holds the trailer, so the search starts at 1; returning at the first match makes the
  // lowest number win.
  for (UInt32 i = 1; i < n; ++i) {
    Indirect* e = FindEntry(i);
    if (!e || e->IsFree()) continue;
    try {
      Obj* o = e->GetRefObj();
      if (!o || !o->IsDict()) continue;
      Obj* type = o->FindObj("Type");
      if (!type || !type->IsName() || std::strcmp(type->GetName(), "Catalog") != 0) continue;
      Obj* pages = o->FindObj("Pages");
      if (!pages || !pages->IsDict()) continue;
      // Stores the table entry, not the dictionary, so that Root is a reference. LinearizeObjects
      // collects no pages from a direct Root and would throw.
      trailer->Put("Root", e);
      return;
    } catch (const Common::Exception&) {
      // A damaged object is no catalog.
    }
  }
}

void SDFLinarDoc::OrderForLinearSave(bool use_object_streams, WriteContext* ctx) {
  // The context is borrowed for this call only. It is cleared on both ways out, or a later LinO
  // would pack its object streams with a stale pointer.
  mp_pack_ctx = ctx;
  try {
    LinearizeObjects(use_object_streams);
  } catch (...) {
    mp_pack_ctx = nullptr;
    throw;
  }
  mp_pack_ctx = nullptr;
}

void SDFLinarDoc::SaveLinearized(Filters::Filter& out, iProgressMonitor* progress, const char* header,
                                 bool use_object_streams) {
  // Only the layout and the cross-reference kind are passed on; callers apply e_strings_as_hex
  // beforehand through SetHexStrings. A save with e_classic_xref arrives here as
  // use_object_streams false, which sets that bit again.
  const UInt32 flags = e_linear_layout | (use_object_streams ? 0u : UInt32{e_classic_xref});
  GetImpl().SaveToStreamImpl(out, 0, flags, progress, header, nullptr);
}

void SDFLinarDoc::LinO(bool use_object_streams) {
  try {
    LinearizeObjects(use_object_streams);
  } catch (const Common::Exception& e) {
    // LinearizeObjects creates the info before it starts ordering, so a failure can leave it half
    // filled. After success it stays for GetLinearizationInfo.
    mp_linfo.reset();
    LinFailure("false", "LinO", std::string(kLinPrefix) + e.GetMessage());
  } catch (...) {
    mp_linfo.reset();
    LinFailure("false", "LinO", kLinUnknown);
  }
}

void SDFLinarDoc::SaveToPath(const std::string& path, UInt32 flags, iProgressMonitor* progress,
                             const char* header) {
  if (!(flags & e_linear_layout)) {
    SDFDoc::SaveToPath(path, flags, progress, header);
    return;
  }
  SDFDocImpl& impl = GetImpl();
  std::lock_guard<Common::RecursiveSharedMutex> lock(impl.GetDocLock());
  impl.RemoveRedactionMarker();
  try {
    // Taken outside the inner try, so a target that cannot be written is reported without the
    // linearization prefix and before anything is written. An empty path never counts as the
    // document's own file.
    SaveLock save_lock(
        path, impl.GetFile() != nullptr && !path.empty() && Common::IsSameFile(path, impl.GetParseState().file_path));
    impl.SetHexStrings((flags & e_strings_as_hex) != 0);
    SaveTarget target(path);
    bool written = false;
    try {
      {
        Filters::Filter::Ptr out = target.OpenWriter();
        SaveLinearized(*out, progress, header, (flags & e_classic_xref) == 0);
        Filters::FlushFilterChain(*out);
      }
      // Set only after the writer has been flushed and destroyed by the end of its scope. A
      // failure before this point leaves the document on its old source.
      written = true;
      if (save_lock.IsSameFile())
        if (auto* mapped = dynamic_cast<Filters::MappedFile*>(SDFDocImpl::FindMappedFile(impl.GetFile())))
          mapped->ReleaseMappings();
      target.Commit();
      // A pending signature is made over the finished file.
      if (SignatureManager* signatures = GetPendingSignatures(impl)) {
        // Signing comes before ReOpen so that the document maps the signed bytes.
        auto file = OpenSignedFile(path);
        signatures->SignWrittenFile(impl, *file);
      }
      impl.ReOpen(SDFDocImpl::OpenMappedFile(path));
      impl.ResetSecurityAfterSave();
    } catch (const std::exception& e) {
      mp_linfo.reset();
      if (written) {
        // The document reads the complete copy that could not be moved.
        target.Keep();
        impl.ReOpen(SDFDocImpl::OpenMappedFile(target.GetPath()));
        impl.GetSaveState().source_flags = flags;
      }
      const Common::Exception* lib = dynamic_cast<const Common::Exception*>(&e);
      LinFailure("!exception_during_lin", "SaveToPath",
                 std::string(kLinPrefix) + (lib ? lib->GetMessage() : e.what()));
    } catch (...) {
      mp_linfo.reset();
      LinFailure("!exception_during_lin", "SaveToPath", kLinUnknown);
    }
  } catch (...) {
    mp_linfo.reset();
    throw;
  }
  mp_linfo.reset();
}

void SDFLinarDoc::SaveToBuffer(const Byte*& out_buf, UInt64& out_size, UInt32 flags, iProgressMonitor* progress,
                               const char* header) {
  if (!(flags & e_linear_layout)) {
    SDFDoc::SaveToBuffer(out_buf, out_size, flags, progress, header);
    return;
  }
  SDFDocImpl& impl = GetImpl();
  std::lock_guard<Common::RecursiveSharedMutex> lock(impl.GetDocLock());
  impl.SetHexStrings((flags & e_strings_as_hex) != 0);
  try {
    auto mem = std::make_unique<Filters::MemoryFilter>(65536, false);
    SaveLinearized(*mem, progress, header, (flags & e_classic_xref) == 0);
    // The size is read while the filter still counts what was written, before it turns to reading.
    out_size = mem->Count();
    mem->SwitchToInput();
    // The caller gets a pointer into mem, which ReOpen hands to the document below: the caller
    // must not free it or use it once the document lets go of that buffer. After an exception
    // neither output may be relied on.
    out_buf = mem->GetBufferStart();
    if (SignatureManager* signatures = GetPendingSignatures(impl)) {
      auto file = SignedMemory(mem->GetBufferStart(), out_size);
      signatures->SignWrittenFile(impl, *file);
    }
    impl.ReOpen(std::move(mem));
    impl.ResetSecurityAfterSave();
  } catch (const std::exception& e) {
    mp_linfo.reset();
    const Common::Exception* lib = dynamic_cast<const Common::Exception*>(&e);
    LinFailure("!exception_during_lin", "SaveToBuffer",
               std::string(kLinPrefix) + (lib ? lib->GetMessage() : e.what()));
  } catch (...) {
    mp_linfo.reset();
    LinFailure("!exception_during_lin", "SaveToBuffer", kLinUnknown);
  }
  mp_linfo.reset();
}

SaveLock::SaveLock(const std::string& path, bool same_file) : m_path(path), m_same_file(same_file) {
  try {
    struct stat st {};
    if (same_file || ::stat(path.c_str(), &st) == 0) {
      // Opening in read-write mode proves write access and leaves the contents alone; the handle
      // stays open as long as the lock.
      m_file = std::make_unique<Filters::StdFile>(path, Filters::StdFile::e_rw_mode, 65536);
    } else {
      // A new file is made only when the save succeeds; here the folder is
      // checked for writing.
      const std::size_t slash = path.rfind('/');
      // The slash is kept so that a file in the root still names a folder: "/a.pdf" gives "/",
      // "out/a.pdf" gives "out/", and "a.pdf" gives ".".
      const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
      if (::access(folder.c_str(), W_OK) != 0) throw std::runtime_error("Access to " + path + " was denied");
    }
  } catch (const Common::Exception&) {
    throw;
  } catch (const std::exception& e) {
    throw Common::Exception("false", __LINE__, __FILE__, "SaveLock", e.what(), Common::Exception::Code(0));
  } catch (...) {
    throw Common::Exception("false", __LINE__, __FILE__, "SaveLock", ("Access to " + path + " was denied").c_str(),
                            Common::Exception::Code(0));
  }
}

SaveLock::~SaveLock() = default;

}  // namespace SDF
}  // namespace zel
