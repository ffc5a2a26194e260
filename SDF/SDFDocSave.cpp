// The save entry points of a document: to a path, into memory, into a
// caller's filter and into the document's own temporary file. Each checks
// the flags, writes a full file or an update, and re-attaches the document
// to what it wrote, so later loads and later updates read the new data.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "Common/Exception.h"
#include "Common/SameFile.h"
#include "Filters/FilterWriter.h"
#include "Filters/MappedFile.h"
#include "Filters/MemoryFilter.h"
#include "Filters/MultipleFilterAdaptor.h"
#include "Filters/StdFile.h"
#include "Filters/StreamSize.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveTarget.h"
#include "SDF/SignatureManager.h"
#include "SDF/TempFile.h"

namespace zel {
namespace SDF {

namespace {

constexpr UInt32 kIncremental = SDFDoc::e_incremental;
constexpr UInt32 kDataOnly = SDFDoc::e_incremental_data_only;
constexpr UInt64 kMinBuffer = 65536;

UInt64 FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<UInt64>(st.st_size) : 0;
}

// An input view over what a memory filter holds, from its start.
Filters::Filter::Ptr ReadBack(std::unique_ptr<Filters::MemoryFilter> mem) {
  mem->SwitchToInput();
  return mem;
}

// The document's source (its first source_size bytes) followed by a sink
// for an update: written through, the update's offsets continue the
// source's; once the sink reads back, the stream is the updated document.
std::unique_ptr<Filters::MultipleFilterAdaptor> SourceAndUpdate(SDFDocImpl& impl, UInt64 source_size,
                                                                Filters::Filter::Ptr sink) {
  ZEL_VERIFY(impl.GetFile() != nullptr, "The document has no source to update");
  Filters::Filter::Ptr source = impl.GetFile()->CreateInputIterator();
  ZEL_VERIFY(source != nullptr, "The document's source cannot be read");
  auto stitched = std::make_unique<Filters::MultipleFilterAdaptor>(std::move(source));
  stitched->ResizePart(0, static_cast<Int64>(source_size));
  stitched->PushBackSinkFilter(std::move(sink));
  return stitched;
}

// Turns the update sink of `stitched` into input and rewinds the stream.
void ReadBackUpdate(Filters::MultipleFilterAdaptor& stitched, Filters::MemoryFilter& update) {
  update.SwitchToInput();
  stitched.Seek(0, Filters::e_begin);
}

}  // namespace

const std::vector<std::string>& SDFDoc::GetSaveWarnings() const { return mp_impl->GetSaveState().warnings; }

void SDFDoc::SaveToPath(const std::string& path, UInt32 flags, iProgressMonitor* progress, const char* header) {
  SDFDocImpl& impl = *mp_impl;
  std::lock_guard<Common::RecursiveSharedMutex> lock(impl.GetDocLock());
  try {
    if (!(!path.empty()))
      throw Common::Exception("!upath.Empty()", __LINE__, __FILE__, "SaveToPath", "Cannot save to empty path");
    impl.SetHexStrings((flags & e_strings_as_hex) != 0);
    impl.ConfirmIncremental(flags);
    const bool same_file = impl.GetFile() != nullptr && Common::IsSameFile(path, impl.GetParseState().file_path);

    if (flags & kIncremental) {
      if (same_file) flags |= kDataOnly;
      if (flags & kDataOnly) {
        // The update is appended to the file in place; a failure cuts the
        // file back to its old end.
        const UInt64 old_size = FileSize(path);
        Filters::StdFile file(path, Filters::StdFile::e_rw_mode, 65536);
        try {
          impl.IncrementalSaveImpl(file, flags, progress, header);
        } catch (...) {
          try {
            file.Truncate(old_size);
          } catch (...) {
          }
          throw;
        }
      } else {
        SaveTarget target(path);
        {
          Filters::Filter::Ptr out = target.OpenWriter();
          impl.IncrementalSaveImpl(*out, flags, progress, header);
        }
        target.Commit();
      }
    } else {
      SaveTarget target(path);
      {
        Filters::Filter::Ptr out = target.OpenWriter();
        impl.SaveToStreamImpl(*out, 0, flags, progress, header, nullptr);
        Filters::FlushFilterChain(*out);
      }
      // The entries now describe the new file: from here on a failure
      // leaves the document reading the written copy, which is kept.
      try {
        if (same_file)
          if (auto* mapped = dynamic_cast<Filters::MappedFile*>(SDFDocImpl::FindMappedFile(impl.GetFile())))
            mapped->ReleaseMappings();
        target.Commit();
      } catch (...) {
        target.Keep();
        impl.ReOpen(SDFDocImpl::OpenMappedFile(target.GetPath()));
        impl.GetSaveState().source_flags = flags;
        impl.ResetSecurityAfterSave();
        throw;
      }
    }
    // A pending signature is made over the finished file.
    if (SignatureManager* signatures = GetPendingSignatures(impl)) {
      auto file = OpenSignedFile(path);
      signatures->SignWrittenFile(impl, *file);
    }
    impl.ReOpen(SDFDocImpl::OpenMappedFile(path));
    impl.GetParseState().created_in_memory = false;
    impl.GetSaveState().source_flags = flags;
    impl.ResetSecurityAfterSave();
  } catch (const Common::Exception& e) {
    ThrowSaveError("SaveToPath", kSaveFileErrorPrefix, e.GetMessage());
  } catch (const std::exception& e) {
    ThrowSaveError("SaveToPath", kSaveFileErrorPrefix, e.what());
  } catch (...) {
    throw Common::Exception("false", __LINE__, __FILE__, "SaveToPath",
                            "An unknown exception encountered during the file save.", Common::Exception::Code(0));
  }
}

void SDFDoc::SaveToBuffer(const Byte*& out_buf, UInt64& out_size, UInt32 flags, iProgressMonitor* progress,
                          const char* header) {
  SDFDocImpl& impl = *mp_impl;
  std::lock_guard<Common::RecursiveSharedMutex> lock(impl.GetDocLock());
  try {
    impl.SetHexStrings((flags & e_strings_as_hex) != 0);
    impl.ConfirmIncremental(flags);
    const UInt64 source_size = impl.GetSourceSize();
    // The saved bytes are handed out as one block of memory, which a 32-bit
    // address space cannot give past 4 GB.
    if (sizeof(void*) < 8 && source_size > 0xffffffffu)
      throw Common::Exception("source_size <= 0xffffffff", __LINE__, __FILE__, "SaveToBuffer", "%s",
                              "File is too large to save to memory on a 32 bit system");
    auto mem = std::make_unique<Filters::MemoryFilter>(std::max(source_size, kMinBuffer), false);
    Filters::MemoryFilter* const update = mem.get();
    const bool data_only = (flags & kIncremental) && (flags & kDataOnly);
    SignatureManager* signatures = GetPendingSignatures(impl);
    ZEL_VERIFY(!(signatures && data_only), "A pending signature needs the whole file: save it with the source");
    std::unique_ptr<Filters::MultipleFilterAdaptor> stitched;
    if (data_only) {
      // Only the update, written after the source; the document then reads
      // the source followed by the update.
      stitched = SourceAndUpdate(impl, source_size, std::move(mem));
      impl.SaveToStreamImpl(*stitched, 0, flags, progress, header, nullptr);
    } else if (flags & kIncremental) {
      impl.IncrementalSaveImpl(*mem, flags, progress, header);
    } else {
      impl.SaveToStreamImpl(*mem, 0, flags, progress, header, nullptr);
    }
    out_size = update->Count();
    if (stitched) {
      ReadBackUpdate(*stitched, *update);
    } else {
      update->SwitchToInput();
    }
    out_buf = update->GetBufferStart();
    if (signatures) {
      auto file = SignedMemory(update->GetBufferStart(), out_size);
      signatures->SignWrittenFile(impl, *file);
    }
    if (stitched) {
      impl.ReOpen(std::move(stitched));
    } else {
      impl.ReOpen(std::move(mem));
    }
    impl.GetSaveState().source_flags = flags;
    impl.ResetSecurityAfterSave();
  } catch (const Common::Exception& e) {
    ThrowSaveError("SaveToBuffer", kSaveBufferErrorPrefix, e.GetMessage());
  } catch (const std::exception& e) {
    ThrowSaveError("SaveToBuffer", kSaveBufferErrorPrefix, e.what());
  } catch (...) {
    throw Common::Exception("false", __LINE__, __FILE__, "SaveToBuffer",
                            "An unknown exception was encountered during the file save.", Common::Exception::Code(0));
  }
}

void SDFDoc::SaveToFilter(Filters::Filter& dest, UInt32 flags, iProgressMonitor* progress, const char* header) {
  SDFDocImpl& impl = *mp_impl;
  std::lock_guard<Common::RecursiveSharedMutex> lock(impl.GetDocLock());
  try {
    ZEL_VERIFY(GetPendingSignatures(impl) == nullptr,
               "A pending signature is made by a save to a path or into a memory buffer");
    const UInt64 d = impl.GetSourceSize();
    const std::string dest_path = dest.GetFilePath().ConvertToUtf8();
    const bool can_seek = dest.CanSeek();
    const Int64 dest_len = can_seek ? static_cast<Int64>(Filters::GetStreamSize(dest)) : -1;
    const bool same_file = !dest_path.empty() && Common::IsSameFile(dest_path, impl.GetParseState().file_path);
    const bool current = (dest_len >= 0 && static_cast<UInt64>(dest_len) == d) || same_file;
    impl.ConfirmIncremental(flags);
    if ((flags & kIncremental) && same_file) flags |= kDataOnly;
    const bool data_only = (flags & kIncremental) && (flags & kDataOnly);
    const bool direct = can_seek && (current || !data_only);

    Filters::Filter::Ptr written;  // what the document reads afterwards
    if (direct) {
      if (flags & kIncremental) {
        impl.IncrementalSaveImpl(dest, flags, progress, header);
      } else {
        dest.Seek(0, Filters::e_begin);
        impl.SaveToStreamImpl(dest, 0, flags, progress, header, nullptr);
        Filters::FlushFilterChain(dest);
      }
      if (dest.IsInputFilter() || dest.CanSetReadMode()) written = dest.CreateInputIterator();
    } else {
      if (!(d <= (std::numeric_limits<UInt64>::max() - 64 * 1024)))
        throw Common::Exception("orig_file_size <= (std::numeric_limits<UInt64>::max()-64*1024)", __LINE__,
                                __FILE__, "SaveToFilter", "file size too large");
      auto mem = std::make_unique<Filters::MemoryFilter>(data_only ? kMinBuffer : d + kMinBuffer, false);
      Filters::MemoryFilter* const update = mem.get();
      std::unique_ptr<Filters::MultipleFilterAdaptor> stitched;
      if (data_only) {
        stitched = SourceAndUpdate(impl, d, std::move(mem));
        impl.SaveToStreamImpl(*stitched, 0, flags, progress, header, nullptr);
      } else if (flags & kIncremental) {
        impl.IncrementalSaveImpl(*mem, flags, progress, header);
      } else {
        impl.SaveToStreamImpl(*mem, 0, flags, progress, header, nullptr);
      }
      {
        Filters::FilterWriter w(dest);
        w.WriteBuffer(update->GetBufferStart(), static_cast<std::size_t>(update->Count()));
        w.FlushAll();
      }
      if (stitched) {
        ReadBackUpdate(*stitched, *update);
        written = std::move(stitched);
      } else {
        written = ReadBack(std::move(mem));
      }
    }
    if (written && written->CanSeek() && written->IsInputFilter()) {
      impl.ReOpen(std::move(written));
    } else {
      // Nothing of the destination can be read back: keep a copy in memory.
      ZEL_THROW("The destination filter cannot be read back after the save");
    }
    impl.GetSaveState().source_flags = flags;
    impl.ResetSecurityAfterSave();
  } catch (const Common::Exception& e) {
    ThrowSaveError("SaveToFilter", kSaveFileErrorPrefix, e.GetMessage());
  } catch (const std::exception& e) {
    ThrowSaveError("SaveToFilter", kSaveFileErrorPrefix, e.what());
  } catch (...) {
    throw Common::Exception("false", __LINE__, __FILE__, "SaveToFilter",
                            "An unknown exception encountered during the file save.", Common::Exception::Code(0));
  }
}

void SDFDoc::SaveToTempFile(UInt32 flags, iProgressMonitor* progress, const char* header) {
  SDFDocImpl& impl = *mp_impl;
  std::lock_guard<Common::RecursiveSharedMutex> lock(impl.GetDocLock());
  std::shared_ptr<TempFile>& temp = impl.GetSaveState().save_temp;
  const bool reading_it = temp && !temp->GetPath().empty() && impl.GetParseState().file_path == temp->GetPath();
  if (!reading_it || !(flags & kIncremental)) {
    // A full file never overwrites the file the document is reading.
    auto fresh = std::make_shared<TempFile>();
    Filters::Filter::Ptr out = fresh->OpenWriteFilter();
    SaveToFilter(*out, flags, progress, header);
    out.reset();
    impl.ReOpen(fresh->OpenReadFilter());
    impl.GetParseState().file_path = fresh->GetPath();
    temp = std::move(fresh);
    return;
  }
  Filters::Filter::Ptr out = temp->OpenWriteFilter();
  SaveToFilter(*out, flags, progress, header);
  out.reset();
  impl.ReOpen(temp->OpenReadFilter());
  impl.GetParseState().file_path = temp->GetPath();
}

}  // namespace SDF
}  // namespace zel
