// Saving a signature made outside the library into a copy of the current
// file, over the Contents placeholder of a signature dictionary.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "Common/Exception.h"
#include "Common/HexDigit.h"
#include "Filters/FilterWriter.h"
#include "Filters/MappedFile.h"
#include "Filters/MemoryFilter.h"
#include "SDF/DocSnapshotSource.h"
#include "SDF/Indirect.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveTarget.h"
#include "SDF/SignatureManager.h"

namespace zel {
namespace SDF {

namespace {

// The signature dictionary of a signature field.
Indirect* SignatureDictOf(Obj* field) {
  Obj* field_obj = field ? field->Resolve() : nullptr;
  ZEL_VERIFY(field_obj, "Invalid signature field.");
  Obj* digsig_dict_obj = field_obj->FindObj(Name("V"));
  ZEL_VERIFY(digsig_dict_obj, "Invalid digital signature dict.");
  // Must come before the cast below, which is valid only for an indirect object. A dictionary
  // written directly inside the field is refused.
  ZEL_VERIFY(digsig_dict_obj->IsIndirect(), "The signature dictionary is not an object of the file");
  return static_cast<Indirect*>(digsig_dict_obj);
}

// The position right after the "<" of "/Contents<" or "/Contents <" at or
// after the signature dictionary's object in the file.
UInt64 FindDigSigContents(SignedFileAccess& file, Indirect& dict) {
  Obj* contents = dict.FindObj(Name("Contents"));
  ZEL_VERIFY(contents, "Could not find Contents entry in digsig dictionary");
  // The search starts at the object's own byte offset, which an entry of another kind would not
  // supply.
  ZEL_VERIFY(dict.GetEntryKind() == Indirect::e_in_use, "The signature dictionary is not stored on its own in the file");
  static const char kKey[] = "/Contents";
  const std::size_t key_len = sizeof kKey - 1;
  const UInt64 size = file.Size();
  std::string window;
  Byte buf[4096];
  // Moves forward with each trim of the window, so that at + i is always the file position of
  // window[i]. With at 1000 and the key found at i = 50, the result is 1060 for "/Contents<" and
  // 1061 with the space.
  UInt64 at = dict.GetOffset();  // file offset of window[0]
  UInt64 next = at;
  for (;;) {
    const std::size_t got = next < size ? file.Read(next, buf, sizeof buf) : 0;
    window.append(reinterpret_cast<const char*>(buf), got);
    next += got;
    // While more data may follow, a position is tested only if both characters after the key are
    // in the window. Once a read returns nothing, one character after the key is enough.
    for (std::size_t i = 0; i + key_len + 1 < window.size() || (got == 0 && i + key_len < window.size()); ++i) {
      if (window.compare(i, key_len, kKey) != 0) continue;
      const std::size_t after = i + key_len;
      if (after < window.size() && window[after] == '<') return at + after + 1;
      if (after + 1 < window.size() && window[after] == ' ' && window[after + 1] == '<') return at + after + 2;
    }
    // Reached with no match in the window; if the last read was empty too, the file is exhausted.
    ZEL_VERIFY(got != 0, "Could not find position for writing signature");
    // Keep the tail that may hold the start of a match.
    if (window.size() > key_len + 2) {
      // Keeps 11 bytes, the length of "/Contents <". A first window of 4096 bytes is tested up to
      // i = 4085 and then loses 4085 bytes, so a key split between two reads is still found.
      const std::size_t drop = window.size() - (key_len + 2);
      window.erase(0, drop);
      at += drop;
    }
  }
}

// Returns the position of the closing ">", so that end minus start is the number of hex digits
// reserved. Reaching the end of the file without one raises the same error as a character that is
// no hex digit.
UInt64 FindDigSigContentsEnd(SignedFileAccess& file, UInt64 start) {
  const UInt64 size = file.Size();
  Byte buf[4096];
  for (UInt64 at = start; at < size;) {
    const std::size_t got = file.Read(at, buf, sizeof buf);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const int c = buf[i];
      if (c == '>') return at + i;
      ZEL_VERIFY(Common::HexDigitValue(c) >= 0,
                 "Digsig Contents not a (terminated) hex string");
    }
    at += got;
  }
  ZEL_THROW("Digsig Contents not a (terminated) hex string");
}

}  // namespace

// Overwrites the placeholder in place. The offset comes from the loaded dictionary, so `copy` must
// hold the current file byte for byte, with the object at the same position.
void CustomSigSaveImpl(SDFDocImpl& doc, SignedFileAccess& copy, const Byte* signature, UInt64 count, Obj* field) {
  (void)doc;
  Indirect* dict = SignatureDictOf(field);
  const UInt64 start = FindDigSigContents(copy, *dict);
  const UInt64 available_contents_space = FindDigSigContentsEnd(copy, start) - start;
  const UInt64 u64_sig_size = count;
  // Keeps count * 2 within UInt64 when the hex string is sized below.
  ZEL_VERIFY(u64_sig_size < std::numeric_limits<UInt64>::max() / 2,
             "Signature too long. Must be shorter than 2^63 bytes.");
  const UInt64 required_space = count;
  // A signature byte takes two hex digits: 16384 digits hold 8192 bytes, and 8193 are refused.
  // Halving the space, rather than doubling the count, cannot overflow.
  ZEL_VERIFY(available_contents_space > 0 && available_contents_space / 2 >= required_space,
             "Insufficient space reserved for signature within DigitalSignatureField digital signature "
             "dictionary's Contents string. To fix, clear this signature if editing an existing signature, then "
             "create a new signature dictionary with more space, then attempt to sign again. Required space "
             "(bytes): %lu, available space (bytes): %lu",
             static_cast<unsigned long>(required_space), static_cast<unsigned long>(available_contents_space / 2));
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(static_cast<std::size_t>(count * 2));
  for (UInt64 i = 0; i < count; ++i) {
    // High half first: 0x3F becomes "3F".
    hex += kHex[signature[i] >> 4];
    hex += kHex[signature[i] & 15];
  }
  // Only the digits needed are written. A shorter signature leaves the rest of the placeholder as
  // it was, so the file's length and its other offsets do not change.
  copy.Write(start, reinterpret_cast<const Byte*>(hex.data()), hex.size());
}

// Copies the current file to a temporary target, signs the copy, commits it to the path and
// reopens the document on the result. The document lock is held throughout.
void SDFDoc::SaveCustomSignatureToPath(const Byte* signature, UInt64 count, Obj* field, const std::string& path) {
  SDFDocImpl& impl = *mp_impl;
  std::lock_guard<Common::RecursiveSharedMutex> lock(impl.GetDocLock());
  try {
    impl.SetHexStrings(false);
    ZEL_VERIFY(!path.empty(), "Cannot save to empty path");
    ZEL_VERIFY(impl.GetFile() != nullptr, "The document has no saved file to sign");
    // Looked up before the target is opened, so a bad field fails before anything is written.
    Indirect* dict = SignatureDictOf(field);
    // The file at the path (the document's own, perhaps) stays as it is
    // until the signed copy is complete.
    SaveTarget target(path);
    {
      Filters::Filter::Ptr out = target.OpenWriter();
      impl.CopyFileTo(*out);
      // The copy is opened again by path below, so the buffered bytes must have reached the file
      // by then. The block also ends the writer's life first.
      Filters::FlushFilterChain(*out);
    }
    {
      auto copy = OpenSignedFile(target.GetPath());
      CustomSigSaveImpl(impl, *copy, signature, count, field);
    }
    // The path may be the file the document is reading from, and Windows does not let a file be
    // replaced while it is mapped.
    if (auto* mapped = dynamic_cast<Filters::MappedFile*>(SDFDocImpl::FindMappedFile(impl.GetFile())))
      mapped->ReleaseMappings();
    target.Commit();
    // The signature went into the file's bytes only, so the loaded dictionary still has the
    // placeholder and is dropped.
    dict->UnloadRefObj();
    impl.ReOpen(SDFDocImpl::OpenMappedFile(path));
    // The signed file is a new base: the undo history cannot reach past it.
    if (UndoHistory* undo = impl.GetUndoHistory()) undo->Drop();
  } catch (const Common::Exception& e) {
    ThrowSaveError("SaveCustomSignatureToPath", kSaveFileErrorPrefix, e.GetMessage());
  } catch (const std::exception& e) {
    ThrowSaveError("SaveCustomSignatureToPath", kSaveFileErrorPrefix, e.what());
  } catch (...) {
    throw Common::Exception("false", __LINE__, __FILE__, "SaveCustomSignatureToPath",
                            "An unknown exception encountered during the file save.", Common::Exception::Code(0));
  }
}

// The same steps in memory. The returned pointer is borrowed: the buffer belongs to the filter the
// document is reopened on, so the caller must not free it or use it after that filter is gone.
void SDFDoc::SaveCustomSignatureToBuffer(const Byte* signature, UInt64 count, Obj* field, const Byte*& out_buf,
                                         UInt64& out_size) {
  SDFDocImpl& impl = *mp_impl;
  std::lock_guard<Common::RecursiveSharedMutex> lock(impl.GetDocLock());
  try {
    impl.SetHexStrings(false);
    ZEL_VERIFY(impl.GetFile() != nullptr, "The document has no saved file to sign");
    Indirect* dict = SignatureDictOf(field);
    auto mem = std::make_unique<Filters::MemoryFilter>(std::max<UInt64>(impl.GetSourceSize(), 65536), false);
    impl.CopyFileTo(*mem);
    // Taken before the switch to input, while the count is that of the bytes written. Signing in
    // place does not change it.
    const UInt64 size = mem->Count();
    mem->SwitchToInput();
    {
      // Works directly on the filter's buffer, so no second copy is made.
      auto copy = SignedMemory(mem->GetBufferStart(), size);
      CustomSigSaveImpl(impl, *copy, signature, count, field);
    }
    // Must be read before the move below, which leaves `mem` null.
    out_buf = mem->GetBufferStart();
    out_size = size;
    dict->UnloadRefObj();
    impl.ReOpen(std::move(mem));
    // As in the path version, the signed data is a new base for the document, so earlier undo
    // steps are discarded.
    if (UndoHistory* undo = impl.GetUndoHistory()) undo->Drop();
  } catch (const Common::Exception& e) {
    ThrowSaveError("SaveCustomSignatureToBuffer", kSaveBufferErrorPrefix, e.GetMessage());
  } catch (const std::exception& e) {
    ThrowSaveError("SaveCustomSignatureToBuffer", kSaveBufferErrorPrefix, e.what());
  } catch (...) {
    throw Common::Exception("false", __LINE__, __FILE__, "SaveCustomSignatureToBuffer",
                            "An unknown exception was encountered during the file save.", Common::Exception::Code(0));
  }
}

void SDFDoc::SaveCustomSignatureToFilter(const Byte* signature, UInt64 count, Obj* field, Filters::Filter& dest) {
  const Byte* buf = nullptr;
  UInt64 size = 0;
  // By the time this returns, the document already stands on the signed data. An error while
  // writing to `dest` does not undo that, and it reaches the caller without the save prefix.
  SaveCustomSignatureToBuffer(signature, count, field, buf, size);
  Filters::FilterWriter w(dest);
  w.WriteBuffer(buf, static_cast<std::size_t>(size));
  w.FlushAll();
}

}  // namespace SDF
}  // namespace zel
