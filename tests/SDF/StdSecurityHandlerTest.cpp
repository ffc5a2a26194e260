/*
 * Checks the password-based security handler of PDF documents: key derivation, permissions, crypt
 * filter choice and its answers to malformed encryption dictionaries. Most tests take a ready
 * vector from kVectors, build an EncryptedDoc from it, alter one dictionary entry if needed, and
 * pass the dictionary to Initialize. Passwords are set before Initialize, Authorize then decides
 * whether they open the document, and strings are decrypted after that. Errors show up in two
 * ways, as an exception whose text is compared or as a refusal by Authorize. A final test covers
 * how DefaultSecurityHandler stores its passwords.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Common/UString.h"
#include "SDF/CryptHandler.h"
#include "SDF/DefaultSecurityHandler.h"
#include "SecurityTestUtil.h"
#include "support/Thrown.h"

namespace zel::SDF {
namespace {

using sectest::Bytes;
using sectest::EncryptedDoc;
using sectest::Hex;
using sectest::kVectors;
using testing_support::ThrownMessage;

// Offers the same password as user and as owner password, so the handler itself must find out
// which of the two it matches. The handler is initialised but not opened; callers ask Authorize
// themselves.
std::unique_ptr<StdSecurityHandler> MakeHandler(const sectest::Vector& v, const Bytes& password,
                                                EncryptedDoc& d) {
  auto h = std::make_unique<StdSecurityHandler>(DefaultSecurityHandler::RevisionForVersion(v.v),
                                                v.v, v.bits);
  h->SetUserPasswordBytes(password);
  h->SetOwnerPasswordBytes(password);
  h->Initialize(*d.doc, d.encrypt, nullptr);
  return h;
}

// Passwords and strings made by an independent implementation of the key
// algorithms: each opens with its user and its owner password, not with a
// wrong one, and the string encrypted by that implementation decrypts.
TEST(StdSecurityHandler, IndependentVectorsOpenAndDecrypt) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.name);
    struct Try {
      Bytes password;
      bool opens;
      bool owner;
    };
    // The user password also grants owner rights only where both passwords are the same. The hex
    // fields are C strings, so they are wrapped in std::string to compare text and not addresses.
    // A vector without an owner password tries its user password a second time.
    const Try tries[] = {{Hex(v.user), true, std::string(v.user) == std::string(v.owner)},
                         {Hex(v.owner).empty() ? Hex(v.user) : Hex(v.owner), true, true},
                         {Bytes{'w', 'r', 'o', 'n', 'g'}, false, false}};
    for (const Try& t : tries) {
      SCOPED_TRACE(std::string(t.password.begin(), t.password.end()));
      // Document and handler are new for each password, so an earlier success cannot help a later
      // try.
      EncryptedDoc d(v);
      auto h = MakeHandler(v, t.password, d);
      ASSERT_EQ(h->Authorize(SecurityHandler::e_doc_open), t.opens);
      // A refused password yields no key, so there is nothing to decrypt with.
      if (!t.opens) continue;
      // With no owner password in the vector, the table's owner column says nothing reliable, so
      // it is not checked.
      if (std::strlen(v.owner) > 0) {
        EXPECT_EQ(h->Authorize(SecurityHandler::e_owner_rights), t.owner);
      }
      Bytes s = Hex(v.encrypted);
      // 7 and 0 are the object and generation number. With RC4 and AESV2 they are part of the key
      // for the string, so they must be those the vector was encrypted with.
      h->DecryptString(s, 7, 0);
      EXPECT_EQ(std::string(s.begin(), s.end()), sectest::kPlain);
      // Our encryption decrypts back through the same handler.
      Bytes again(sectest::kPlain.begin(), sectest::kPlain.end());
      // The ciphertext is not compared with the vector's, since AES starts from an initialisation
      // vector that may differ each time; the round trip is what counts.
      h->EncryptString(again, 7, 0);
      h->DecryptString(again, 7, 0);
      EXPECT_EQ(std::string(again.begin(), again.end()), sectest::kPlain);
    }
  }
}

TEST(StdSecurityHandler, PermissionsComeFromP) {
  using P = SecurityHandler;
  struct Case {
    double p;
    Int32 bits;
    bool print, modify, extract, annotate, fill;
  };
  // /P is read as 32 bits, where 4 allows printing, 8 modifying, 16 extracting, 32 annotating and
  // 256 filling forms. In -44, which ends in binary 11010100, 4 and 16 are set and 8 and 32 are
  // clear; 256 is set through the sign extension. 4294963392 is 2^32 - 3904, so it must wrap to
  // -3904 and not be clamped.
  const Case cases[] = {
      {-3904, -3904, false, false, false, false, false},
      {4294963392.0, -3904, false, false, false, false, false},  // the same bits unsigned
      {-44, -44, true, false, true, false, true},
      {-4, -4, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EncryptedDoc d(kVectors[1]);
    // /P also enters the key in these revisions, so after this change the document is not opened;
    // permissions are queried directly.
    d.Dict()->PutNew<Number>("P", c.p);
    auto h = MakeHandler(kVectors[1], {}, d);
    EXPECT_EQ(h->GetPermissionBits(), c.bits);
    EXPECT_EQ(h->Authorize(P::e_print), c.print);
    EXPECT_EQ(h->Authorize(P::e_modify_contents), c.modify);
    EXPECT_EQ(h->Authorize(P::e_extract_content), c.extract);
    EXPECT_EQ(h->Authorize(P::e_annotate), c.annotate);
    EXPECT_EQ(h->Authorize(P::e_fill_forms), c.fill);
    // 0 and 11 are not permissions the handler knows, and an unknown value must be refused, not
    // granted.
    EXPECT_FALSE(h->Authorize(static_cast<P::Permission>(0)));
    EXPECT_FALSE(h->Authorize(static_cast<P::Permission>(11)));
  }
}

TEST(StdSecurityHandler, RefusesBadKeyLengthsAtConstruction) {
  struct Case {
    Int32 r, v, bits;
    const char* message;
  };
  // The text shows which check fired: for V=2, 32 bits and 136 bits are both out of range but end
  // in different messages. Negative and very large lengths must be stopped here too, before any
  // key buffer is used.
  const Case cases[] = {
      {2, 1, 128, "The encryption algorithm V=1 supports only 40 bits keys."},
      {3, 2, 32, "Invalid key length for V=2 encryption."},
      {3, 2, 136, "The key length must lie between 40 and 128 bits for revisions 2 to 4."},
      {4, 4, 4096, "The key length must lie between 40 and 128 bits for revisions 2 to 4."},
      {3, 3, -8, "Invalid key length"},
      {6, 5, 128, "The key length must be 256 bits for revisions 5 and 6."},
      {6, 5, 100000, "The key length must be 256 bits for revisions 5 and 6."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(ThrownMessage([&] { StdSecurityHandler h(c.r, c.v, c.bits); }), c.message);
  }
}

// Malformed dictionaries end in the library's exception or a refusal,
// never in a read past the handler's buffers.
TEST(StdSecurityHandler, MalformedDictionaries) {
  struct Case {
    int vector;
    const char* key;
    // A plain function pointer, so that each object is created when its case runs. The lambdas
    // cast to Obj* because a lambda returning Number* does not convert to this pointer type.
    Obj* (*value)();
    const char* message;  // null: Initialize passes, opening is refused
  };
  // Many lengths miss the required one by a single byte: 31 for 32, 47 for 48, 15 for 16. 1e300
  // fits no integer type, so it has to be refused before it is converted. Bad /O and /U lengths
  // end in a refusal, bad /OE, /UE and /Perms lengths in an exception.
  const Case cases[] = {
      {1, "R", [] { return static_cast<Obj*>(new Number(7)); }, "Invalid revision number"},
      {1, "R", [] { return static_cast<Obj*>(new Number(1)); }, "Invalid revision number"},
      {1, "R", [] { return static_cast<Obj*>(new Number(1e300)); }, "Invalid revision number"},
      {1, "O", [] { return sectest::NewStr(Bytes(31, 1)); }, nullptr},
      {1, "U", [] { return sectest::NewStr(Bytes(5, 1)); }, nullptr},
      {1, "U", [] { return sectest::NewStr(Bytes()); }, nullptr},
      {5, "U", [] { return sectest::NewStr(Bytes(47, 1)); }, nullptr},
      {5, "O", [] { return sectest::NewStr(Bytes(32, 1)); }, nullptr},
      {5, "OE", [] { return sectest::NewStr(Bytes(31, 1)); }, "Invalid OE size"},
      {5, "UE", [] { return sectest::NewStr(Bytes(48, 1)); }, "Invalid UE size"},
      {5, "Perms", [] { return sectest::NewStr(Bytes(15, 1)); }, "Invalid Perms size"},
      {5, "Length", [] { return static_cast<Obj*>(new Number(128)); },
       "The key length must be 256 bits for revisions 5 and 6."},
      {3, "Length", [] { return static_cast<Obj*>(new Number(1 << 20)); },
       "Invalid crypt filter key length"},
      {3, "Length", [] { return static_cast<Obj*>(new Number(-64)); },
       "Invalid crypt filter key length"},
  };
  for (const Case& c : cases) {
    const auto& v = kVectors[c.vector];
    SCOPED_TRACE(std::string(v.name) + " /" + c.key);
    EncryptedDoc d(v);
    d.Dict()->Put(c.key, c.value());
    // Built from the vector's own version and key length, so the constructor accepts it and a
    // failure must come from the altered dictionary.
    auto h = std::make_unique<StdSecurityHandler>(DefaultSecurityHandler::RevisionForVersion(v.v),
                                                  v.v, v.bits);
    // The right user password is given, so a refusal below is due to the dictionary and not to the
    // password.
    h->SetUserPasswordBytes(Hex(v.user));
    h->SetOwnerPasswordBytes(Hex(v.user));
    const std::string msg = ThrownMessage([&] { h->Initialize(*d.doc, d.encrypt, nullptr); });
    if (c.message) {
      EXPECT_EQ(msg, c.message);
    } else {
      EXPECT_EQ(msg, "(no exception)");
      EXPECT_FALSE(h->Authorize(SecurityHandler::e_doc_open));
    }
  }
}

// Revisions 3 and 4 compare only the first 16 bytes of U: a /U cut to
// them opens with the user and with the owner password; revision 2 compares
// all 32.
TEST(StdSecurityHandler, ShortUOpensWhereOnlySixteenBytesCount) {
  struct Case {
    int vector;
    std::size_t u_bytes;
    bool opens;
  };
  // The last two cases sit just under each limit: 15 bytes where 16 are compared, and 31 where all
  // 32 are.
  const Case cases[] = {{1, 16, true}, {2, 20, true}, {3, 16, true}, {4, 16, true},
                        {1, 15, false}, {0, 31, false}};
  for (const Case& c : cases) {
    const auto& v = kVectors[c.vector];
    SCOPED_TRACE(std::string(v.name) + " " + std::to_string(c.u_bytes));
    // The owner password matters here too: in these revisions it only recovers the user password
    // from /O, which is then checked against the shortened /U.
    for (const Bytes& password : {Hex(v.user), Hex(v.owner).empty() ? Hex(v.user) : Hex(v.owner)}) {
      EncryptedDoc d(v);
      Bytes u = Hex(v.u);
      u.resize(c.u_bytes);
      d.Dict()->Put("U", sectest::NewStr(u));
      auto h = MakeHandler(v, password, d);
      ASSERT_EQ(h->Authorize(SecurityHandler::e_doc_open), c.opens);
      if (!c.opens) continue;
      Bytes s = Hex(v.encrypted);
      h->DecryptString(s, 7, 0);
      EXPECT_EQ(std::string(s.begin(), s.end()), sectest::kPlain);
    }
  }
}

TEST(StdSecurityHandler, MissingRequiredEntriesThrowFromTheDictionary) {
  // /OE, /UE and /Perms are in the list because revision 6 is used, where the file key is stored
  // in the dictionary and not derived from /O and /P.
  for (const char* key : {"R", "O", "U", "P", "OE", "UE", "Perms"}) {
    SCOPED_TRACE(key);
    EncryptedDoc d(kVectors[5]);
    d.Dict()->Erase(key);
    StdSecurityHandler h(6, 5, 256);
    EXPECT_EQ(ThrownMessage([&] { h.Initialize(*d.doc, d.encrypt, nullptr); }),
              std::string("The dictionary does not contain required key: ") + key);
  }
}

TEST(StdSecurityHandler, ProcessPassword) {
  std::vector<Byte> out;
  // The literal is split because a hex escape takes as many hex digits as follow; joined, the 1
  // would become part of \xAC.
  const UString euro(std::string("\xE2\x82\xAC" "1"), kEncodingUTF8);   // the euro sign has a PDFDocEncoding code
  const UString greek(std::string("\xCE\xB1"), kEncodingUTF8);  // alpha has none
  // The first argument is the revision. Up to 4 the password is converted to PDFDocEncoding, where
  // the euro sign is the single byte A0; revision 6 keeps UTF-8, so alpha stays the two bytes CE
  // B1.
  EXPECT_TRUE(StdSecurityHandler::ProcessPassword(4, euro, out));
  EXPECT_EQ(out, (Bytes{0xA0, '1'}));
  EXPECT_FALSE(StdSecurityHandler::ProcessPassword(4, greek, out));
  EXPECT_TRUE(StdSecurityHandler::ProcessPassword(6, greek, out));
  EXPECT_EQ(out, (Bytes{0xCE, 0xB1}));
  // For the unknown revision 7 a password with text is refused, while an empty one passes, having
  // nothing to convert.
  EXPECT_FALSE(StdSecurityHandler::ProcessPassword(7, greek, out));
  EXPECT_TRUE(StdSecurityHandler::ProcessPassword(7, UString(), out));
  EXPECT_TRUE(out.empty());
  // The old revisions use at most 32 bytes, so 40 characters are cut to 32 and still accepted.
  const UString longer(std::string(40, 'x'), kEncodingUTF8);
  EXPECT_TRUE(StdSecurityHandler::ProcessPassword(3, longer, out));
  EXPECT_EQ(out.size(), 32u);

  StdSecurityHandler h(3, 2, 128);
  // InitPassword turns the refusal that ProcessPassword reports as false into an exception.
  EXPECT_EQ(ThrownMessage([&] { h.InitPassword(greek); }),
            "Passwords for SecurityHandler v4 or earlier must be compatible with PDFDoc encoding");
}

TEST(StdSecurityHandler, R6PasswordIsCutAt127Bytes) {
  const Bytes start(32, 7);
  Bytes long_pw(200, 'p');
  Bytes cut(long_pw.begin(), long_pw.begin() + 127);
  Byte a[32], b[32];
  // Both calls share the same start bytes, so the hashes can differ only through the password: 200
  // bytes against the first 127 of them.
  StdSecurityHandler::HashR6(long_pw, start.data(), nullptr, a);
  StdSecurityHandler::HashR6(cut, start.data(), nullptr, b);
  EXPECT_EQ(std::memcmp(a, b, 32), 0);
}

TEST(StdSecurityHandler, R6OwnerAndUserYieldTheSameKey) {
  const auto& v = kVectors[5];
  const Bytes expected_key = Hex("404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f");
  // In revision 6 the file key is stored twice, wrapped once for the user password in /UE and once
  // for the owner password in /OE. Both ways must give the same key, or data written after opening
  // one way could not be read after opening the other.
  for (const char* pw : {v.user, v.owner}) {
    EncryptedDoc d(v);
    auto h = MakeHandler(v, Hex(pw), d);
    ASSERT_TRUE(h->Authorize(SecurityHandler::e_doc_open));
    // GetKey is reached through the concrete handler type, so the cast also checks that streams
    // use AESV3.
    auto* aes = dynamic_cast<AESV3CryptHandler*>(h->GetStreamCryptHandler());
    ASSERT_NE(aes, nullptr);
    EXPECT_EQ(Bytes(aes->GetKey(), aes->GetKey() + 32), expected_key);
    EXPECT_TRUE(h->UsesAESStreams());
  }
}

TEST(StdSecurityHandler, CryptFilterChoices) {
  struct Case {
    const char* cfm;  // null: no /CFM
    Int32 r;
    const char* expected;
  };
  // Revision 6 gets AESV3 even where the filter says V2. Under revision 4 the name in /CFM
  // decides, and a missing or unknown name gives the handler that leaves data alone.
  const Case cases[] = {
      {"V2", 4, "V2"},     {"AESV2", 4, "AESV2"}, {"V2", 6, "AESV3"},
      {nullptr, 4, "None"}, {"Bogus", 4, "None"},  {"AESV3", 4, "AESV3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cfm ? c.cfm : "(none)");
    EncryptedDoc d(kVectors[c.r == 4 ? 3 : 5]);
    Obj* std_cf = d.Dict()->FindObj("CF")->FindObj("StdCF");
    if (c.cfm)
      std_cf->PutNew<Name>("CFM", c.cfm);
    else
      std_cf->Erase("CFM");
    // AESV3 needs a 256-bit key, so the dictionary must state that length, although the handler
    // below is built with 128 bits.
    if (c.r == 4 && std::string(c.expected) == "AESV3") d.Dict()->PutNew<Number>("Length", 256);
    StdSecurityHandler h(c.r, c.r == 4 ? 4 : 5, c.r == 4 ? 128 : 256);
    // No password is set: the filters are chosen in Initialize, before anything is opened.
    h.Initialize(*d.doc, d.encrypt, nullptr);
    SecurityHandler* s = h.GetStreamCryptHandler();
    const std::string kind = dynamic_cast<V2CryptHandler*>(s)      ? "V2"
                             : dynamic_cast<AESV2CryptHandler*>(s) ? "AESV2"
                             : dynamic_cast<AESV3CryptHandler*>(s) ? "AESV3"
                             : dynamic_cast<NoneCryptHandler*>(s)  ? "None"
                                                                   : "?";
    EXPECT_EQ(kind, c.expected);
  }
}

TEST(StdSecurityHandler, IdentityAndMissingFilters) {
  // /StmF /Identity: streams pass, strings still use StdCF.
  EncryptedDoc d(kVectors[3]);
  d.Dict()->PutNew<Name>("StmF", "Identity");
  // Identity is a reserved name in PDF, so an entry under it in /CF must not get a crypt handler
  // of its own.
  d.Dict()->FindObj("CF")->PutNew<Dict>("Identity");
  StdSecurityHandler h(4, 4, 128);
  h.SetUserPasswordBytes(Hex(kVectors[3].user));
  h.Initialize(*d.doc, d.encrypt, nullptr);
  EXPECT_EQ(h.GetCryptFilterMap().size(), 1u);  // no handler for "Identity"
  EXPECT_NE(dynamic_cast<NoneCryptHandler*>(h.GetStreamCryptHandler()), nullptr);
  EXPECT_NE(dynamic_cast<AESV2CryptHandler*>(h.GetStringCryptHandler()), nullptr);

  // V 4 without /CF: opening is granted and data passes unchanged.
  EncryptedDoc bare(kVectors[3]);
  bare.Dict()->Erase("CF");
  StdSecurityHandler h2(4, 4, 128);
  h2.Initialize(*bare.doc, bare.encrypt, nullptr);
  // No password was set on h2, so this passes because there is no filter to protect the data.
  EXPECT_TRUE(h2.Authorize(SecurityHandler::e_doc_open));
  Bytes s{'a', 'b', 'c'};
  h2.DecryptString(s, 1, 0);
  EXPECT_EQ(s, (Bytes{'a', 'b', 'c'}));
}

TEST(StdSecurityHandler, CloneIsIndependentOfTheOriginal) {
  const auto& v = kVectors[3];
  EncryptedDoc d(v);
  auto h = MakeHandler(v, Hex(v.user), d);
  ASSERT_TRUE(h->Authorize(SecurityHandler::e_doc_open));
  // Clone returns a plain pointer that the caller owns.
  std::unique_ptr<SecurityHandler> copy(h->Clone());
  EXPECT_TRUE(copy->HasChanges());
  h.reset();  // the copy's crypt handlers must not refer to the original
  // No password is set on the copy after cloning; what it needs to authorise and decrypt must have
  // been carried over by Clone.
  auto* std_copy = dynamic_cast<StdSecurityHandler*>(copy.get());
  ASSERT_NE(std_copy, nullptr);
  EXPECT_TRUE(std_copy->GetStringCryptHandler()->Authorize(SecurityHandler::e_doc_open));
  Bytes s = Hex(v.encrypted);
  copy->DecryptString(s, 7, 0);
  EXPECT_EQ(std::string(s.begin(), s.end()), sectest::kPlain);
}

}  // namespace
}  // namespace zel::SDF

namespace zel {
namespace SDF {
namespace {

TEST(DefaultSecurityHandlerPasswords, SetBothPasswords) {
  DefaultSecurityHandler h(3, 2, 128, "Standard");
  // The zero byte in the middle shows that passwords are counted bytes and not C strings: all 4
  // bytes must be stored, not just the first two.
  const Byte secret[] = {'p', 'w', 0, 'x'};
  h.SetBothPasswords(secret, sizeof secret);
  const std::vector<Byte> expected(secret, secret + sizeof secret);
  EXPECT_EQ(h.GetUserPasswordBytes(), expected);
  EXPECT_EQ(h.GetOwnerPasswordBytes(), expected);
  // A null pointer changes nothing; a length of 0 empties both.
  h.SetBothPasswords(nullptr, 5);
  EXPECT_EQ(h.GetUserPasswordBytes(), expected);
  // Here the pointer is valid and the length is 0, which sets an empty password, unlike the null
  // pointer above. It also leaves both passwords empty, so the bytes checked at the end can come
  // only from the stored text.
  h.SetBothPasswords(secret, 0);
  EXPECT_TRUE(h.GetUserPasswordBytes().empty());
  EXPECT_TRUE(h.GetOwnerPasswordBytes().empty());
  // Asked for authorisation data without callbacks, the handler offers its
  // stored text as both passwords.
  h.SetRawPassword("open");
  EXPECT_TRUE(h.RequestAuthorizationData(SecurityHandler::e_owner_rights));
  EXPECT_EQ(h.GetUserPasswordBytes(), (std::vector<Byte>{'o', 'p', 'e', 'n'}));
  EXPECT_EQ(h.GetOwnerPasswordBytes(), (std::vector<Byte>{'o', 'p', 'e', 'n'}));
}

}  // namespace
}  // namespace SDF
}  // namespace zel
