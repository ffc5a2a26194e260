#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "SDF/DocHooks.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLinarDoc.h"
#include "Filters/MemoryFilter.h"
#include "SDF/SignatureManager.h"
#include "SaveTestUtil.h"
#include "support/PdfBuilder.h"
#include "support/TempDir.h"

namespace zel::SDF {
namespace {

int Shell(const std::string& cmd, std::string* output = nullptr) {
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  std::string out;
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = ::pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// One page with a signature field (field and widget in one) whose value
// is the signature dictionary 7, still without ByteRange and signature;
// `seed_value` is the field's SV dictionary (none when empty).
std::string UnsignedPdfWithSeed(const std::string& sub_filter, const std::string& seed_value) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>");
  b.Stream(4, "", "0 0 m 100 100 l S");
  b.Object(5, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /P 3 0 R /F 132 /V 7 0 R " +
                 (seed_value.empty() ? std::string() : "/SV " + seed_value) + " >>");
  b.Object(6, "<< /Title (Signed) >>");
  b.Object(7, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /" + sub_filter +
              " /M (D:20261219120000Z) /Contents <> /Name (Test signer) >>");
  return b.FinishClassic("/Root 1 0 R /Info 6 0 R");
}

std::string UnsignedPdf(const std::string& sub_filter, const std::string& digest) {
  return UnsignedPdfWithSeed(sub_filter, "<< /DigestMethod [/" + digest + "] /SubFilter [/" + sub_filter + "] >>");
}

struct Keys {
  std::string cert, key;
};

// The two signed ranges and the signature of a signed file, checked with
// openssl as a detached signature of exactly those bytes.
// `printed` (may be null) receives openssl's print of the signature.
void ExpectOpenSSLVerifies(const std::string& file, const std::string& cert_path, const testing_support::TempDir& dir,
                           bool cades, std::string* printed = nullptr) {
  const std::string bytes = ReadText(file);
  const std::size_t at = bytes.rfind("/ByteRange");
  ASSERT_NE(at, std::string::npos);
  unsigned long long a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(std::sscanf(bytes.c_str() + at, "/ByteRange [%llu %llu %llu %llu]", &a, &b, &c, &d), 4)
      << bytes.substr(at, 60);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(c + d, bytes.size());
  ASSERT_EQ(bytes[b], '<');
  ASSERT_EQ(bytes[c - 1], '>');
  const std::string hex = bytes.substr(b + 1, c - b - 2);
  std::string der;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) der += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  // The signature is one DER SEQUENCE; the zeros of the reservation follow.
  ASSERT_GE(der.size(), 4u);
  ASSERT_EQ(static_cast<unsigned char>(der[0]), 0x30u);
  const unsigned first = static_cast<unsigned char>(der[1]);
  std::size_t length = first, header = 2;
  if (first & 0x80) {
    length = 0;
    header = 2 + (first & 0x7F);
    for (std::size_t i = 2; i < header; ++i) length = length << 8 | static_cast<unsigned char>(der[i]);
  }
  ASSERT_LE(header + length, der.size());
  EXPECT_EQ(der.find_first_not_of('\0', header + length), std::string::npos);
  WriteText(dir.File("sig.der"), der.substr(0, header + length));
  WriteText(dir.File("content.bin"), bytes.substr(a, b) + bytes.substr(c, d));
  std::string out;
  EXPECT_EQ(Shell("openssl cms -verify -binary -inform DER -in '" + dir.File("sig.der") + "' -content '" +
                      dir.File("content.bin") + "' -CAfile '" + cert_path + "' -purpose any -out /dev/null",
                  &out),
            0)
      << out;
  Shell("openssl cms -cmsout -print -inform DER -in '" + dir.File("sig.der") + "'", &out);
  EXPECT_EQ(out.find("signingCertificateV2") != std::string::npos, cades);
  if (printed) *printed = out;
}

// Full saves (cross-reference stream and classic table), an incremental
// save and a save into memory, each signed with a key made at test time:
// pdfsig calls the signature valid and openssl verifies it over the two
// byte ranges.
TEST(SignedSave, SignaturesVerifyWithPdfsigAndOpenSSL) {
  if (Shell("openssl version") != 0 || Shell("pdfsig -v") != 0) GTEST_SKIP() << "no openssl or pdfsig";
  testing_support::TempDir dir;
  struct KeyKind {
    const char* name;
    const char* newkey;
  } kinds[] = {{"rsa", "-newkey rsa:2048"}, {"ec", "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1"}};
  std::vector<Keys> keys;
  for (const KeyKind& k : kinds) {
    const std::string key = dir.File(std::string(k.name) + ".key"), cert = dir.File(std::string(k.name) + ".pem");
    ASSERT_EQ(Shell("openssl req -x509 " + std::string(k.newkey) + " -nodes -subj /CN=Signer -days 2 -keyout '" + key +
                    "' -out '" + cert + "'"),
              0);
    keys.push_back({cert, key});
  }
  struct Case {
    const char* name;
    UInt32 flags;
    bool to_buffer;
    std::size_t key;
    const char* sub_filter;
    const char* digest;
  } cases[] = {
      {"full, xref stream", SDFDoc::e_prune_unreferenced, false, 0, "adbe.pkcs7.detached", "SHA256"},
      {"full, classic", SDFDoc::e_classic_xref, false, 1, "ETSI.CAdES.detached", "SHA384"},
      {"incremental", SDFDoc::e_incremental, false, 0, "adbe.pkcs7.detached", "SHA512"},
      {"incremental, CAdES, EC", SDFDoc::e_incremental, false, 1, "ETSI.CAdES.detached", "SHA256"},
      {"memory", 0x04, true, 1, "adbe.pkcs7.detached", "SHA512"},
      {"linearized, classic", SDFDoc::e_linear_layout | SDFDoc::e_classic_xref, false, 0, "adbe.pkcs7.detached",
       "SHA256"},
      {"linearized, xref stream, memory, CAdES", SDFDoc::e_linear_layout, true, 1, "ETSI.CAdES.detached", "SHA384"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir.File("source" + std::to_string(n) + ".pdf");
    const std::string target = dir.File("signed" + std::to_string(n++) + ".pdf");
    WriteText(source, UnsignedPdf(c.sub_filter, c.digest));
    RefCountedPtr<SDFLinarDoc> doc = SDFLinarDoc::OpenPath(source);
    auto signer = std::make_shared<Common::SignerCredentials>(ReadText(keys[c.key].cert), ReadText(keys[c.key].key));
    SignatureManager& sm = GetSignatureManager(doc->GetImpl());
    const auto id = sm.AddSignatureHandler(std::make_unique<StdSignatureHandler>(signer));
    sm.SetPendingSignature(id, doc->GetObj(7));
    if (c.to_buffer) {
      WriteText(target, SaveToString(*doc, c.flags));
    } else {
      if (c.flags & SDFDoc::e_incremental) {
        WriteText(target, ReadText(source));
        doc = SDFLinarDoc::OpenPath(target);
        SignatureManager& sm2 = GetSignatureManager(doc->GetImpl());
        const auto id2 = sm2.AddSignatureHandler(std::make_unique<StdSignatureHandler>(signer));
        sm2.SetPendingSignature(id2, doc->GetObj(7));
      }
      doc->SaveToPath(target, c.flags);
    }
    EXPECT_FALSE(GetSignatureManager(doc->GetImpl()).IsPending());
    std::string report;
    Shell("pdfsig '" + target + "'", &report);
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    if (Shell("qpdf --version") == 0) {
      EXPECT_EQ(Shell("qpdf --check '" + target + "'", &report), 0) << report;
      if (c.flags & SDFDoc::e_linear_layout) {
        EXPECT_EQ(Shell("qpdf --check-linearization '" + target + "'", &report), 0) << report;
      }
    }
    ExpectOpenSSLVerifies(target, keys[c.key].cert, dir, std::string(c.sub_filter) == "ETSI.CAdES.detached");
    // The form says that it holds signatures, and the document reads the
    // signed file: its signature dictionary has the real ranges.
    EXPECT_EQ(doc->GetRoot()->FindObj("AcroForm")->FindObj("SigFlags")->GetNumber(), 3);
    // (A linearized save renumbers: the field names its dictionary.)
    Obj* sig = doc->GetRoot()->FindObj("AcroForm")->FindObj("Fields")->GetAt(0)->FindObj("V");
    ASSERT_TRUE(sig && sig->IsDict());
    Obj* range = sig->FindObj("ByteRange");
    ASSERT_TRUE(range && range->IsArray() && range->Size() == 4);
    EXPECT_EQ(range->GetAt(0)->GetNumber(), 0);
    EXPECT_NE(range->GetAt(1)->GetNumber(), 4294967295.0);
  }
}

// The field's seed value picks the digest of a signed save: the CMS names
// the digest asked for and verifies over the two byte ranges; a digest
// method or form that the seed value requires and the handler cannot make
// fails the save with the reason and leaves no file.
TEST(SignedSave, SeedValueDigestMethod) {
  if (Shell("openssl version") != 0) GTEST_SKIP() << "no openssl";
  testing_support::TempDir dir;
  const std::string key = dir.File("k.key"), cert = dir.File("k.pem");
  ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Signer -days 2 -keyout '" + key + "' -out '" +
                  cert + "'"),
            0);
  auto signer = std::make_shared<Common::SignerCredentials>(ReadText(cert), ReadText(key));
  struct Case {
    const char* seed_value;  // the field's SV, or "" for none
    const char* digest;      // the digest openssl prints, or "" when the save fails
    const char* message;
  } cases[] = {
      {"<< /DigestMethod [/SHA512] >>", "sha512", ""},
      {"<< /DigestMethod [/SHA384] /Ff 64 >>", "sha384", ""},
      {"<< /DigestMethod [/MD5 /SHA512 /SHA256] /Ff 64 >>", "sha512", ""},
      {"", "sha256", ""},
      {"<< /DigestMethod [/MD5 /SHA1] >>", "sha256", ""},
      {"<< /DigestMethod [/MD5 /SHA1] /Ff 64 >>", "", "Required DigestMethod constraint for signing is not supported."},
      {"<< /SubFilter [/adbe.pkcs7.sha1] /Ff 2 >>", "", "Required subfilter constraint for signing is not supported."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed_value);
    const std::string source = dir.File("seed" + std::to_string(n) + ".pdf");
    const std::string target = dir.File("seed-signed" + std::to_string(n++) + ".pdf");
    WriteText(source, UnsignedPdfWithSeed("adbe.pkcs7.detached", c.seed_value));
    RefCountedPtr<SDFLinarDoc> doc = SDFLinarDoc::OpenPath(source);
    SignatureManager& sm = GetSignatureManager(doc->GetImpl());
    sm.SetPendingSignature(sm.AddSignatureHandler(std::make_unique<StdSignatureHandler>(signer)), doc->GetObj(7));
    std::string message;
    try {
      doc->SaveToPath(target, SDFDoc::e_classic_xref);
    } catch (const Common::Exception& e) {
      message = e.GetMessage();
    }
    if (*c.message) {
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      EXPECT_FALSE(std::ifstream(target).good());
      continue;
    }
    ASSERT_EQ(message, "");
    std::string printed;
    ExpectOpenSSLVerifies(target, cert, dir, false, &printed);
    // The signer's digest algorithm, printed after the signer's identifier.
    const std::size_t at = printed.find("digestAlgorithm:", printed.find("signerInfos:"));
    ASSERT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(printed.substr(printed.find("algorithm: ", at) + 11, 6), c.digest) << printed.substr(at, 120);
    if (Shell("pdfsig -v") == 0) {
      std::string report;
      Shell("pdfsig '" + target + "'", &report);
      EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
      std::string algorithm = std::string("Signing Hash Algorithm: SHA-") + (c.digest + 3);
      EXPECT_NE(report.find(algorithm), std::string::npos) << report;
    }
  }
}

