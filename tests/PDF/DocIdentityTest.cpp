// The document's instance identity, the writer cache reset it drives, the
// reply-reference test of the annotation merge, and a pending signature
// that goes when its field's value changes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "FormTestDocs.h"
#include "PDF/Field.h"
#include "PDF/Forms/DocIdentity.h"
#include "PDF/Forms/MergeHelpers.h"
#include "ReaderTestUtil.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SignatureManager.h"

namespace zel {
namespace PDF {
namespace {

TEST(DocIdentityTest, UUIDIsMadeOnceAndIsVersion4) {
  SDF::SDFDoc a, b;
  const DocumentUUID ua = GetDocumentUUID(a);
  EXPECT_EQ(GetDocumentUUID(a), ua);
  EXPECT_NE(GetDocumentUUID(b), ua);
  EXPECT_EQ(ua[6] & 0xF0, 0x40);
  EXPECT_EQ(ua[8] & 0xC0, 0x80);
  const auto [hi, lo] = UUIDWords(ua);
  EXPECT_EQ(hi >> 56, ua[0]);
  EXPECT_EQ(lo & 0xFF, ua[15]);
  // Concurrent first requests agree on one identity.
  SDF::SDFDoc c;
  std::vector<DocumentUUID> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = GetDocumentUUID(c); });
  for (std::thread& t : threads) t.join();
  for (const DocumentUUID& u : seen) EXPECT_EQ(u, seen[0]);
}

TEST(DocIdentityTest, WriterCachesFollowTheDocument) {
  SDF::SDFDoc a, b;
  WriterCacheRecord<std::map<int, int>, std::map<int, int>> record;
  EXPECT_EQ(SyncWriterCaches(record, a), GetDocumentUUID(a));
  record.doc_cache[1] = 1;
  record.call_cache[1] = 1;
  SyncWriterCaches(record, a);  // the same document keeps its cache
  EXPECT_EQ(record.doc_cache.size(), 1u);
  EXPECT_TRUE(record.call_cache.empty());
  record.call_cache[1] = 1;
  SyncWriterCaches(record, b);
  EXPECT_TRUE(record.doc_cache.empty());
  EXPECT_TRUE(record.call_cache.empty());
  EXPECT_EQ(record.doc, &b);
  // Another identity at the same address counts as another document.
  record.doc_cache[1] = 1;
  record.uuid[0] ^= 1;
  SyncWriterCaches(record, b);
  EXPECT_TRUE(record.doc_cache.empty());
}

TEST(DocIdentityTest, ReplyReferences) {
  test::OnePageDoc d = test::MakePage({"0 0 1 1 re f"}, "<<>>",
                                      {{10, "<< /Type /Annot /Subtype /Text /NM (note-1) >>"},
                                       {11, "<< /Type /Annot /Subtype /Text >>"},
                                       {12, "(note-1)"},
                                       {13, "(note-2)"},
                                       {14, "<< /Type /Annot /Subtype /Text /NM (x) >>"},
                                       {15, "7"}});
  SDF::Obj* named = d.doc->GetObj(10);
  SDF::Obj* unnamed = d.doc->GetObj(11);
  const std::string generated = GenerateName(unnamed, 0);
  SDF::Str generated_str{StringRef(generated)};
  auto count = [](SDF::Obj* a, SDF::Obj* b) { return a == b->Resolve() ? 0 : 1; };
  const struct {
    SDF::Obj* existing;
    SDF::Obj* imported;
    bool same;
  } cases[] = {
      {nullptr, nullptr, true},
      {named, nullptr, false},
      {nullptr, d.doc->GetObj(12), false},
      {named, d.doc->GetObj(12), true},      // the existing NM
      {named, d.doc->GetObj(13), false},
      {unnamed, &generated_str, true},       // the generated name stands for a missing NM
      {unnamed, d.doc->GetObj(12), false},
      {named, &generated_str, false},        // an existing NM is never matched by a generated name
      {d.doc->GetObj(12), d.doc->GetObj(12), true},  // two strings
      {d.doc->GetObj(13), d.doc->GetObj(12), false},
      {named, d.doc->GetObj(15), false},     // no string, no dictionary
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(CompareReplyReferences(cases[i].existing, cases[i].imported), cases[i].same) << "case " << i;
  // Dictionaries go through the annotation comparison; without one they differ.
  SDF::Obj* named_r = named->Resolve();
  EXPECT_TRUE(CompareReplyReferences(named_r, named_r, count));
  EXPECT_FALSE(CompareReplyReferences(named_r, d.doc->GetObj(14)->Resolve(), count));
  EXPECT_FALSE(CompareReplyReferences(named_r, named_r));
}

class NoSigner : public SDF::SignatureHandler {
 public:
  void AppendData(const Byte*, std::size_t) override {}
  bool Reset() override { return true; }
  std::vector<Byte> CreateSignature() override { return {}; }
};

TEST(DocIdentityTest, ChangingTheValueCancelsThePendingSignature) {
  const struct {
    const char* value;  // the new value's dictionary, or null to clear
    bool pending_after;
  } cases[] = {
      {nullptr, false},
      {"<< /Type /Sig /Contents <00> >>", true},    // another signature dictionary keeps it
      {"<< /Type /DocTimeStamp >>", false},
      {"<< /Contents <00> >>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "null");
    std::map<int, std::string> objects = {{20, "<< /T (s) /FT /Sig /V 31 0 R >>"}, {31, "<< /Type /Sig >>"}};
    if (c.value) objects[40] = c.value;
    PDFDoc doc = test::FormDoc("[20 0 R]", objects);
    SDF::SDFDoc& sdf = doc.GetSDFDoc();
    SDF::SignatureManager& sm = SDF::GetSignatureManager(sdf.GetImpl());
    sm.SetPendingSignature(sm.AddSignatureHandler(std::make_unique<NoSigner>()), sdf.GetObj(31));
    ASSERT_TRUE(sm.IsPending());
    Field field(sdf.GetObj(20)->Resolve());
    field.SetValue(c.value ? sdf.GetObj(40)->Resolve() : nullptr, false);
    EXPECT_EQ(sm.IsPending(), c.pending_after);
  }
  // A signature pending for another dictionary stays.
  PDFDoc doc = test::FormDoc("[20 0 R]", {{20, "<< /T (s) /FT /Sig /V 31 0 R >>"},
                                          {31, "<< /Type /Sig >>"},
                                          {32, "<< /Type /Sig >>"}});
  SDF::SignatureManager& sm = SDF::GetSignatureManager(doc.GetSDFDoc().GetImpl());
  sm.SetPendingSignature(sm.AddSignatureHandler(std::make_unique<NoSigner>()), doc.GetSDFDoc().GetObj(32));
  Field(doc.GetSDFDoc().GetObj(20)->Resolve()).SetValue(nullptr, false);
  EXPECT_TRUE(sm.IsPending());
}

}  // namespace
}  // namespace PDF
}  // namespace zel
