#include <gtest/gtest.h>

#include <cstring>

#include "SDF/CryptHandler.h"
#include "SDF/DefaultSecurityHandler.h"
#include "SDF/PasswordHashMemo.h"
#include "SecurityTestUtil.h"

namespace zel::SDF {
namespace {

using sectest::Bytes;
using sectest::EncryptedDoc;
using sectest::Hex;
using sectest::kVectors;

struct HashInput {
  Bytes password;
  Bytes start;
  Bytes u;  // empty: none
};

Bytes Direct(const HashInput& in) {
  Bytes out(32);
  StdSecurityHandler::HashR6(in.password, in.start.data(), in.u.empty() ? nullptr : in.u.data(),
                             out.data());
  return out;
}

Bytes Memo(PasswordHashMemo& memo, const HashInput& in) {
  Bytes out(32);
  memo.Hash(in.password, in.start.data(), in.u.empty() ? nullptr : in.u.data(), out.data());
  return out;
}

// Inputs that differ in one part only: every one must get its own hash,
// also once older entries have been replaced.
TEST(PasswordHashMemo, AnswersEveryInputAsTheHashDoes) {
  const Bytes a(32, 1), b(32, 2), u1(48, 3), u2(48, 4);
  const std::vector<HashInput> inputs = {
      {{}, a, {}},           {{'x'}, a, {}},        {{'x', 0}, a, {}},   {{'x'}, b, {}},
      {{'x'}, a, u1},        {{'x'}, a, u2},        {{}, a, u1},         {Bytes(127, 'p'), a, {}},
      {Bytes(200, 'p'), a, {}}, {{'y'}, b, u2},
  };
  ASSERT_GT(inputs.size(), PasswordHashMemo::kMaxEntries);
  PasswordHashMemo memo;
  std::vector<Bytes> expected;
  for (const auto& in : inputs) expected.push_back(Direct(in));
  for (int sweep = 0; sweep < 2; ++sweep) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Memo(memo, inputs[i]), expected[i]);
    }
  }
  // The two longest passwords hash alike (the hash reads 127 bytes) but
  // are different inputs, so each was computed; the last entries stay.
  EXPECT_EQ(expected[7], expected[8]);
  const std::size_t computed = memo.GetComputedCount();
  EXPECT_GE(computed, inputs.size());
  for (std::size_t i = inputs.size() - PasswordHashMemo::kMaxEntries; i < inputs.size(); ++i)
    EXPECT_EQ(Memo(memo, inputs[i]), expected[i]);
  EXPECT_EQ(memo.GetComputedCount(), computed);
}

std::unique_ptr<StdSecurityHandler> Authorised(const sectest::Vector& v, const Bytes& password,
                                               EncryptedDoc& d, bool& opened) {
  auto h = std::make_unique<StdSecurityHandler>(DefaultSecurityHandler::RevisionForVersion(v.v),
                                                v.v, v.bits);
  h->SetUserPasswordBytes(password);
  h->SetOwnerPasswordBytes(password);
  h->Initialize(*d.doc, d.encrypt, nullptr);
  opened = h->Authorize(SecurityHandler::e_doc_open);
  return h;
}

Bytes StreamKey(StdSecurityHandler& h) {
  auto* aes = dynamic_cast<AESV3CryptHandler*>(h.GetStreamCryptHandler());
  return aes ? Bytes(aes->GetKey(), aes->GetKey() + 32) : Bytes();
}

// A document authorised again with the same password computes no hash,
// and one authorisation computes each distinct hash once: the owner check
// that precedes the user check is not repeated.
TEST(PasswordHashMemo, AuthorisingAgainComputesNoHash) {
  struct Case {
    std::size_t vector;
    bool owner_password;  // else the user password
    bool wrong;
    std::size_t hashes;  // hardened hashes of the first authorisation
  } const cases[] = {
      {5, false, false, 3},  // O check, U check, U key
      {5, true, false, 2},   // O check, O key
      {5, false, true, 2},   // O check, U check
      {7, false, false, 3},  // the empty user password
      {7, true, false, 2},
  };
  for (const Case& c : cases) {
    const auto& v = kVectors[c.vector];
    ASSERT_EQ(v.r, 6);
    SCOPED_TRACE(std::string(v.name) + (c.owner_password ? " owner" : " user") +
                 (c.wrong ? " wrong" : ""));
    const Bytes password = c.wrong ? Bytes{'n', 'o'} : Hex(c.owner_password ? v.owner : v.user);
    EncryptedDoc d(v);
    bool first = false, second = false;
    auto h1 = Authorised(v, password, d, first);
    EXPECT_EQ(first, !c.wrong);
    auto memo = d.Impl().GetPasswordHashMemo();
    EXPECT_EQ(memo->GetComputedCount(), c.hashes);
    auto h2 = Authorised(v, password, d, second);
    EXPECT_EQ(second, first);
    EXPECT_EQ(memo->GetComputedCount(), c.hashes);
    EXPECT_EQ(h2->HasOwnerRights(), h1->HasOwnerRights());
    if (first) {
      EXPECT_EQ(StreamKey(*h2), StreamKey(*h1));
      Bytes s = Hex(v.encrypted);
      h2->DecryptString(s, 7, 0);
      EXPECT_EQ(std::string(s.begin(), s.end()), sectest::kPlain);
    }
  }
}

// Opening installs a handler for the empty password; the application's own
// installation on the same document then hashes nothing again.
TEST(PasswordHashMemo, SecondInstallationOfTheDocumentHashesNothing) {
  const auto& v = kVectors[7];
  EncryptedDoc d(v);
  ASSERT_TRUE(d.Impl().InitSecurityHandler(nullptr, true));
  const std::size_t computed = d.Impl().GetPasswordHashMemo()->GetComputedCount();
  EXPECT_EQ(computed, 3u);
  ASSERT_TRUE(d.Impl().InitSecurityHandler(nullptr, false));
  EXPECT_EQ(d.Impl().GetPasswordHashMemo()->GetComputedCount(), computed);
  // Another document keeps its own memo.
  EncryptedDoc other(v);
  ASSERT_TRUE(other.Impl().InitSecurityHandler(nullptr, false));
  EXPECT_EQ(other.Impl().GetPasswordHashMemo()->GetComputedCount(), 3u);
}

}  // namespace
}  // namespace zel::SDF