// A signature larger than its reservation is refused before it is written,
// and a save to a caller's filter refuses a pending signature up front.
TEST(SignedSave, OversizedSignatureAndUnsupportedTargetsFail) {
  class Growing : public SignatureHandler {
   public:
    void AppendData(const Byte*, std::size_t) override {}
    bool Reset() override { return true; }
    std::vector<Byte> CreateSignature() override { return std::vector<Byte>(calls++ == 0 ? 10 : 200, 0xAB); }
    int calls = 0;
  };
  const std::string src = UnsignedPdf("adbe.pkcs7.detached", "SHA256");
  SDFDoc doc(src.data(), src.size());
  SignatureManager& sm = GetSignatureManager(doc.GetImpl());
  sm.SetPendingSignature(sm.AddSignatureHandler(std::make_unique<Growing>()), doc.GetObj(7));
  std::string message;
  try {
    SaveToString(doc, SDFDoc::e_classic_xref);
  } catch (const Common::Exception& e) {
    message = e.GetMessage();
  }
  EXPECT_NE(message.find("does not fit its placeholder"), std::string::npos) << message;

  SDFDoc doc2(src.data(), src.size());
  SignatureManager& sm2 = GetSignatureManager(doc2.GetImpl());
  sm2.SetPendingSignature(sm2.AddSignatureHandler(std::make_unique<Growing>()), doc2.GetObj(7));
  Filters::MemoryFilter sink(1024, false);
  EXPECT_THROW(doc2.SaveToFilter(sink, 0), Common::Exception);
  EXPECT_TRUE(sm2.IsPending());
}

