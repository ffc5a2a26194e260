/*
 * Carries one pending signature through a save, from placeholder to signed bytes.
 * SetPendingSignature names the dictionary and the handler, UpdateAcroFormForSigs adjusts the
 * form, WriteSignatureDictionaryWithReservedPadding writes the dictionary and notes where its two
 * placeholders lie, and SignWrittenFile fills them once the file is complete. The recorded offsets
 * and m_placeholders_written tie the last two steps together, so they must run in that order. Disk
 * files and memory buffers sit behind one access interface, so the signing step treats both alike.
 * Handlers are owned here in a table by id, while the dictionary and lock pointers are only
 * borrowed.
 */
#include "SDF/SignatureManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "SDF/Indirect.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

// Ten digits wide, so the array's text keeps room for real offsets, which are filled in later
// without moving the bytes that follow.
constexpr double kRangePlaceholder = 4294967295.0;
// Fed to the handler only to learn how long its signature is; the trial result itself is thrown
// away.
constexpr Byte kTrialData[] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};

class FileAccess : public SignedFileAccess {
 public:
  explicit FileAccess(const std::string& path) {
    // There is no O_CREAT, so a missing file is an error and not a new empty one. O_NOFOLLOW makes
    // the open fail when the last path component is a symbolic link.
    m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    ZEL_VERIFY(m_fd >= 0, "The saved file %s cannot be opened for signing", path.c_str());
  }
  ~FileAccess() override {
    if (m_fd >= 0) ::close(m_fd);
  }
  UInt64 Size() override {
    struct stat st {};
    ZEL_VERIFY(::fstat(m_fd, &st) == 0, "The saved file cannot be measured");
    return static_cast<UInt64>(st.st_size);
  }
  // May return fewer bytes than asked for, and 0 at the end of the file, so callers must go by the
  // result.
  std::size_t Read(UInt64 at, Byte* out, std::size_t n) override {
    const ssize_t got = ::pread(m_fd, out, n, static_cast<off_t>(at));
    ZEL_VERIFY(got >= 0, "The saved file cannot be read for signing");
    return static_cast<std::size_t>(got);
  }
  void Write(UInt64 at, const Byte* data, std::size_t n) override {
    // pwrite may take only part of the data: if it takes 60 of 100 bytes, the next turn writes the
    // other 40 at an offset 60 higher.
    while (n > 0) {
      const ssize_t put = ::pwrite(m_fd, data, n, static_cast<off_t>(at));
      ZEL_VERIFY(put > 0, "The signature cannot be written into the saved file");
      data += put;
      at += static_cast<UInt64>(put);
      n -= static_cast<std::size_t>(put);
    }
  }

 private:
  int m_fd = -1;
};

// Borrows the buffer, which must outlive this object. Its size is fixed, so unlike a file it
// cannot grow by a write.
class MemoryAccess : public SignedFileAccess {
 public:
  MemoryAccess(Byte* data, UInt64 size) : mp_data(data), m_size(size) {}
  UInt64 Size() override { return m_size; }
  std::size_t Read(UInt64 at, Byte* out, std::size_t n) override {
    if (at >= m_size) return 0;
    const std::size_t k = static_cast<std::size_t>(std::min<UInt64>(n, m_size - at));
    std::memcpy(out, mp_data + at, k);
    return k;
  }
  void Write(UInt64 at, const Byte* data, std::size_t n) override {
    // Subtracting instead of adding at + n keeps the test from overflowing. With 100 bytes, a
    // write of 20 at 90 fails because only 10 are left.
    ZEL_VERIFY(at <= m_size && n <= m_size - at, "A write past the end of the saved data");
    std::memcpy(mp_data + at, data, n);
  }

 private:
  Byte* mp_data;
  UInt64 m_size;
};

Obj* Resolved(Obj* o) { return o ? o->Resolve() : nullptr; }

std::string TextOf(Obj* s) {
  if (!s || !s->IsString()) return "";
  return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size());
}

// Every terminal field of the form with its fully qualified name.
void CollectFields(Obj* fields, const std::string& prefix, std::vector<std::pair<Obj*, std::string>>& out,
                   std::set<const Obj*>& seen, int depth) {
  // The depth limit bounds the recursion; fields nested deeper are left out without an error.
  if (!fields || !fields->IsArray() || depth > 64) return;
  for (UInt32 i = 0; i < fields->Size(); ++i) {
    Obj* f = Resolved(fields->GetAt(i));
    // The seen set ends cycles in the Kids tree and keeps a field that is listed twice from being
    // reported twice.
    if (!f || !f->IsDict() || !seen.insert(f).second) continue;
    const std::string part = TextOf(f->FindObj(Name("T")));
    // A part "name" under the prefix "form" gives "form.name"; a field without its own T goes by
    // its parent's name.
    const std::string name = part.empty() ? prefix : (prefix.empty() ? part : prefix + "." + part);
    Obj* kids = f->FindObj(Name("Kids"));
    // Kids that are only widgets (no T) belong to this field.
    bool has_field_kids = false;
    if (kids && kids->IsArray())
      for (UInt32 k = 0; k < kids->Size(); ++k)
        if (Obj* kid = Resolved(kids->GetAt(k)); kid && kid->IsDict() && kid->FindObj(Name("T"))) has_field_kids = true;
    if (has_field_kids)
      CollectFields(kids, name, out, seen, depth + 1);
    else
      out.emplace_back(f, name);
  }
}

