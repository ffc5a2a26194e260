// Encrypted documents in memory for the security-handler tests: a trailer
// with /ID and an /Encrypt dictionary made from independently computed
// vectors (tests/data/security/make_vectors.py).
#pragma once

#include <string>
#include <vector>

#include "Common/RefCountedObject.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel::SDF::sectest {

using Bytes = std::vector<Byte>;

// Turns two digits at a time into a byte, so "10ff" gives 16 and 255. An odd last digit is
// dropped, an empty string gives no bytes, and std::stoi throws on a pair that does not start with
// a hex digit.
inline Bytes Hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<Byte>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// One row of the table, kept as plain text and numbers; the byte strings stay in hex until
// EncryptedDoc or a test converts them.
struct Vector {
  const char* name;
  Int32 r, v, bits;
  const char* user;   // hex
  const char* owner;  // hex
  Int32 p;
  bool encrypt_metadata;
  const char* cfm;  // "" for V 1 to 3
  const char* o;
  const char* u;
  const char* oe;
  const char* ue;
  const char* perms;
  const char* encrypted;  // "Hello..." of object 7, generation 0
};

inline const Vector kVectors[] = {
#include "data/security/vectors.inc"
};

inline const std::string kPlain = "Hello, encrypted world! (object 7)";
inline const Bytes kDocId = Hex("101112131415161718191a1b1c1d1e1f");

inline Obj* NewStr(const Bytes& b) { return new Str(b.data(), static_cast<UInt32>(b.size())); }

// The order of the members matters: `trailer` and `encrypt` are initialized from `doc`, so it must
// be declared first.
struct EncryptedDoc {
  RefCountedPtr<SDFDoc> doc{new SDFDoc()};
  Obj* trailer = doc->GetTrailer()->Resolve();
  Indirect* encrypt = doc->CreateIndirectDict();

  // An /Encrypt dictionary with the entries of `v`.
  explicit EncryptedDoc(const Vector& v) {
    Obj* ids = new Array();
    trailer->Put("ID", ids);
    ids->PushBack(NewStr(kDocId));
    ids->PushBack(NewStr(kDocId));
    trailer->Put("Encrypt", encrypt);
    Obj* d = encrypt;
    d->PutNew<Name>("Filter", "Standard");
    d->PutNew<Number>("R", v.r);
    d->PutNew<Number>("V", v.v);
    d->PutNew<Number>("Length", v.bits);
    d->PutNew<Number>("P", v.p);
    d->Put("O", NewStr(Hex(v.o)));
    d->Put("U", NewStr(Hex(v.u)));
    // Written only when false, since a missing entry means true in PDF.
    if (!v.encrypt_metadata) d->PutNew<Bool>("EncryptMetadata", false);
    // These entries depend on the revision, while the crypt filters below depend on V.
    if (v.r >= 5) {
      d->Put("OE", NewStr(Hex(v.oe)));
      d->Put("UE", NewStr(Hex(v.ue)));
      d->Put("Perms", NewStr(Hex(v.perms)));
    }
    if (v.v >= 4) {
      // SDF:: is needed because the member function Dict() hides the type of that name inside this
      // struct.
      Obj* cf = new SDF::Dict();
      d->Put("CF", cf);
      Obj* std_cf = new SDF::Dict();
      cf->Put("StdCF", std_cf);
      std_cf->PutNew<Name>("CFM", v.cfm);
      std_cf->PutNew<Name>("AuthEvent", "DocOpen");
      d->PutNew<Name>("StmF", "StdCF");
      d->PutNew<Name>("StrF", "StdCF");
    }
  }

  SDFDocImpl& Impl() { return doc->GetImpl(); }
  // Gives the dictionary itself, so a test can change entries before opening.
  Obj* Dict() { return encrypt->Resolve(); }
};

}  // namespace zel::SDF::sectest