// The Contents reservation is the trial signature plus 64 bytes, in hex.
TEST(SignedSave, ContentsReservationFollowsTheTrialSignature) {
  class Fixed : public SignatureHandler {
   public:
    void AppendData(const Byte*, std::size_t) override {}
    bool Reset() override { return true; }
    std::vector<Byte> CreateSignature() override { return std::vector<Byte>(2000, 0x5A); }
  };
  const std::string src = UnsignedPdf("adbe.pkcs7.detached", "SHA256");
  SDFDoc doc(src.data(), src.size());
  SignatureManager& sm = GetSignatureManager(doc.GetImpl());
  sm.SetPendingSignature(sm.AddSignatureHandler(std::make_unique<Fixed>()), doc.GetObj(7));
  const std::string out = SaveToString(doc, SDFDoc::e_classic_xref);
  const std::size_t at = out.find("/Contents <");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = out.find('>', at + 11);
  EXPECT_EQ(end - (at + 10) + 1, 2u + 2u * 2064u);
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += "5A";
  EXPECT_EQ(out.substr(at + 11, 4000), expected);
  EXPECT_EQ(out.substr(at + 11 + 4000, 128), std::string(128, '0'));
}

}  // namespace
}  // namespace zel::SDF

namespace zel::SDF {
namespace {

// A signature made by openssl cms -sign over the two ranges of a prepared
// file, written in by the custom signature save, verifies with pdfsig.
TEST(CustomSignatureSave, OutsideSignatureVerifies) {
  if (Shell("openssl version") != 0 || Shell("pdfsig -v") != 0) GTEST_SKIP() << "no openssl or pdfsig";
  testing_support::TempDir dir;
  const std::string key = dir.File("k.key"), cert = dir.File("k.pem");
  ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Outside -days 2 -keyout '" + key + "' -out '" +
                  cert + "'"),
            0);
  const std::string prepared = dir.File("prepared.pdf"), signed_path = dir.File("signed.pdf");
  WriteText(dir.File("source.pdf"), UnsignedPdf("adbe.pkcs7.detached", "SHA256"));
  RefCountedPtr<SDFLinarDoc> doc = SDFLinarDoc::OpenPath(dir.File("source.pdf"));
  SignatureManager& sm = GetSignatureManager(doc->GetImpl());
  // A stand-in handler reserves the room and leaves with the save.
  const SignatureManager::HandlerId dummy = sm.AddSignatureHandler(std::make_unique<DummySignatureHandler>(4000));
  sm.SetPendingSignature(dummy, doc->GetObj(7));
  doc->SaveToPath(prepared, SDFDoc::e_classic_xref);
  EXPECT_EQ(sm.GetSignatureHandler(dummy), nullptr);
  const std::string bytes = ReadText(prepared);
  const std::size_t at = bytes.rfind("/ByteRange");
  unsigned long long a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(std::sscanf(bytes.c_str() + at, "/ByteRange [%llu %llu %llu %llu]", &a, &b, &c, &d), 4);
  WriteText(dir.File("content.bin"), bytes.substr(a, b) + bytes.substr(c, d));
  ASSERT_EQ(Shell("openssl cms -sign -binary -outform DER -md sha256 -signer '" + cert + "' -inkey '" + key +
                  "' -in '" + dir.File("content.bin") + "' -out '" + dir.File("sig.der") + "'"),
            0);
  const std::string der = ReadText(dir.File("sig.der"));
  doc->SaveCustomSignatureToPath(reinterpret_cast<const Byte*>(der.data()), der.size(), doc->GetObj(5), signed_path);
  std::string report;
  Shell("pdfsig '" + signed_path + "'", &report);
  EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
  // Nothing but the placeholder's start changed.
  const std::string after = ReadText(signed_path);
  ASSERT_EQ(after.size(), bytes.size());
  EXPECT_EQ(after.substr(0, b + 1), bytes.substr(0, b + 1));
  EXPECT_EQ(after.substr(b + 1 + der.size() * 2), bytes.substr(b + 1 + der.size() * 2));
  // The document reads the signed copy.
  Obj* contents = doc->GetObj(7)->FindObj("Contents");
  ASSERT_TRUE(contents && contents->IsString());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(contents->GetBuffer()), der.size()), der);
}