Obj* AcroFormOf(SDFDocImpl& doc) {
  Obj* root = doc.GetRoot();
  Obj* form = root && root->IsDict() ? Resolved(root->FindObj(Name("AcroForm"))) : nullptr;
  return form && form->IsDict() ? form : nullptr;
}

}  // namespace

SignedFileAccess::~SignedFileAccess() = default;

std::unique_ptr<SignedFileAccess> OpenSignedFile(const std::string& path) { return std::make_unique<FileAccess>(path); }

std::unique_ptr<SignedFileAccess> SignedMemory(Byte* data, UInt64 size) {
  return std::make_unique<MemoryAccess>(data, size);
}

SignatureManager::HandlerId SignatureManager::AddSignatureHandler(std::unique_ptr<SignatureHandler> handler) {
  ZEL_VERIFY(handler != nullptr, "No signature handler given");
  // Ids start at 1, so 0 can stand for no handler in m_pending_id.
  const HandlerId id = m_next_id++;
  m_handlers[id] = std::move(handler);
  return id;
}

SignatureHandler* SignatureManager::GetSignatureHandler(HandlerId id) const {
  auto it = m_handlers.find(id);
  return it == m_handlers.end() ? nullptr : it->second.get();
}

std::unique_ptr<SignatureHandler> SignatureManager::RemoveSignatureHandler(HandlerId id, bool destroy) {
  auto it = m_handlers.find(id);
  if (it == m_handlers.end()) return nullptr;
  std::unique_ptr<SignatureHandler> handler = std::move(it->second);
  m_handlers.erase(it);
  if (destroy) handler.reset();
  return handler;
}

// Replaces any earlier pending signature, but only after both checks pass. Neither pointer is
// owned, so both objects must stay alive until signing ends, and the handler must stay in the
// table because each later step looks it up by id.
void SignatureManager::SetPendingSignature(HandlerId id, Indirect* sig_dict, Obj* lock) {
  ZEL_VERIFY(GetSignatureHandler(id) != nullptr, "No signature handler with ID %llu", static_cast<unsigned long long>(id));
  ZEL_VERIFY(sig_dict != nullptr && sig_dict->IsDict(), "The pending signature needs an indirect dictionary");
  m_pending = true;
  m_pending_id = id;
  mp_sig_dict = sig_dict;
  mp_lock = lock;
  m_placeholders_written = false;
}

bool SignatureManager::IsPendingDictionary(const Obj* obj) const noexcept {
  // Compares object numbers, not addresses, so another handle to the same indirect object matches
  // too. The generation is not compared.
  return m_pending && obj && mp_sig_dict && obj->GetObjNum() == mp_sig_dict->GetObjNum() && obj->IsIndirect();
}

void SignatureManager::ClearPendingSignature(const Obj* obj) noexcept {
  if (!IsPendingDictionary(obj)) return;
  m_pending = false;
  m_pending_id = 0;
  mp_sig_dict = nullptr;
  mp_lock = nullptr;
  m_byte_range_at = m_byte_range_length = 0;
  m_contents_at = m_contents_length = 0;
  m_placeholders_written = false;
}

// Drops the handlers as well, unlike ClearPendingSignature. m_next_id is kept, so an id from
// before the call cannot find a handler added later.
void SignatureManager::Clear() {
  m_handlers.clear();
  m_pending = false;
  m_pending_id = 0;
  mp_sig_dict = nullptr;
  mp_lock = nullptr;
  m_placeholders_written = false;
}

