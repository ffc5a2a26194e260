#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SignatureManager.h"
#include "SDF/StdSignatureHandler.h"
#include "support/TempDir.h"

namespace zel::SDF {
namespace {

// A seed value dictionary from its text, e.g. "/DigestMethod [/SHA1] /Ff 64".
struct SeedValue {
  explicit SeedValue(const std::string& entries) {
    const std::string pdf = "%PDF-1.7\n1 0 obj\n<< " + entries + " >>\nendobj\ntrailer\n<< /Size 2 >>\n";
    doc = std::make_unique<SDFDoc>(pdf.data(), pdf.size(), false);
    dict = entries == "none" ? nullptr : doc->GetObj(1)->Resolve();
  }
  std::unique_ptr<SDFDoc> doc;
  Obj* dict = nullptr;
};

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Common::Exception& e) {
    return e.GetMessage();
  }
  return "";
}

TEST(StdSignatureHandler, DigestChoiceFromTheSeedValue) {
  struct Case {
    std::string seed;
    UInt32 id;  // expected, when no message
    std::string message;
  } cases[] = {
      {"none", Common::e_digest_sha256, ""},
      {"/DigestMethod [/SHA512 /SHA1]", Common::e_digest_sha512, ""},
      {"/DigestMethod [/SHA384]", Common::e_digest_sha384, ""},
      {"/DigestMethod [/MD5 /RIPEMD160]", Common::e_digest_sha256, ""},
      {"/DigestMethod [/MD5 /RIPEMD160] /Ff 64", 0, "Required DigestMethod constraint for signing is not supported."},
      {"/Ff 64", 0, "Required DigestMethod constraint for signing is not supported."},
      // Weak digests do not count as supported.
      {"/DigestMethod [/SHA1]", Common::e_digest_sha256, ""},
      {"/DigestMethod [/SHA1] /Ff 64", 0, "Required DigestMethod constraint for signing is not supported."},
      {"/DigestMethod [/SHA1 /SHA256] /Ff 64", Common::e_digest_sha256, ""},
      // Flags no flag word holds are no flags (and no overflowing conversion).
      {"/DigestMethod [/MD5] /Ff 100000000000000000000", Common::e_digest_sha256, ""},
      {"/DigestMethod [/MD5] /Ff 4294967295", 0, "Required DigestMethod constraint for signing is not supported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    SeedValue sv(c.seed == "none" ? "/X 1" : c.seed);
    StdSignatureHandler handler(nullptr, c.seed == "none" ? nullptr : sv.dict);
    UInt32 id = 99;
    const std::string message = Message([&] { id = handler.GetSigningDigestAlgorithm().GetAlgorithmId(); });
    EXPECT_EQ(message, c.message);
    if (c.message.empty()) {
      EXPECT_EQ(id, c.id);
    }
  }
}

TEST(StdSignatureHandler, SignatureFormFromTheSeedValue) {
  struct Case {
    std::string seed;
    bool cades;
    std::string message;
  } cases[] = {
      {"/X 1", false, ""},
      {"/SubFilter [/adbe.pkcs7.detached /ETSI.CAdES.detached]", false, ""},
      {"/SubFilter [/ETSI.CAdES.detached /adbe.pkcs7.detached]", true, ""},
      {"/SubFilter [/adbe.pkcs7.sha1]", false, ""},
      {"/SubFilter [/adbe.pkcs7.sha1] /Ff 2", false, "Required subfilter constraint for signing is not supported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    SeedValue sv(c.seed);
    StdSignatureHandler handler(nullptr, sv.dict);
    bool cades = !c.cades;
    EXPECT_EQ(Message([&] { cades = handler.IsPAdESSigningMode(); }), c.message);
    if (c.message.empty()) {
      EXPECT_EQ(cades, c.cades);
    }
  }
  StdSignatureHandler verify_only(nullptr, nullptr, true);
  EXPECT_FALSE(verify_only.CanSign());
  const Byte b = 0;
  EXPECT_EQ(Message([&] { verify_only.AppendData(&b, 1); }), "Signature handler not capable of signing.");
}

// Bytes fed under one digest choice are never signed under another: a seed
// value that changes the digest mid-way is refused until Reset.
TEST(StdSignatureHandler, SeedValueCannotChangeTheDigestBeingFed) {
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
  testing_support::TempDir dir;
  const std::string key = dir.File("k.key"), cert = dir.File("k.pem");
  ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=S "
                         "-days 2 -keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  std::ifstream kin(key), cin(cert);
  const std::string key_text(std::istreambuf_iterator<char>(kin), {}), cert_text(std::istreambuf_iterator<char>(cin), {});
  auto signer = std::make_shared<Common::SignerCredentials>(cert_text, key_text);
  SeedValue sha512("/DigestMethod [/SHA512]"), sha256("/DigestMethod [/SHA256]");
  const Byte data[] = {1, 2, 3};
  const std::string refused = "The seed value changed the digest method while the signed bytes were digested";
  StdSignatureHandler handler(signer, nullptr);
  handler.AppendData(data, sizeof data);
  handler.SetSeedValue(sha512.dict);
  EXPECT_EQ(Message([&] { handler.CreateSignature(); }), refused);
  EXPECT_EQ(Message([&] { handler.AppendData(data, sizeof data); }), refused);
  // A seed value that keeps the choice is no change.
  handler.SetSeedValue(sha256.dict);
  handler.AppendData(data, sizeof data);
  EXPECT_FALSE(handler.CreateSignature().empty());
  handler.Reset();
  handler.SetSeedValue(sha512.dict);
  handler.AppendData(data, sizeof data);
  EXPECT_FALSE(handler.CreateSignature().empty());
  EXPECT_EQ(handler.GetDigest().size(), 64u);
}

TEST(SignedByteRanges, RangesAroundTheContentsPlaceholder) {
  const SignedRanges r = ComputeByteRanges(10000, 800, 8194);
  EXPECT_EQ(ByteRangeText(r, 24), "[0 800 8994 1006]       ");
  EXPECT_NE(Message([&] { ByteRangeText(r, 16); }).find("does not fit"), std::string::npos);
  EXPECT_THROW(ComputeByteRanges(1000, 800, 300), Common::Exception);
  // Written over the placeholder of the file itself; what follows stays.
  std::string file(10000, 'x');
  file.replace(100, 24, std::string(24, '.'));
  const auto out = SignedMemory(reinterpret_cast<Byte*>(file.data()), file.size());
  WriteByteRange(*out, 100, 24, 800, 8194);
  EXPECT_EQ(file.substr(99, 26), "x[0 800 8994 1006]       x");
  EXPECT_THROW(WriteByteRange(*out, 100, 10, 800, 8194), Common::Exception);
  EXPECT_THROW(WriteByteRange(*out, 790, 24, 800, 8194), Common::Exception);  // overlaps Contents
  EXPECT_EQ(file.substr(99, 26), "x[0 800 8994 1006]       x");
}

class Recorder : public SignatureHandler {
 public:
  void AppendData(const Byte* data, std::size_t size) override {
    chunks.push_back(size);
    bytes.append(reinterpret_cast<const char*>(data), size);
  }
  bool Reset() override { return true; }
  std::vector<Byte> CreateSignature() override { return {}; }
  std::vector<std::size_t> chunks;
  std::string bytes;
};

TEST(SignedByteRanges, RangesAreFedInChunks) {
  std::string file(10000, 0);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  struct Case {
    UInt64 start, length;
    std::vector<std::size_t> chunks;
  } cases[] = {{5, 0, {}}, {10, 4097, {4096, 1}}, {9000, 5000, {1000}}, {0, 8192, {4096, 4096}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const auto src = SignedMemory(reinterpret_cast<Byte*>(file.data()), file.size());
    Recorder rec;
    DigestByteRange(*src, rec, c.start, c.length);
    EXPECT_EQ(rec.chunks, c.chunks);
    EXPECT_EQ(rec.bytes, file.substr(c.start, c.length));
  }
}

// Handlers leave the table deleted or handed back; an unknown id gives
// nothing and changes nothing.
TEST(SignatureManager, RemoveSignatureHandler) {
  SignatureManager sm;
  const auto a = sm.AddSignatureHandler(std::make_unique<Recorder>());
  const auto b = sm.AddSignatureHandler(std::make_unique<DummySignatureHandler>(8));
  SignatureHandler* kept = sm.GetSignatureHandler(b);
  EXPECT_EQ(sm.RemoveSignatureHandler(a, true), nullptr);
  EXPECT_EQ(sm.GetSignatureHandler(a), nullptr);
  EXPECT_EQ(sm.RemoveSignatureHandler(a, false), nullptr);
  std::unique_ptr<SignatureHandler> back = sm.RemoveSignatureHandler(b, false);
  EXPECT_EQ(back.get(), kept);
  EXPECT_EQ(sm.GetSignatureHandler(b), nullptr);
  EXPECT_EQ(back->CreateSignature(), std::vector<Byte>(8, 0));
}

TEST(SignedByteRanges, ContentsTextFitsItsPlaceholder) {
  EXPECT_EQ(ContentsText({0xAB, 0x01}, 8), "<AB0100>");
  EXPECT_EQ(ContentsText({0xAB, 0x01}, 6), "<AB01>");
  EXPECT_THROW(ContentsText({0xAB, 0x01}, 5), Common::Exception);
}

int Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keys and self-signed certificates made at test time (never stored):
// detached signatures over the digest of some data verify with openssl as
// signatures of that data, in both forms and with each digest.
TEST(StdSignatureHandler, SignaturesVerifyWithOpenSSL) {
  if (Shell("openssl version") != 0) GTEST_SKIP() << "no openssl";
  testing_support::TempDir dir;
  const std::string data_path = dir.File("data.bin");
  std::string data;
  for (int i = 0; i < 20000; ++i) data += static_cast<char>(i * 31 + 7);
  std::ofstream(data_path, std::ios::binary) << data;
  struct Key {
    const char* name;
    const char* newkey;
  } keys[] = {{"rsa", "-newkey rsa:2048"}, {"ec", "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1"}};
  for (const Key& k : keys) {
    const std::string key = dir.File(std::string(k.name) + ".key"), cert = dir.File(std::string(k.name) + ".pem");
    ASSERT_EQ(Shell("openssl req -x509 " + std::string(k.newkey) + " -nodes -subj /CN=Signer -days 2 -keyout '" + key +
                    "' -out '" + cert + "'"),
              0);
    auto signer = std::make_shared<Common::SignerCredentials>(ReadText(cert), ReadText(key));
    for (const char* method : {"SHA256", "SHA384", "SHA512"}) {
      for (bool cades : {false, true}) {
        SCOPED_TRACE(std::string(k.name) + " " + method + (cades ? " CAdES" : " PKCS#7"));
        SeedValue sv(std::string("/DigestMethod [/") + method + "] /SubFilter [/" +
                     (cades ? "ETSI.CAdES.detached" : "adbe.pkcs7.detached") + "]");
        StdSignatureHandler handler(signer, sv.dict);
        handler.AppendData(reinterpret_cast<const Byte*>(data.data()), 12345);
        handler.AppendData(reinterpret_cast<const Byte*>(data.data()) + 12345, data.size() - 12345);
        const std::vector<Byte> sig = handler.CreateSignature();
        const std::string sig_path = dir.File("sig.der");
        std::ofstream(sig_path, std::ios::binary).write(reinterpret_cast<const char*>(sig.data()), sig.size());
        EXPECT_EQ(Shell("openssl cms -verify -binary -inform DER -in '" + sig_path + "' -content '" + data_path +
                        "' -CAfile '" + cert + "' -purpose any -out /dev/null"),
                  0);
        const std::string print = dir.File("print.txt");
        Shell("openssl cms -cmsout -print -inform DER -in '" + sig_path + "' -out '" + print + "'");
        const std::string printed = ReadText(print);
        EXPECT_EQ(printed.find("signingCertificateV2") != std::string::npos, cades) << printed.substr(0, 400);
        EXPECT_NE(printed.find(std::string(method) == "SHA256" ? "sha256" : std::string(method) == "SHA384" ? "sha384" : "sha512"),
                  std::string::npos);
        // Other data does not verify.
        EXPECT_NE(Shell("openssl cms -verify -binary -inform DER -in '" + sig_path + "' -content '" + sig_path +
                        "' -CAfile '" + cert + "' -purpose any -out /dev/null"),
                  0);
      }
    }
  }
  // The key's text never appears in an error.
  const std::string bad_key = "-----BEGIN PRIVATE KEY-----\nc2VjcmV0LXRleHQ=\n-----END PRIVATE KEY-----\n";
  const std::string msg = Message([&] { Common::SignerCredentials c(ReadText(dir.File("rsa.pem")), bad_key); });
  EXPECT_EQ(msg, "The signing key could not be read.");
}

}  // namespace
}  // namespace zel::SDF