// The placeholder: found after "/Contents" with no or one space, of any
// case, large enough for twice the signature's length in digits.
TEST(CustomSignatureSave, PlaceholderRules) {
  struct Case {
    const char* contents;  // as written in the file
    std::size_t count;     // signature bytes
    const char* message;   // expected failure, or "" when written
  } cases[] = {
      {"/Contents<0000>", 2, ""},
      {"/Contents <abcdef>", 3, ""},
      {"/Contents <0000>", 3, "Required space (bytes): 3, available space (bytes): 2"},
      {"/Contents  <0000>", 1, "Could not find position for writing signature"},
      {"/Contents <00 00>", 1, "Digsig Contents not a (terminated) hex string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.Object(3, "<< /FT /Sig /T (S) /V 4 0 R >>");
    b.Object(4, std::string("<< /Type /Sig /Filter /Adobe.PPKLite ") + c.contents + " >>");
    const std::string src = b.FinishClassic("/Root 1 0 R");
    SDFDoc doc(src.data(), src.size());
    const std::vector<Byte> sig(c.count, 0xC3);
    const Byte* out = nullptr;
    UInt64 size = 0;
    std::string message;
    try {
      doc.SaveCustomSignatureToBuffer(sig.data(), sig.size(), doc.GetObj(3), out, size);
    } catch (const Common::Exception& e) {
      message = e.GetMessage();
    }
    if (std::string(c.message).empty()) {
      EXPECT_EQ(message, "");
      const std::string written(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size));
      std::string hex;
      for (std::size_t i = 0; i < c.count; ++i) hex += "C3";
      EXPECT_NE(written.find("<" + hex + ">"), std::string::npos) << written;
      EXPECT_EQ(written.size(), src.size());
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

}  // namespace

// An incremental update of a signed document writes the numbers of the
// objects it rewrites as the file spelled them; other documents get the
// writer's own form. Whether a document is signed is the installed test's
// answer (the forms layer installs one at library start).
TEST(SignedSave, UpdatesOfSignedDocumentsKeepTheSpellingOfNumbers) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(3, "<< /A 0.50 /B [1.250 -.5 7] /C 3 >>");
  const std::string pdf = b.FinishClassic("/Root 1 0 R");
  const SignedDocumentTest before = GetSignedDocumentTest();
  struct Case {
    SignedDocumentTest test;
    const char* expected;
  } cases[] = {
      {[](SDFDoc&) { return true; }, "<</A 0.50/B[1.250 -.5 7]/C 4>>"},
      {[](SDFDoc&) { return false; }, "<</A 0.5/B[1.25 -0.5 7]/C 4>>"},
      {nullptr, "<</A 0.5/B[1.25 -0.5 7]/C 4>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    SetSignedDocumentTest(c.test);
    SDFDoc doc(pdf.data(), pdf.size());
    doc.GetObj(3)->PutNew<Number>("C", 4);
    const Byte* out = nullptr;
    UInt64 size = 0;
    doc.SaveToBuffer(out, size, SDFDoc::e_incremental);
    const std::string update(reinterpret_cast<const char*>(out) + pdf.size(), size - pdf.size());
    EXPECT_NE(update.find(c.expected), std::string::npos) << update;
  }
  SetSignedDocumentTest(before);
}

}  // namespace zel::SDF