void SignatureManager::UpdateAcroFormForSigs(SDFDocImpl& doc) {
  if (!m_pending) return;
  Obj* acro_form = AcroFormOf(doc);
  ZEL_VERIFY(acro_form, "Bad state. No AcroForm dictionary, but signatures pending.");
  Obj* flags = acro_form->FindObj(Name("SigFlags"));
  // In the PDF standard the two bits of 3 say that signatures exist and that the file should only
  // be appended to. The entry is replaced only when it differs, so a form that is already right is
  // not touched.
  if (!flags || !flags->IsNumber() || flags->GetNumber() != 3) acro_form->PutNew<Number>("SigFlags", 3);
  Obj* lock = Resolved(mp_lock);
  if (!lock || !lock->IsDict()) return;
  Obj* action = lock->FindObj(Name("Action"));
  if (!action || !action->IsName()) return;
  const std::string act = action->GetName();
  std::set<std::string> names;
  if (Obj* fields = lock->FindObj(Name("Fields")); fields && fields->IsArray())
    for (UInt32 i = 0; i < fields->Size(); ++i) names.insert(TextOf(Resolved(fields->GetAt(i))));
  std::vector<std::pair<Obj*, std::string>> all;
  std::set<const Obj*> seen;
  CollectFields(acro_form->FindObj(Name("Fields")), "", all, seen, 0);
  for (auto& [field, name] : all) {
    // Names are compared whole, so the lock must list fully qualified ones. With Fields holding
    // only "a", Include locks a, Exclude locks all but a, and an unknown Action locks nothing.
    const bool lock_it = act == "All" || (act == "Include" && names.count(name)) || (act == "Exclude" && !names.count(name));
    if (!lock_it) continue;
    Obj* ff = field->FindObj(Name("Ff"));
    const UInt32 bits = ff && ff->IsNumber() ? static_cast<UInt32>(ff->GetNumber()) : 0;
    // Bit 1 is the read-only flag and the other bits are kept: 2 becomes 3, a missing Ff becomes
    // 1, and 3 is left alone.
    if (!(bits & 1)) field->PutNew<Number>("Ff", static_cast<double>(bits | 1));
  }
}

// Throws when no field has the pending dictionary as its value, which includes the case of nothing
// pending. Null means that the field was found but has no SV dictionary.
Obj* SignatureManager::GetSeedValueDict(SDFDocImpl& doc) {
  ZEL_VERIFY(doc.GetRoot() != nullptr, "%s: internal error: could not find document root.", "GetSeedValueDict");
  Obj* form = AcroFormOf(doc);
  std::vector<std::pair<Obj*, std::string>> all;
  std::set<const Obj*> seen;
  if (form) CollectFields(form->FindObj(Name("Fields")), "", all, seen, 0);
  Obj* curr_sig_field_ptr = nullptr;
  for (auto& [field, name] : all) {
    Obj* v = field->FindObj(Name("V"));
    if (v && mp_sig_dict && v->IsIndirect() && v->GetObjNum() == mp_sig_dict->GetObjNum()) {
      curr_sig_field_ptr = field;
      break;
    }
  }
  ZEL_VERIFY(curr_sig_field_ptr, "%s: internal error: could not find curr sig field.", "GetSeedValueDict");
  Obj* sv = Resolved(curr_sig_field_ptr->FindObj(Name("SV")));
  return sv && sv->IsDict() ? sv : nullptr;
}

bool SignatureManager::WriteSignatureDictionaryWithReservedPadding(SDFDocImpl& doc, Filters::FilterWriter& w,
                                                                    Indirect& obj, UInt64 at, WriteContext* ctx) {
  if (!IsPendingDictionary(&obj)) return false;
  SignatureHandler* handler = GetSignatureHandler(m_pending_id);
  if (!handler) return false;
  auto* std_sighandler_ptr = dynamic_cast<StdSignatureHandler*>(handler);
  ZEL_VERIFY(!std_sighandler_ptr || std_sighandler_ptr->CanSign(), "Signature handler not capable of signing.");
  // Set before the trial, because the seed value takes part in choosing the digest and so can
  // change the signature's size.
  if (std_sighandler_ptr) std_sighandler_ptr->SetSeedValue(GetSeedValueDict(doc));
  Obj* dict = obj.GetRefObj();
  // Exactly four placeholders, however often the dictionary was saved.
  auto* range = new Array(4);
  dict->Put("ByteRange", range);
  for (int i = 0; i < 4; ++i) range->PushBackNew<Number>(kRangePlaceholder);

  // The trial signature sizes the Contents string.
  ZEL_VERIFY(handler->Reset(), "Could not reset SignatureHandler with ID %zu", static_cast<std::size_t>(m_pending_id));
  handler->AppendData(kTrialData, sizeof kTrialData);
  const std::size_t trial = handler->CreateSignature().size();
  ZEL_VERIFY(handler->Reset(), "Could not reset SignatureHandler with ID %zu", static_cast<std::size_t>(m_pending_id));
  // The spare 64 bytes allow for a real signature longer than the trial. A trial of 2000 bytes
  // reserves 2064, which is 4128 hexadecimal digits, or 4130 characters with the angle brackets.
  const UInt64 reserved = trial + 64;

  const Int64 start = w.Tell();
  // The writer's position need not match the file offset, so only the distance moved is used: with
  // at 5000 and start 200, a position of 260 means 5060.
  auto here = [&] { return at + static_cast<UInt64>(w.Tell() - start); };
  w.WriteUInt(obj.GetObjNum());
  w.WriteUChar(' ');
  w.WriteUInt(obj.GetGenNum());
  w.WriteString(" obj\r<<");
  // The Contents string is written in the clear (it is not encrypted in an
  // encrypted file either); every other value as usual.
  for (const auto& [key, value] : static_cast<Dict*>(dict->Resolve())->Entries()) {
    key->Write(w, ctx);
    w.WriteUChar(' ');
    if (std::strcmp(key->GetName(), "Contents") == 0) {
      m_contents_at = here();
      w.WriteUChar('<');
      for (UInt64 i = 0; i < reserved; ++i) w.WriteString("00");
      w.WriteUChar('>');
      m_contents_length = here() - m_contents_at;
    } else if (std::strcmp(key->GetName(), "ByteRange") == 0) {
      m_byte_range_at = here();
      value->Write(w, ctx);
      m_byte_range_length = here() - m_byte_range_at;
    } else {
      value->Write(w, ctx);
    }
  }
  ZEL_VERIFY(m_contents_length != 0, "The pending signature dictionary has no Contents entry");
  w.WriteString(">>\rendobj\r");
  // Set last, so a write that throws halfway leaves SignWrittenFile refusing to use the offsets.
  m_placeholders_written = true;
  return true;
}

