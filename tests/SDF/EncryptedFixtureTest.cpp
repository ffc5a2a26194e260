/*
 * Opens each fixture once without a password to see whether it asks for one, then anew with a
 * wrong, a user and an owner password. Where a password is accepted, the test checks the owner
 * right and reads back known text from a page's content stream and from the Info dictionary's
 * title, so both stream and string data are covered.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"
#include "support/TestData.h"

namespace zel::SDF {
namespace {

// Takes the first entry of Kids as the page and its Contents as a single stream, and reads the
// decoded bytes in 256-byte pieces until Read returns 0.
std::string PageText(SDFDoc& doc) {
  Obj* page = doc.GetRoot()->FindObj("Pages")->FindObj("Kids")->GetAt(0);
  auto f = page->FindObj("Contents")->GetDecodedStream();
  Filters::FilterReader r(f.get());
  std::string out;
  char buf[256];
  while (std::size_t n = r.Read(buf, sizeof buf)) out.append(buf, n);
  return out;
}

// Built from buffer and size, so a zero byte in a badly decrypted title would not cut the
// comparison short.
std::string Title(SDFDoc& doc) {
  Obj* t = doc.GetTrailer()->Resolve()->FindObj("Info")->FindObj("Title");
  return std::string(reinterpret_cast<const char*>(t->GetBuffer()), t->Size());
}

// Small files encrypted by qpdf (tests/data/security/make_fixtures.sh).
TEST(EncryptedFixtures, OpenWithEachPassword) {
  struct Case {
    const char* file;
    bool empty_user;
  };
  const Case cases[] = {
      {"r2-rc4-40.pdf", false},        {"r3-rc4-128.pdf", false},
      {"r4-aes-128.pdf", false},       {"r4-aes-128-empty.pdf", true},
      {"r6-aes-256.pdf", false},       {"r6-aes-256-empty.pdf", true},
      {"r4-aes-128-cleartext-metadata.pdf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = testing_support::ReadTestData(std::string("security/") + c.file);
    ASSERT_FALSE(bytes.empty());
    struct Try {
      const char* password;
      bool opens;
      bool owner;
    };
    // In files with an empty user password "user" is just another wrong one, so it is expected to
    // open only the others; "owner" should open them all.
    const Try tries[] = {{"wrong", false, false}, {"user", !c.empty_user, false}, {"owner", true, true}};
    {
      SDFDoc doc(bytes.data(), bytes.size());
      EXPECT_EQ(doc.NeedsAuthorization(), !c.empty_user);
    }
    for (const Try& t : tries) {
      SCOPED_TRACE(t.password);
      // Each try gets a fresh document, since one accepted password would leave it open for the
      // next.
      SDFDoc doc(bytes.data(), bytes.size());
      SDFDocImpl& impl = doc.GetImpl();
      const bool ok = impl.InitStdSecurityHandler(UString(t.password, kEncodingUTF8));
      if (c.empty_user && !ok) {
        EXPECT_FALSE(doc.NeedsAuthorization());  // already open with the empty password
        continue;
      }
      ASSERT_EQ(ok, t.opens);
      if (!ok) {
        EXPECT_TRUE(doc.NeedsAuthorization());
        continue;
      }
      EXPECT_EQ(impl.GetSecurityHandler()->GetPermission(SecurityHandler::e_owner_rights), t.owner);
      EXPECT_NE(PageText(doc).find("(Secret text) Tj"), std::string::npos);
      EXPECT_EQ(Title(doc), "A title string");
    }
  }
}

}  // namespace
}  // namespace zel::SDF
