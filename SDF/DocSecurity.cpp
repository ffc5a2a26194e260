// The document's security set-up: choosing, initialising and authorising
// the handler named by the trailer's /Encrypt, and keeping the reading and
// saving handlers in step around a save.
#include <cmath>
#include <cstring>

#include "Common/UString.h"
#include "SDF/CustomSecurityHandler.h"
#include "SDF/DefaultSecurityHandler.h"
#include "SDF/Objects.h"
#include "SDF/PasswordHashMemo.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityManager.h"

namespace zel {
namespace SDF {
namespace {

constexpr const char* kSource = "SDF/SDFDocImpl";

// Gives null when the table has no trailer slot or the slot is empty, so callers test the result
// before looking up keys.
Obj* TrailerOf(SDFDocImpl& impl) {
  Indirect** t = impl.GetTrailer();
  return t && *t ? (*t)->Resolve() : nullptr;
}

// A number from the file as a 32-bit value: truncated toward zero and
// saturated, keeping the bits of values up to 2^32 - 1 (custom seeds).
Int32 TruncateToInt32(double v) {
  // NaN fails every comparison below and would reach the final cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 4294967295.0) return static_cast<Int32>(0xFFFFFFFFu);
  // Going through UInt32 keeps the bit pattern: 4294967292 becomes -4, and casting that back to
  // UInt32 gives 4294967292 again. Negative values skip this step, so -3.7 ends as -3.
  if (v >= 0) return static_cast<Int32>(static_cast<UInt32>(v));
  return static_cast<Int32>(v);
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// The range checks come first because casting an out-of-range double is undefined.
Int32 RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<Int32>(std::nearbyint(v));
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The handler becomes the saving handler; its clone, unchanged, reads.
void Install(SDFDocImpl& impl, std::unique_ptr<SecurityHandler> handler) {
  // Cloned before the move below gives the handler away. Only the clone's change flag is cleared;
  // the saving handler keeps its own, which SecurityRequiresFullSave reads.
  std::unique_ptr<SecurityHandler> reader(handler->Clone());
  reader->SetChanges(false);
  impl.SetSavingSecurityHandler(std::move(handler));
  impl.SetSecurityHandler(std::move(reader));
}

}  // namespace

// Returns false when there is no /Encrypt entry, and also when its dictionary or filter name
// cannot be used; the Init methods then return true and install nothing. On success encrypt is the
// entry as found, possibly still a reference, so users resolve it themselves.
bool SDFDocImpl::GetDocSecHdlrInfo(Obj*& encrypt, std::string& filter, DocSecHdlrInfo& info) {
  try {
    Obj* trailer = TrailerOf(*this);
    Obj* enc = trailer ? trailer->FindObj("Encrypt") : nullptr;
    if (!enc) return false;
    encrypt = enc;
    Obj* dict = enc->Resolve();
    if (!dict || !dict->IsDict()) return false;
    Obj* f = dict->FindObj("Filter");
    if (f) f = f->Resolve();
    if (!f || !f->IsName()) return false;
    filter = f->GetName();
    // These values stand when V or Length is absent or not a number. The revision gets no default
    // here and keeps what the info object was constructed with.
    info.m_version = 0;
    info.m_key_length_bits = 40;
    auto number = [&](const char* key) -> Obj* {
      Obj* v = dict->FindObj(key);
      if (v) v = v->Resolve();
      return v && v->IsNumber() ? v : nullptr;
    };
    // V is truncated and R is rounded, so 1.9 gives version 1 but revision 2.
    if (Obj* v = number("V")) info.m_version = TruncateToInt32(v->GetNumber());
    if (Obj* l = number("Length")) info.m_key_length_bits = TruncateToInt32(l->GetNumber());
    if (Obj* r = number("R")) info.m_revision = RoundHalfEven(r->GetNumber());
    return true;
  } catch (const Common::Exception&) {
    return false;
  }
}

// The mutex makes concurrent first calls agree on one memo, and the shared pointer keeps it alive
// for a caller that still uses it.
std::shared_ptr<PasswordHashMemo> SDFDocImpl::GetPasswordHashMemo() {
  std::lock_guard<std::mutex> lock(m_hash_memo_mutex);
  if (!m_hash_memo) m_hash_memo = std::make_shared<PasswordHashMemo>();
  return m_hash_memo;
}

// True means that either no handler was needed or one was authorised and installed. Handlers
// already in place are replaced only after the open permission is granted, so a failed attempt
// leaves them untouched.
bool SDFDocImpl::InitSecurityHandler(void* custom_data, bool std_only) {
  Obj* encrypt = nullptr;
  std::string filter;
  DocSecHdlrInfo info;
  if (!GetDocSecHdlrInfo(encrypt, filter, info)) return true;
  // An unregistered filter name lets its exception through.
  std::unique_ptr<SecurityHandler> handler =
      SecurityManager::Instance().GetSecurityHandler(filter, info, custom_data, std_only);
  if (!handler) return false;
  if (std_only && filter != "Standard" && !StartsWith(filter, kCustomFilterPrefix)) return false;
  try {
    SDFDoc* doc = GetSDFDoc();
    if (!doc) return false;
    handler->Initialize(*doc, encrypt, custom_data);
    if (!handler->GetPermission(SecurityHandler::e_doc_open)) return false;
  } catch (const Common::Exception&) {
    return false;
  }
  Install(*this, std::move(handler));
  return true;
}

// The password is set on the handler before the shared internal step initialises it and asks for
// the open permission. Unlike a refused password, which returns false, an unsuitable filter or
// seed throws.
bool SDFDocImpl::InitStdSecurityHandler(const UString& password) {
  Obj* encrypt = nullptr;
  std::string filter;
  DocSecHdlrInfo info;
  if (!GetDocSecHdlrInfo(encrypt, filter, info)) return true;
  std::unique_ptr<StdSecurityHandler> handler;
  if (filter == "Standard") {
    auto h = std::make_unique<DefaultSecurityHandler>(info.m_revision, info.m_version,
                                                      info.m_key_length_bits, "Standard");
    h->SetUnicodePassword(password);
    h->InitPassword(password);
    handler = std::move(h);
  } else if (StartsWith(filter, kCustomFilterPrefix)) {
    // The exact name must be registered; the handler made here is a test.
    if (!SecurityManager::Instance().GetSecurityHandler(filter, info, nullptr, false))
      return false;
    Obj* v = encrypt->Resolve()->FindObj("V");
    // A reference to a freed object counts as a missing V and ends in the exception below.
    const bool free_ref = v && v->IsIndirect() && v->IsFree();
    Obj* value = v && !free_ref ? v->Resolve() : nullptr;
    if (!value || !value->IsNumber())
      throw Common::Exception("Obj::IsNumber(obj)", __LINE__, kSource, "InitStdSecurityHandler",
                              "Invalid Vornial Custom security handler.");
    const double seed = value->GetNumber();
    // V serves as the seed here, read again as a full 32-bit value, so numbers above 2147483647
    // survive the signed step.
    handler = std::make_unique<VornialCustomSecurityHandler>(
        static_cast<UInt32>(TruncateToInt32(seed)), password);
  } else {
    throw Common::Exception("filter == \"Standard\"", __LINE__, kSource, "InitStdSecurityHandler",
                            "Not a standard security handler. The custom filter needs to be "
                            "registered.");
  }
  return InitStdSecurityHandlerInternal(std::move(handler), encrypt);
}

bool SDFDocImpl::InitStdSecurityHandler(const char* password, Int32 length) {
  Obj* encrypt = nullptr;
  std::string filter;
  DocSecHdlrInfo info;
  if (!GetDocSecHdlrInfo(encrypt, filter, info)) return true;
  // Custom filters are refused here too, although the overload taking a UString accepts those with
  // the registered prefix.
  if (filter != "Standard")
    throw Common::Exception("filter == \"Standard\"", __LINE__, kSource, "InitStdSecurityHandler",
                            "Not a standard security handler. The custom filter needs to be "
                            "registered.");
  // A positive length is taken as given, so the password may contain zero bytes; otherwise it ends
  // at the first zero byte.
  const std::size_t n =
      length > 0 ? static_cast<std::size_t>(length) : (password ? std::strlen(password) : 0);
  std::string raw(password ? password : "", n);
  auto handler = std::make_unique<DefaultSecurityHandler>(info.m_revision, info.m_version,
                                                          info.m_key_length_bits, "Standard");
  // Must run before the next line, which moves the string's contents away.
  handler->SetBothPasswords(reinterpret_cast<const Byte*>(raw.data()), raw.size());
  handler->SetRawPassword(std::move(raw));
  return InitStdSecurityHandlerInternal(std::move(handler), encrypt);
}

// Common end of both password overloads. Exceptions from initialising become false, and Install
// runs only after authorisation, so the previous handlers survive a failure.
bool SDFDocImpl::InitStdSecurityHandlerInternal(std::unique_ptr<SecurityHandler> handler,
                                                Obj* encrypt) {
  try {
    SDFDoc* doc = GetSDFDoc();
    if (!doc || !handler) return false;
    handler->Initialize(*doc, encrypt, nullptr);
    if (!handler->GetPermission(SecurityHandler::e_doc_open)) return false;
  } catch (const Common::Exception&) {
    return false;
  }
  Install(*this, std::move(handler));
  return true;
}

// A saving handler decides alone through its change flag. A reading handler without a saving one
// means encryption is being dropped, so objects stored encrypted cannot stay as they are. With
// neither, the redaction marker decides.
bool SDFDocImpl::SecurityRequiresFullSave() {
  if (SecurityHandler* save = GetSavingSecurityHandler()) return save->HasChanges();
  if (GetSecurityHandler()) return true;
  return HasRedactionMarker();
}

// Brings the reading handler in line with what was just written: none if the output was
// unencrypted, otherwise a clone of the saving handler. Clearing the flags stops
// SecurityRequiresFullSave from asking for another full save until the handler changes again.
void SDFDocImpl::ResetSecurityAfterSave() {
  SecurityHandler* save = GetSavingSecurityHandler();
  if (!save) {
    SetSecurityHandler(nullptr);
    return;
  }
  std::unique_ptr<SecurityHandler> reader(save->Clone());
  reader->SetChanges(false);
  save->SetChanges(false);
  SetSecurityHandler(std::move(reader));
}

}  // namespace SDF
}  // namespace zel
