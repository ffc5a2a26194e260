/*
 * Follows document security from its parts to whole documents: the authorization retry loop, the
 * registry that maps a filter name to a factory, the string and stream ciphers, then opening and
 * saving. An opened document gets its handler by taking the filter name from the encryption
 * dictionary, looking it up in SecurityManager and authorizing with a password; decryption then
 * needs the object and generation number used for encryption. The document keeps separate handlers
 * for reading and for saving, which ResetSecurityAfterSave brings together again. SecurityManager
 * is one instance shared by the tests, so a registration made in one test is still there in the
 * next.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/CryptHandler.h"
#include "SDF/CustomSecurityHandler.h"
#include "SDF/DefaultSecurityHandler.h"
#include "SDF/SecurityManager.h"
#include "SecurityTestUtil.h"
#include "support/Thrown.h"

namespace zel::SDF {
namespace {

using sectest::Bytes;
using sectest::EncryptedDoc;
using sectest::Hex;
using sectest::kVectors;
using testing_support::ThrownMessage;

// Reads until Read returns 0. A round may deliver fewer than 512 bytes, so only the n bytes it
// reported are appended.
Bytes ReadAll(Filters::Filter& f) {
  Filters::FilterReader r(&f);
  Bytes out;
  Byte buf[512];
  while (std::size_t n = r.Read(buf, sizeof buf)) out.insert(out.end(), buf, buf + n);
  return out;
}

// ---- GetPermission and the registry ----

class CountingHandler : public StdSecurityHandler {
 public:
  // Refuses each authorization and counts the attempts; `more` decides whether GetPermission is
  // told that there is something new to try.
  CountingHandler(bool more) : StdSecurityHandler(3, 2, 128), m_more(more) {}
  bool Authorize(Permission) override { ++authorize; return false; }
  bool RequestAuthorizationData(Permission) override { return m_more; }
  void OnAuthorizationFailed() override { ++failed; }
  int authorize = 0, failed = 0;
  bool m_more;
};

TEST(SecurityHandler, GetPermissionRetriesThreeTimes) {
  CountingHandler always(true), never(false);
  EXPECT_FALSE(always.GetPermission(SecurityHandler::e_doc_open));
  // One first attempt plus three retries make 4, but only 3 failures are reported. When no new
  // data is offered, the first refusal ends the loop with no report at all.
  EXPECT_EQ(always.authorize, 4);
  EXPECT_EQ(always.failed, 3);
  EXPECT_FALSE(never.GetPermission(SecurityHandler::e_doc_open));
  EXPECT_EQ(never.authorize, 1);
  EXPECT_EQ(never.failed, 0);
}

TEST(SecurityManager, DefaultFactoryChoosesTheRevisionFromV) {
  // Each pair is V and the expected revision: 1 gives 2, 4 gives 4, 5 and 9 give 6, and the rest,
  // including 0 and -1, give 3.
  const std::pair<Int32, Int32> cases[] = {{1, 2}, {-1, 3}, {0, 3}, {2, 3}, {3, 3},
                                           {4, 4}, {5, 6}, {9, 6}};
  for (auto [v, r] : cases) {
    SCOPED_TRACE(v);
    const Int32 bits = v == 1 ? 40 : v >= 5 ? 256 : 128;
    DocSecHdlrInfo info{3, v, bits};
    auto h = SecurityManager::Instance().GetSecurityHandler("Standard", info, nullptr, true);
    auto* std_h = dynamic_cast<StdSecurityHandler*>(h.get());
    ASSERT_NE(std_h, nullptr);
    EXPECT_EQ(std_h->GetRevision(), r);
  }
}

// Builds an ordinary StdSecurityHandler, so when the standard-only look-up refuses it, the class
// of the handler cannot be the reason.
SecurityHandler* OtherFactory(const char*, Int32, Int32, void*) {
  return new StdSecurityHandler(3, 2, 128);
}

TEST(SecurityManager, LookupRules) {
  auto& m = SecurityManager::Instance();
  const DocSecHdlrInfo info;
  // Names must match exactly: a different case, a trailing space or an empty name is unknown and
  // throws.
  for (const char* name : {"standard", "", "Standard "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ThrownMessage([&] { m.GetSecurityHandler(name, info, nullptr, false); }),
              "Requested security handler was not found.");
  }
  m.RegisterSecurityHandler("MyFilter", "Mine", &OtherFactory);
  EXPECT_NE(m.GetSecurityHandler("MyFilter", info, nullptr, false), nullptr);
  // A registered name that fails the standard-only condition gives null instead of throwing, so
  // callers have to handle both outcomes.
  EXPECT_EQ(m.GetSecurityHandler("MyFilter", info, nullptr, true), nullptr);

  // Replacing "Standard" hides it from the standard-only look-up.
  m.RegisterSecurityHandler("Standard", "Other", &OtherFactory);
  EXPECT_EQ(m.GetSecurityHandler("Standard", info, nullptr, true), nullptr);
  // Puts the default factory back. The registry outlives this test, and the document tests below
  // open files whose filter is "Standard".
  m.RegisterSecurityHandler("Standard", "Standard Security", &DefaultSecurityHandler::Create);
  EXPECT_NE(m.GetSecurityHandler("Standard", info, nullptr, true), nullptr);
}

// ---- crypt handlers ----

TEST(CryptHandler, ObjectKeys) {
  const Bytes key = Hex("0102030405060708090a0b0c0d0e0f10");
  Byte a[16], b[16];
  // The object key is five bytes longer than the file key but at most 16: 5 gives 10, while 16
  // would give 21 and is cut to 16.
  EXPECT_EQ(ComputeObjectKey(key.data(), 5, 1, 0, false, a), 10u);
  EXPECT_EQ(ComputeObjectKey(key.data(), 16, 1, 0, false, a), 16u);
  EXPECT_EQ(ComputeObjectKey(key.data(), 16, 1, 0, true, a), 16u);
  // Only the low 24 bits of the number and 16 of the generation count.
  ComputeObjectKey(key.data(), 16, 0x12345678, 9, false, a);
  // 0x12345678 loses its top byte and becomes 0x345678, so both calls derive the same key.
  ComputeObjectKey(key.data(), 16, 0x00345678, 9, false, b);
  EXPECT_EQ(std::memcmp(a, b, 16), 0);
  // Absurd key lengths never read past the 16 bytes the algorithm uses.
  EXPECT_EQ(ComputeObjectKey(key.data(), 1 << 30, 1, 0, false, a), 16u);
  // A negative length counts as 0, which leaves 0 + 5 = 5.
  EXPECT_EQ(ComputeObjectKey(key.data(), -5, 1, 0, false, a), 5u);
}

TEST(CryptHandler, AESStringEdges) {
  const Bytes key(16, 0x42);
  // The empty string: vector plus one block of sixteen 0x10 bytes.
  Bytes s;
  AESEncryptStringBytes(s, key.data(), 16);
  EXPECT_EQ(s.size(), 32u);
  AESDecryptStringBytes(s, key.data(), 16);
  EXPECT_TRUE(s.empty());

  // Input that cannot be a vector plus at least one whole block is left as it was: 31 and 33 are
  // no multiples of 16, 16 is a vector alone, and 0 is nothing.
  for (std::size_t n : {31u, 33u, 16u, 0u}) {
    SCOPED_TRACE(n);
    Bytes odd(n, 0x55);
    AESDecryptStringBytes(odd, key.data(), 16);
    EXPECT_EQ(odd, Bytes(n, 0x55));
  }

  // A last byte of 0 or 17 removes no padding but drops the vector.
  for (Byte last : {Byte(0), Byte(17)}) {
    SCOPED_TRACE(int(last));
    Bytes plain(16, 'x');
    // With the pad block cut off below, this byte ends the data and is read as the padding length.
    // Valid lengths are 1 to 16, so 0 and 17 fall just outside on either side.
    plain[15] = last;
    Bytes enc = plain;
    AESEncryptStringBytes(enc, key.data(), 16);  // 48 bytes: vector, block, pad block
    enc.resize(32);                              // drop the pad block
    AESDecryptStringBytes(enc, key.data(), 16);
    EXPECT_EQ(enc, plain);
  }
  for (std::size_t n : {1u, 15u, 16u, 17u, 100u}) {
    SCOPED_TRACE(n);
    Bytes t(n, 'q');
    AESEncryptStringBytes(t, key.data(), 16);
    // Vector, text and padding, which is never zero bytes long: for n = 16 that is 16 + 16 + 16 =
    // 48, and for n = 17 it is 16 + 17 + 15 = 48 as well.
    EXPECT_EQ(t.size(), 16 + n + (16 - n % 16));
    AESDecryptStringBytes(t, key.data(), 16);
    EXPECT_EQ(t, Bytes(n, 'q'));
  }
}

// ---- custom handler ----

TEST(CustomSecurityHandler, FilterNames) {
  // The number is written in decimal as unsigned, so the largest 32-bit value does not turn
  // negative.
  EXPECT_EQ(CustomFilterName(0), "ZEL_Custom0");
  EXPECT_EQ(CustomFilterName(4294967295u), "ZEL_Custom4294967295");
}

TEST(CustomSecurityHandler, ChainRoundTripsAndDependsOnTheObject) {
  Bytes key(32);
  for (std::size_t i = 0; i < 32; ++i) key[i] = static_cast<Byte>(i * 7);
  VornialCustomCryptHandler h(key.data(), 12345);
  const std::string text(3000, 'z');
  Bytes a(text.begin(), text.end()), b = a;
  h.EncryptString(a, 5, 0);
  h.EncryptString(b, 6, 0);
  // The first 16 bytes are left out, so a difference there alone would not satisfy the check.
  EXPECT_NE(Bytes(a.begin() + 16, a.end()), Bytes(b.begin() + 16, b.end()));
  // EncryptString and DecryptString work in place, and decryption has to name the same object and
  // generation, here 5 and 0.
  h.DecryptString(a, 5, 0);
  EXPECT_EQ(std::string(a.begin(), a.end()), text);

  // Streams: the decrypt chain undoes the encrypt chain.
  const Bytes plain(5000, 'p');
  auto enc = h.CreateEncryptFilter(
      std::make_unique<Filters::ExtBufInputFilter>(plain.data(), plain.size()), 9, 0);
  // The whole cipher text is collected before it becomes the input of the decrypt chain, which
  // needs its final block to end properly.
  const Bytes cipher = ReadAll(*enc);
  auto dec = h.CreateDecryptFilter(
      std::make_unique<Filters::ExtBufInputFilter>(cipher.data(), cipher.size()), 9, 0);
  EXPECT_EQ(ReadAll(*dec), plain);
}

TEST(CustomSecurityHandler, EmptyPasswordAsksOnce) {
  VornialCustomSecurityHandler h(7, UString());
  // With an empty password there is nothing further to offer, so the first request is already
  // answered with false.
  EXPECT_FALSE(h.RequestAuthorizationData(SecurityHandler::e_doc_open));
  EXPECT_TRUE(h.IsCustomHandler());
  EXPECT_STREQ(h.FilterName(), "ZEL_Custom7");
}

// ---- documents ----

TEST(DocSecurity, UnencryptedDocumentNeedsNothing) {
  RefCountedPtr<SDFDoc> doc{new SDFDoc()};
  SDFDocImpl& impl = doc->GetImpl();
  // True means that nothing blocks access, not that a handler exists: without an encryption
  // dictionary the handler stays null, so callers must test for that.
  EXPECT_TRUE(impl.InitSecurityHandler(nullptr, true));
  EXPECT_TRUE(impl.InitStdSecurityHandler(UString("x", 1, kEncodingUTF8)));
  EXPECT_TRUE(impl.InitStdSecurityHandler("x", 0));
  EXPECT_EQ(impl.GetSecurityHandler(), nullptr);
  EXPECT_FALSE(impl.SecurityRequiresFullSave());
  // This trailer entry forces a full save by itself, even in a document that has no security.
  doc->GetTrailer()->Resolve()->PutNew<Bool>("ZEL_REDACTED", true);
  EXPECT_TRUE(impl.SecurityRequiresFullSave());
}

TEST(DocSecurity, EmptyUserPasswordOpensWithoutAsking) {
  EncryptedDoc open(kVectors[1]);  // empty user password
  ASSERT_TRUE(open.Impl().InitSecurityHandler(nullptr, true));
  ASSERT_NE(open.Impl().GetSecurityHandler(), nullptr);
  // Reading and saving use two different objects, so changing the settings for the next save does
  // not disturb decryption of what is already loaded.
  EXPECT_NE(open.Impl().GetSecurityHandler(), open.Impl().GetSavingSecurityHandler());
  EXPECT_FALSE(open.Impl().SecurityRequiresFullSave());

  EncryptedDoc locked(kVectors[0]);  // user password "user"
  // A missing password is reported by false, not by an exception, and no handler is kept.
  EXPECT_FALSE(locked.Impl().InitSecurityHandler(nullptr, true));
  EXPECT_EQ(locked.Impl().GetSecurityHandler(), nullptr);
}

TEST(DocSecurity, PasswordsOpenEveryVector) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.name);
    const Bytes user = Hex(v.user);
    EncryptedDoc d(v);
    // The failed attempt must leave no handler behind, because the correct password is tried next
    // on the same document.
    EXPECT_FALSE(d.Impl().InitStdSecurityHandler("definitely wrong", 0));
    EXPECT_EQ(d.Impl().GetSecurityHandler(), nullptr);
    const std::string pw(user.begin(), user.end());
    // For an empty password the result does not count here, and the loop moves on; the test above
    // covers that case.
    EXPECT_TRUE(d.Impl().InitStdSecurityHandler(pw.c_str(), static_cast<Int32>(pw.size())) ||
                pw.empty());
    if (pw.empty()) continue;
    ASSERT_NE(d.Impl().GetSecurityHandler(), nullptr);
    Bytes s = Hex(v.encrypted);
    // The vectors were encrypted as object 7, generation 0, and other numbers could derive a
    // different key.
    d.Impl().GetSecurityHandler()->DecryptString(s, 7, 0);
    EXPECT_EQ(std::string(s.begin(), s.end()), sectest::kPlain);

    // The Unicode overload reads UTF-8 for revisions 5 and 6.
    EncryptedDoc u(v);
    // The call runs for each vector, but below revision 5 its result is not checked.
    EXPECT_TRUE(u.Impl().InitStdSecurityHandler(UString(pw, kEncodingUTF8)) || v.r < 5);
  }
}

TEST(DocSecurity, BytesOverloadStopsAtTheFirstZero) {
  EncryptedDoc d(kVectors[0]);
  const char pw[] = {'u', 's', 'e', 'r', 0, 'x', 0};
  // Length 0 means reading up to the first zero byte, so four bytes count. Length 6 takes the zero
  // and the x as part of the password, which then does not match.
  EXPECT_TRUE(d.Impl().InitStdSecurityHandler(pw, 0));
  EncryptedDoc e(kVectors[0]);
  EXPECT_FALSE(e.Impl().InitStdSecurityHandler(pw, 6));
}

TEST(DocSecurity, UnknownFilters) {
  EncryptedDoc d(kVectors[0]);
  // The same unknown name gives two messages: InitSecurityHandler passes on the registry's text,
  // while both password overloads report that the handler is not a standard one.
  d.Dict()->PutNew<Name>("Filter", "Nobody");
  EXPECT_EQ(ThrownMessage([&] { d.Impl().InitSecurityHandler(nullptr, true); }),
            "Requested security handler was not found.");
  EXPECT_EQ(ThrownMessage([&] { d.Impl().InitStdSecurityHandler(UString("user", 4, kEncodingUTF8)); }),
            "Not a standard security handler. The custom filter needs to be registered.");
  EXPECT_EQ(ThrownMessage([&] { d.Impl().InitStdSecurityHandler("user", 4); }),
            "Not a standard security handler. The custom filter needs to be registered.");

  // A name the application registered is refused by the standard-only look-up.
  SecurityManager::Instance().RegisterSecurityHandler("AppFilter", "App", &OtherFactory);
  d.Dict()->PutNew<Name>("Filter", "AppFilter");
  EXPECT_FALSE(d.Impl().InitSecurityHandler(nullptr, true));
}

// Saving with new security and opening the result with a fresh handler,
// for every revision the writer supports.
TEST(DocSecurity, BuiltDictionariesOpenAgain) {
  struct Case {
    Int32 r, v, bits;
  };
  const Case cases[] = {{2, 1, 40}, {3, 2, 128}, {4, 4, 128}, {6, 5, 256}};
  for (const Case& c : cases) {
    for (bool meta : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "R" << c.r << " metadata " << meta);
      RefCountedPtr<SDFDoc> doc{new SDFDoc()};
      StdSecurityHandler writer(c.r, c.v, c.bits);
      writer.SetUserPasswordBytes({'u', 's', 'r'});
      writer.SetOwnerPasswordBytes({'o', 'w', 'n'});
      writer.SetPermissionBits(-44);
      writer.SetEncryptMetadata(meta);
      // The null result depends on the change flag: passwords and permissions set on a handler are
      // not enough to have a dictionary built.
      EXPECT_EQ(writer.BuildEncryptDict(*doc), nullptr);  // unchanged: nothing written
      writer.SetChanges(true);
      Obj* dict = writer.BuildEncryptDict(*doc);
      ASSERT_NE(dict, nullptr);
      Bytes s{'s', 'e', 'c', 'r', 'e', 't'};
      writer.EncryptString(s, 3, 0);

      // The reader gets one password in both roles, as when it is not known which kind was typed.
      // Both open the document, but only the owner's grants owner rights.
      for (const Bytes& pw : {Bytes{'u', 's', 'r'}, Bytes{'o', 'w', 'n'}}) {
        // The revision is derived from V as on opening and must match the writer's: 1, 2, 4 and 5
        // give 2, 3, 4 and 6.
        StdSecurityHandler reader(DefaultSecurityHandler::RevisionForVersion(c.v), c.v, c.bits);
        reader.SetUserPasswordBytes(pw);
        reader.SetOwnerPasswordBytes(pw);
        // Taking the dictionary from the trailer also proves that BuildEncryptDict attached it
        // there. Initialize has to come before Authorize, which checks against the loaded entries.
        reader.Initialize(*doc, doc->GetTrailer()->Resolve()->FindObj("Encrypt"), nullptr);
        ASSERT_TRUE(reader.Authorize(SecurityHandler::e_doc_open));
        EXPECT_EQ(reader.Authorize(SecurityHandler::e_owner_rights), pw[0] == 'o');
        // Below revision 4 the metadata setting has no effect, and the reader reports true even
        // when the writer was given false.
        EXPECT_EQ(reader.EncryptsMetadata(), meta || c.r < 4);
        // Decryption overwrites its argument, and the second password still needs the cipher text.
        Bytes t = s;
        reader.DecryptString(t, 3, 0);
        EXPECT_EQ(t, (Bytes{'s', 'e', 'c', 'r', 'e', 't'}));
      }
      if (c.v >= 4) {
        Obj* cf = dict->Resolve()->FindObj("CF");
        EXPECT_EQ(cf->Size(), 1u);
        EXPECT_NE(cf->FindObj("StdCF"), nullptr);
      }
    }
  }
}

TEST(DocSecurity, CustomHandlerSavesAndOpens) {
  // The value lies above 2147483647, so it would come out negative if the filter name or the V
  // entry treated it as signed.
  const UInt32 seed = 4000000000u;
  const UString password("pass", 4, kEncodingUTF8);
  RefCountedPtr<SDFDoc> doc{new SDFDoc()};
  VornialCustomSecurityHandler writer(seed, password);
  writer.SetChanges(true);
  Obj* dict = writer.BuildEncryptDict(*doc)->Resolve();
  EXPECT_STREQ(dict->FindObj("Filter")->GetName(), "ZEL_Custom4000000000");
  // V holds the seed here, not an algorithm version. A double holds each 32-bit integer exactly,
  // so nothing is lost.
  EXPECT_EQ(dict->FindObj("V")->GetNumber(), 4000000000.0);
  EXPECT_EQ(dict->FindObj("R")->GetNumber(), 6);
  EXPECT_EQ(dict->FindObj("Length")->GetNumber(), 256);
  Obj* std_cf = dict->FindObj("CF")->FindObj("StdCF");
  EXPECT_EQ(std_cf->FindObj("CFM"), nullptr);
  EXPECT_STREQ(std_cf->FindObj("AuthEvent")->GetName(), "DocOpen");
  // This length counts bytes and the one in the outer dictionary counts bits: 32 * 8 = 256.
  EXPECT_EQ(std_cf->FindObj("Length")->GetNumber(), 32);
  Bytes s{'c', 'u', 's', 't', 'o', 'm'};
  writer.EncryptString(s, 11, 0);

  SDFDocImpl& impl = doc->GetImpl();
  // Unregistered: the document cannot open with the custom handler.
  EXPECT_EQ(ThrownMessage([&] { impl.InitStdSecurityHandler(password); }),
            "Requested security handler was not found.");
  // The look-up uses the name stored in the dictionary, so it must be registered under the same
  // seed. Registration comes after the check above, which needs the name to be unknown.
  SecurityManager::Instance().RegisterSecurityHandler(CustomFilterName(seed), "Custom",
                                                      &VornialCustomSecurityHandler::Create);
  EXPECT_FALSE(impl.InitStdSecurityHandler(UString("nope", 4, kEncodingUTF8)));
  ASSERT_TRUE(impl.InitStdSecurityHandler(password));
  Bytes t = s;
  impl.GetSecurityHandler()->DecryptString(t, 11, 0);
  EXPECT_EQ(t, (Bytes{'c', 'u', 's', 't', 'o', 'm'}));

  // `dict` is the document's own dictionary, so the next call sees the edit. A V that is no number
  // cannot supply the seed, and opening throws instead of returning false.
  dict->PutNew<Name>("V", "x");
  EXPECT_EQ(ThrownMessage([&] { impl.InitStdSecurityHandler(password); }),
            "Invalid Vornial Custom security handler.");
}

TEST(DocSecurity, ResetAfterSave) {
  EncryptedDoc d(kVectors[1]);
  ASSERT_TRUE(d.Impl().InitSecurityHandler(nullptr, true));
  SecurityHandler* before = d.Impl().GetSecurityHandler();
  d.Impl().GetSavingSecurityHandler()->SetChanges(true);
  EXPECT_TRUE(d.Impl().SecurityRequiresFullSave());
  d.Impl().ResetSecurityAfterSave();
  // `before` serves only as an address to compare; it must not be used as a handler after the
  // reset.
  EXPECT_NE(d.Impl().GetSecurityHandler(), before);
  EXPECT_FALSE(d.Impl().SecurityRequiresFullSave());
  // A reading handler without a saving one means that security is being removed, which needs a
  // full save. The reset then drops the reading handler too.
  d.Impl().SetSavingSecurityHandler(nullptr);
  EXPECT_TRUE(d.Impl().SecurityRequiresFullSave());  // security removed
  d.Impl().ResetSecurityAfterSave();
  EXPECT_EQ(d.Impl().GetSecurityHandler(), nullptr);
}

}  // namespace
}  // namespace zel::SDF
