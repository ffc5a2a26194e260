// The document's signature handlers and its pending signature. A save
// writes the pending signature dictionary itself, with a ByteRange array of
// four placeholder numbers and a Contents string of zeros sized from a trial
// signature; once the whole file is written, the byte ranges around the
// Contents string are filled in, the handler digests them and the
// signature goes into the Contents string.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "SDF/StdSignatureHandler.h"

namespace zel {
namespace Filters {
class FilterWriter;
}
namespace SDF {

class Indirect;
class Obj;
class SDFDoc;
class SDFDocImpl;
class WriteContext;

// A file given by its path (opened for reading and writing).
std::unique_ptr<SignedFileAccess> OpenSignedFile(const std::string& path);
// Bytes in memory.
std::unique_ptr<SignedFileAccess> SignedMemory(Byte* data, UInt64 size);

class SignatureManager {
 public:
  using HandlerId = UInt64;

  HandlerId AddSignatureHandler(std::unique_ptr<SignatureHandler> handler);
  SignatureHandler* GetSignatureHandler(HandlerId id) const;
  // Takes the handler `id` out of the table: deleted with `destroy` (the
  // answer is then null), else handed to the caller. Null for no such id.
  std::unique_ptr<SignatureHandler> RemoveSignatureHandler(HandlerId id, bool destroy);
  // Makes `sig_dict` (an indirect dictionary) the pending signature, signed
  // by the handler `id`; `lock` (may be null) is the field's lock dictionary.
  void SetPendingSignature(HandlerId id, Indirect* sig_dict, Obj* lock = nullptr);
  bool IsPending() const noexcept { return m_pending; }
  bool IsPendingDictionary(const Obj* obj) const noexcept;
  // Drops the pending signature (its placeholders, handler id, dictionary
  // and lock) when `obj` is the pending dictionary; otherwise nothing.
  void ClearPendingSignature(const Obj* obj) noexcept;
  void Clear();

  // Before objects are written: SigFlags 3 and the fields the lock names
  // read-only.
  void UpdateAcroFormForSigs(SDFDocImpl& doc);
  // Writes the pending signature dictionary (the caller's entry `obj` at
  // absolute file offset `at`) with its placeholders; false for any other
  // object.
  bool WriteSignatureDictionaryWithReservedPadding(SDFDocImpl& doc, Filters::FilterWriter& w, Indirect& obj,
                                                   UInt64 at, WriteContext* ctx);
  // The placeholders were written into a part of the file that lands
  // `delta` bytes further on.
  void ShiftPlaceholders(UInt64 delta) noexcept {
    m_byte_range_at += delta;
    m_contents_at += delta;
  }
  // After the file is complete: fills the ranges, signs, and ends the
  // pending state; a DummySignatureHandler that signed is then removed and
  // deleted. Throws (leaving the file unsigned) when the signature does not
  // fit its placeholder.
  void SignWrittenFile(SDFDocImpl& doc, SignedFileAccess& file);
  // The SV dictionary of the field whose value is the pending dictionary.
  Obj* GetSeedValueDict(SDFDocImpl& doc);

 private:
  std::map<HandlerId, std::unique_ptr<SignatureHandler>> m_handlers;
  HandlerId m_next_id = 1;
  bool m_pending = false;
  HandlerId m_pending_id = 0;
  Indirect* mp_sig_dict = nullptr;
  Obj* mp_lock = nullptr;
  UInt64 m_byte_range_at = 0, m_byte_range_length = 0;
  UInt64 m_contents_at = 0, m_contents_length = 0;
  bool m_placeholders_written = false;
};

// Writes `signature` in upper-case hexadecimal over the start of the
// Contents placeholder of `field`'s signature dictionary in `copy`, a copy
// of the document's current file; throws when the placeholder is missing,
// not a hexadecimal string or too small.
void CustomSigSaveImpl(SDFDocImpl& doc, SignedFileAccess& copy, const Byte* signature, UInt64 count, Obj* field);

// The document's manager, made on first use.
SignatureManager& GetSignatureManager(SDFDocImpl& doc);
// Null when the document has none or nothing is pending.
SignatureManager* GetPendingSignatures(SDFDocImpl& doc);
SignatureManager* GetPendingSignatures(SDFDoc& doc);

}  // namespace SDF
}  // namespace zel