void SignatureManager::SignWrittenFile(SDFDocImpl& doc, SignedFileAccess& file) {
  if (!m_pending) return;
  ZEL_VERIFY(m_placeholders_written, "The pending signature dictionary was not written by the save");
  SignatureHandler* sigHandler = GetSignatureHandler(m_pending_id);
  ZEL_VERIFY(sigHandler != nullptr, "No signature handler with ID %zu", static_cast<std::size_t>(m_pending_id));
  ZEL_VERIFY(sigHandler->Reset(), "Could not reset SignatureHandler with ID %zu", static_cast<std::size_t>(m_pending_id));
  // The field's seed value picks the digest before the first byte is fed;
  // a required digest method or signature form that the handler cannot
  // make fails here, before anything is written into the file.
  if (auto* s = dynamic_cast<StdSignatureHandler*>(sigHandler)) {
    s->SetSeedValue(GetSeedValueDict(doc));
    s->GetSigningDigestAlgorithm();
    s->IsPAdESSigningMode();
  }
  // The ranges go into the file before digesting because the ByteRange text lies in the digested
  // part; changing it afterwards would break the signature. If a later step throws, the ranges
  // stay filled in and the signature stays pending.
  const SignedRanges r = WriteByteRange(file, m_byte_range_at, m_byte_range_length, m_contents_at, m_contents_length);
  // The two parts must be fed in file order. With Contents at 1000 and 4130 long in a file of 9000
  // bytes, the parts around it are 0 to 1000 and 5130 to 9000.
  DigestByteRange(file, *sigHandler, r.first_start, r.first_length);
  DigestByteRange(file, *sigHandler, r.second_start, r.second_length);
  const std::vector<Byte> signature = sigHandler->CreateSignature();
  ZEL_VERIFY(sigHandler->Reset(), "Could not reset SignatureHandler with ID %zu", static_cast<std::size_t>(m_pending_id));
  // Checked before anything of it is written.
  const std::string contents = ContentsText(signature, m_contents_length);
  file.Write(m_contents_at, reinterpret_cast<const Byte*>(contents.data()), contents.size());
  // The dictionary in memory still holds the placeholder ranges, which no longer match the file,
  // so it is unloaded.
  if (mp_sig_dict) mp_sig_dict->UnloadRefObj();
  // m_pending_id is not reset here, since the handler removal below still needs it.
  m_pending = false;
  mp_sig_dict = nullptr;
  mp_lock = nullptr;
  m_placeholders_written = false;
  // A stand-in handler serves one signature only.
  if (dynamic_cast<DummySignatureHandler*>(sigHandler)) RemoveSignatureHandler(m_pending_id, true);
}

SignatureManager& GetSignatureManager(SDFDocImpl& doc) {
  auto& m = doc.GetSaveState().signatures;
  if (!m) m = std::make_shared<SignatureManager>();
  return *m;
}

// Unlike GetSignatureManager this does not create a manager. The pointer is borrowed from the
// document's save state.
SignatureManager* GetPendingSignatures(SDFDocImpl& doc) {
  auto& m = doc.GetSaveState().signatures;
  return m && m->IsPending() ? m.get() : nullptr;
}

SignatureManager* GetPendingSignatures(SDFDoc& doc) { return GetPendingSignatures(doc.GetImpl()); }

}  // namespace SDF
}  // namespace zel
