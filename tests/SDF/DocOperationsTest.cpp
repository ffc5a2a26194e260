/*
 * Builds small PDF files in memory or starts from an empty document, runs a document-wide
 * operation and checks the result by pointer, by written text or by count. The cases cover catalog
 * and encryption lookups, the rewrite of the metadata filter, marking and renumbering of entries,
 * locking, conformance findings and objects the document owns. Each test makes its own documents,
 * yet the file move listener and the XFA reader are registered outside them as pointers to locals,
 * so those two tests must unregister them before they return.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Filters/CWrapFilterBase.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/ThreadSafeFilter.h"
#include "SDF/DocHooks.h"
#include "SDF/DocLockGuard.h"
#include "SDF/Indirect.h"
#include "SDF/ObjVisitor.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityManager.h"
#include "SDFTestUtil.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace SDF {
namespace {

using testing_support::PdfBuilder;

std::unique_ptr<SDFDoc> Open(const std::string& bytes) {
  return std::make_unique<SDFDoc>(bytes.data(), bytes.size());
}

// A catalog with a one-page tree; `extra` goes into the catalog.
std::string OnePageFile(const std::string& extra,
                        const std::vector<std::pair<int, std::string>>& more_objects = {}) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + extra + " >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  for (const auto& [num, body] : more_objects) b.Object(num, body);
  return b.FinishClassic("/Root 1 0 R");
}

TEST(DocOperations, CatalogQueries) {
  // NeedsRendering has to be the boolean true; the number 1 does not count. CO and Dests are only
  // looked for, not checked: an empty array and the plain number 7 are enough.
  struct Case {
    const char* catalog;
    bool needs_rendering;
    bool calculation_order;
    bool has_dests;
  } cases[] = {
      {"/NeedsRendering true /AcroForm << /CO [] >> /Names << /Dests 7 >>", true, true, true},
      {"/NeedsRendering false /AcroForm << /Fields [] >>", false, false, false},
      {"/NeedsRendering 1 /Names << /JavaScript 1 >>", false, false, false},
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.catalog);
    auto doc = Open(OnePageFile(c.catalog));
    ASSERT_FALSE(doc->IsRepaired());
    EXPECT_EQ(doc->HasSinglePageNeedsRendering(), c.needs_rendering);
    EXPECT_EQ(doc->HasCalculationOrder(), c.calculation_order);
    Obj* dests = nullptr;
    EXPECT_EQ(doc->FindNamesEntry(Name("Dests"), dests), c.has_dests);
    EXPECT_EQ(doc->FindNamesEntry("Dests") != nullptr, c.has_dests);
  }
}

TEST(DocOperations, NeedsRenderingCountsAMissingPageCountAsOne) {
  // The tree holds one page in each case, so the answers come from Count itself, not from counting
  // Kids. A Count that is present but no number, as in /One, is not taken as 1.
  struct Case {
    const char* count;  // the page tree's Count entry
    bool single;
  } cases[] = {{"/Count 1", true}, {"", true}, {"/Count 2", false}, {"/Count /One", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /NeedsRendering true >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] " + std::string(c.count) + " >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    auto doc = Open(b.FinishClassic("/Root 1 0 R"));
    EXPECT_EQ(doc->HasSinglePageNeedsRendering(), c.single);
  }
}

TEST(DocOperations, RootLookups) {
  SDFDoc empty;
  // Caught by hand rather than with EXPECT_THROW, because the message and the condition are
  // compared too. GetRoot throws without a catalog, while the two queries after it answer null and
  // false.
  try {
    empty.GetImpl().GetRoot();
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Doc root not found");
    EXPECT_STREQ(e.GetCondition(), "root");
  }
  EXPECT_EQ(empty.FindNamesEntry("Dests"), nullptr);
  EXPECT_FALSE(empty.HasSinglePageNeedsRendering());

  // While a download runs the placeholder catalog answers.
  struct Download : iDownloadState {
    Obj* placeholder = nullptr;
    bool complete = false;
    // Points to a flag outside the document, since the document owns the state object and both are
    // gone by the time the flag is checked.
    bool* released = nullptr;
    bool IsDownloadComplete() const override { return complete; }
    Obj* GetPlaceholderCatalog() const override { return placeholder; }
    bool ReleaseForDocument() override {
      *released = true;
      return false;
    }
  };
  bool released = false;
  {
    auto doc = Open(OnePageFile(""));
    Obj* real = doc->GetRoot();
    auto dl = std::make_unique<Download>();
    dl->placeholder = doc->CreateIndirectDict();
    dl->released = &released;
    Download* state = dl.get();
    doc->GetImpl().SetDownloadState(std::move(dl));
    EXPECT_EQ(doc->GetRoot(), state->placeholder);
    state->complete = true;
    EXPECT_EQ(doc->GetRoot(), real);
  }
  EXPECT_TRUE(released);
}

TEST(DocOperations, SecurityHandlerInfo) {
  // The value -7 marks a field the call left alone. R 3.5 gives 4 and 2.5 gives 2, a half going to
  // the even neighbour, while V 2.9 is cut to 2. With Filter alone, R stays untouched, V becomes 0
  // and the length 40. Without Filter, or with a string in place of the dictionary, the call fails
  // and none of the three is written.
  struct Case {
    const char* encrypt;
    bool ok;
    Int32 r, v, length;
  } cases[] = {
      {"<< /Filter /Standard /R 3.5 /V 2.9 >>", true, 4, 2, 40},
      {"<< /Filter /Standard /R 2.5 /V 1 /Length 128 >>", true, 2, 1, 128},
      {"<< /Filter /Standard >>", true, -7, 0, 40},
      {"<< /V 2 >>", false, -7, -7, -7},
      {"(not a dictionary)", false, -7, -7, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encrypt);
    SDFDoc doc;
    doc.GetTrailer()->Put("Encrypt", doc.CreateIndirectDict());
    // The encryption dictionary is built from the keys the case names.
    Obj* enc = nullptr;
    if (c.encrypt[0] == '(') {
      enc = doc.CreateIndirectString(reinterpret_cast<const Byte*>("x"), 1);
    } else {
      enc = doc.CreateIndirectDict();
      const std::string t = c.encrypt;
      if (t.find("/Filter") != std::string::npos) enc->PutNew<Name>("Filter", "Standard");
      auto num = [&](const char* key) {
        // The slash and the trailing space make the search match a whole key, so R is not found in
        // a longer name that starts with R. std::stod then stops at the first character that is no
        // part of the number.
        const std::string k = std::string("/") + key + " ";
        const size_t at = t.find(k);
        if (at != std::string::npos) enc->PutNew<Number>(key, std::stod(t.substr(at + k.size())));
      };
      num("R");
      num("V");
      num("Length");
    }
    doc.GetTrailer()->Put("Encrypt", enc);
    Obj* out = nullptr;
    std::string filter;
    DocSecHdlrInfo info;
    info.m_revision = info.m_version = info.m_key_length_bits = -7;
    EXPECT_EQ(doc.GetImpl().GetDocSecHdlrInfo(out, filter, info), c.ok);
    if (c.ok) {
      EXPECT_EQ(filter, "Standard");
    }
    EXPECT_EQ(info.m_revision, c.r);
    EXPECT_EQ(info.m_version, c.v);
    EXPECT_EQ(info.m_key_length_bits, c.length);
  }
}

// A saving handler that leaves metadata unencrypted.
class ClearMetadataHandler : public test::XorSecurityHandler {
 public:
  bool EncryptsMetadata() const override { return false; }
  SecurityHandler* Clone() const override { return new ClearMetadataHandler(*this); }
};

TEST(DocOperations, CryptFilterGoesFirstInMetadataFilter) {
  // Crypt goes in front of the existing filters, and a single name becomes an array to make room.
  // A reference is followed: 9 holds [/RL] and gives [/Crypt /RL], while 8 does not exist and
  // counts as no filter, as does the number 5. DecodeParms are matched to filters by position, so
  // they gain a leading null for Crypt. A reference to one dictionary is kept as 10 0 R, but one
  // to a list, 11, is replaced by a direct list that can take the extra null.
  struct Case {
    const char* filter;  // the metadata stream's Filter entry, or empty
    const char* result;
    const char* parms = nullptr;  // the DecodeParms after, when there are any
  } cases[] = {
      {"/Filter /FlateDecode", "[/Crypt /FlateDecode]"},
      {"/Filter [/AHx /FlateDecode]", "[/Crypt /AHx /FlateDecode]"},
      {"/Filter 9 0 R", "[/Crypt /RL]"},
      {"/Filter 8 0 R", "[/Crypt]"},
      {"/Filter 5", "[/Crypt]"},
      {"", "[/Crypt]"},
      {"/Filter [/Crypt /FlateDecode]", "[/Crypt /FlateDecode]"},  // saved before: not a second time
      {"/Filter /Crypt", "/Crypt"},
      // Parameters stay with their filters.
      {"/Filter /FlateDecode /DecodeParms << /Predictor 12 >>", "[/Crypt /FlateDecode]", "[null <</Predictor 12>>]"},
      {"/Filter [/AHx /FlateDecode] /DecodeParms [null << /Predictor 12 >>]", "[/Crypt /AHx /FlateDecode]",
       "[null null <</Predictor 12>>]"},
      {"/Filter /FlateDecode /DecodeParms 10 0 R", "[/Crypt /FlateDecode]", "[null 10 0 R]"},
      {"/Filter [/FlateDecode] /DecodeParms 11 0 R", "[/Crypt /FlateDecode]", "[null <</Columns 4>>]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    auto doc = Open(OnePageFile(
        "/Metadata 4 0 R",
        {{4, "<< /Type /Metadata " + std::string(c.filter) + " /Length 0 >>\nstream\n\nendstream"},
         {9, "[/RL]"}, {10, "<< /Columns 4 >>"}, {11, "[<< /Columns 4 >>]"}}));
    ASSERT_FALSE(doc->IsRepaired());
    SDFDocImpl& impl = doc->GetImpl();
    // Three calls on one document. The first two return null, since the filter is added only when
    // there is a saving handler and that handler leaves metadata unencrypted; the third meets both
    // conditions and edits the stream's dictionary.
    EXPECT_EQ(impl.AddCryptFilterToMetadata(), nullptr) << "no saving handler";
    impl.SetSavingSecurityHandler(std::make_unique<test::XorSecurityHandler>());
    EXPECT_EQ(impl.AddCryptFilterToMetadata(), nullptr) << "metadata encrypted";
    impl.SetSavingSecurityHandler(std::make_unique<ClearMetadataHandler>());
    Obj* metadata = impl.AddCryptFilterToMetadata();
    ASSERT_NE(metadata, nullptr);
    Obj* filter = metadata->FindObj("Filter");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(test::WriteToString(*filter->Resolve()), c.result);
    EXPECT_EQ(test::WriteToString(*doc->FindEntry(9)->GetRefObj()), "[/RL]") << "a shared filter array stays";
    if (c.parms) {
      Obj* parms = metadata->FindObj("DecodeParms");
      ASSERT_NE(parms, nullptr);
      EXPECT_EQ(test::WriteToString(*parms), c.parms);
      EXPECT_EQ(test::WriteToString(*doc->FindEntry(11)->GetRefObj()), "[<</Columns 4>>]") << "a shared list stays";
    }
  }
}

TEST(DocOperations, FileIdentifiers) {
  SDFDoc doc;
  std::vector<Byte> a, b;
  doc.GenerateFileID(a);
  doc.GenerateFileID(b);
  ASSERT_EQ(a.size(), 16u);
  EXPECT_NE(a, b) << "two identifiers in one second still differ";
}

TEST(DocOperations, OneReplacementFontServesEveryResourceDictionary) {
  SDFDoc doc;
  Indirect* res1 = doc.CreateIndirectDict();
  Indirect* res2 = doc.CreateIndirectDict();
  res2->PutNew<Dict>("Font");
  res2->FindObj("Font")->PutNew<Name>("F0", "Kept");
  EXPECT_EQ(doc.CreateAndAddReplacementFontDictToResourceDict(nullptr, "F1"), nullptr);
  EXPECT_EQ(doc.CreateAndAddReplacementFontDictToResourceDict(res1, nullptr), nullptr);
  // The first dictionary has no Font entry, so the call creates one; the second has one with F0,
  // which must survive. Both get the same indirect font under different names, so a repeated call
  // reuses the font already made.
  Obj* f1 = doc.CreateAndAddReplacementFontDictToResourceDict(res1, "F1");
  Obj* f2 = doc.CreateAndAddReplacementFontDictToResourceDict(res2, "F9");
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1, f2);
  EXPECT_TRUE(f1->IsIndirect());
  EXPECT_EQ(test::WriteToString(*f1->Resolve()),
            "<</BaseFont/Helvetica/Encoding/WinAnsiEncoding/Subtype/Type1/Type/Font>>");
  EXPECT_EQ(res1->FindObj("Font")->FindObj("F1"), f1);
  EXPECT_EQ(res2->FindObj("Font")->FindObj("F9"), f1);
  EXPECT_NE(res2->FindObj("Font")->FindObj("F0"), nullptr);
}

TEST(DocOperations, MarkReferencedObjects) {
  // 5 refers to a free entry (6); 7 is unreachable; 8 refers to itself.
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Loop 8 0 R >>");
  b.Object(5, "[6 0 R]");
  b.Object(7, "(unreachable)");
  b.Object(8, "<< /Self 8 0 R >>");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  auto doc = Open(bytes);
  ASSERT_FALSE(doc->IsRepaired());
  // One reference to a free entry was repaired.
  EXPECT_EQ(doc->GetImpl().MarkReferencedObjects(), 1u);
  // Number 6 is on the list because object 5 refers to it, free or not. Object 8 refers to itself,
  // and the walk still ends.
  for (UInt32 n : {1u, 2u, 3u, 5u, 6u, 8u}) {
    SCOPED_TRACE(n);
    ASSERT_NE(doc->FindEntry(n), nullptr);
    EXPECT_TRUE(doc->FindEntry(n)->IsMarked());
  }
  EXPECT_FALSE(doc->FindEntry(7)->IsMarked());
  // The free entry now holds the shared null and is in use, to be saved.
  Indirect* six = doc->FindEntry(6);
  EXPECT_FALSE(six->IsFree());
  EXPECT_TRUE(six->IsDirty());
  EXPECT_EQ(six->GetLoadedTarget(), doc->GetImpl().GetSharedNull());
}

// The marking walk holds its own stack: direct nesting far past what the
// call stack could take reaches the reference at the bottom. A second walk
// finds nothing left to repair.
TEST(DocOperations, MarkReferencedObjectsThroughDeepNesting) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(3, "(deep)");
  auto doc = Open(b.FinishClassic("/Root 1 0 R"));
  Obj* cur = doc->GetRoot()->PutNew<Array>("Deep");
  // Each turn adds two levels, a dictionary and the array under its K, so the reference pushed
  // below lies about 400000 levels down.
  for (int i = 0; i < 200000; ++i) cur = cur->PushBackNew<Dict>()->PutNew<Array>("K");
  cur->PushBack(doc->GetObj(3));
  EXPECT_EQ(doc->GetImpl().MarkReferencedObjects(), 0u);
  EXPECT_TRUE(doc->FindEntry(3)->IsMarked());
  doc->GetRoot()->Erase("Deep");
}

TEST(DocOperations, AcceptAllAndSwapEntries) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(3, "(three)");
  b.Object(5, "(five)");
  auto doc = Open(b.FinishClassic("/Root 1 0 R"));
  struct Counter : ObjVisitor {
    int strings = 0, dicts = 0;
    void VisitStr(Str&) override { ++strings; }
    void VisitDict(Dict&) override { ++dicts; }
  } counter;
  doc->GetImpl().AcceptAll(counter);
  EXPECT_EQ(counter.strings, 2);
  EXPECT_EQ(counter.dicts, 2);  // the trailer is not visited

  Indirect* three = doc->FindEntry(3);
  Indirect* five = doc->FindEntry(5);
  // The Indirect objects themselves change places and numbers and keep their values, so pointers
  // taken before the swap stay valid. Both become dirty, as each must be saved under its new
  // number.
  doc->GetImpl().SwapXRefEntries(3, 5);
  EXPECT_EQ(doc->FindEntry(5), three);
  EXPECT_EQ(doc->FindEntry(3), five);
  EXPECT_EQ(three->GetObjNum(), 5u);
  EXPECT_EQ(five->GetObjNum(), 3u);
  EXPECT_TRUE(three->IsDirty() && five->IsDirty());
  EXPECT_EQ(test::WriteToString(*three->Resolve()), "(three)");
  // A swap with a free entry moves the free entry too.
  doc->GetImpl().SwapXRefEntries(5, 4);
  // The entry called three sat at 5 after the first swap, so it now sits at 4, and the free entry
  // has become number 5.
  EXPECT_EQ(doc->FindEntry(4), three);
  ASSERT_NE(doc->FindEntry(5), nullptr);
  EXPECT_TRUE(doc->FindEntry(5)->IsFree());
  EXPECT_EQ(doc->FindEntry(5)->GetObjNum(), 5u);
  // Number 99 lies beyond the table, whose highest object is 5; the swap throws instead of adding
  // an entry.
  EXPECT_THROW(doc->GetImpl().SwapXRefEntries(1, 99), Common::Exception);
}

TEST(DocOperations, FilePathMovesAreNotified) {
  struct Listener : iFileMoveListener {
    std::vector<std::pair<std::string, std::string>> moves;
    void NotifyFileMoved(const std::string& a, const std::string& b) override { moves.emplace_back(a, b); }
  } listener;
  // The registered pointer is to a local, so it is reset to null below before the listener goes
  // out of scope; that also sets up the call without a listener.
  SetFileMoveListener(&listener);
  SDFDoc doc;
  SDFDocImpl& impl = doc.GetImpl();
  impl.SetFilePath("/tmp/a.pdf");  // first path: no move
  impl.SetFilePath("/tmp/a.pdf");  // same path: no move
  impl.SetFilePath("/tmp/b.pdf");
  SetFileMoveListener(nullptr);
  impl.SetFilePath("/tmp/c.pdf");  // no listener
  ASSERT_EQ(listener.moves.size(), 1u);
  EXPECT_EQ(listener.moves[0].first, "/tmp/a.pdf");
  EXPECT_EQ(listener.moves[0].second, "/tmp/b.pdf");
  EXPECT_EQ(impl.GetFilePath(), "/tmp/c.pdf");
}

TEST(DocOperations, XFADatasetsReachTheReaderOnce) {
  // Reads each packet it is given to the end, so the test can compare contents and order. With
  // fail set it throws only after storing the packet, which lets the last check tell a reader that
  // failed from one that was not called.
  struct Reader : iXFADatasetsReader {
    std::vector<std::string> packets;
    bool fail = false;
    void ReadDatasets(SDFDoc&, Filters::Filter& xml) override {
      Filters::FilterReader r(&xml);
      std::vector<Byte> bytes;
      r.ReadAll(bytes);
      packets.emplace_back(bytes.begin(), bytes.end());
      if (fail) ZEL_THROW("reader failed");
    }
  } reader;
  SetXFADatasetsReader(&reader);
  // XFA is read as pairs of name and stream. The first case skips template; the second passes on
  // both datasets in array order. In the third, the value after datasets is a string and the last
  // name has no value, so nothing is read. A lone stream in place of the array carries no names
  // and gives nothing either.
  struct Case {
    const char* xfa;
    std::vector<std::string> packets;
  } cases[] = {
      {"[(template) 4 0 R (datasets) 5 0 R]", {"<xfa:datasets/>"}},
      {"[(datasets) 5 0 R (datasets) 4 0 R]", {"<xfa:datasets/>", "<template/>"}},
      {"[(datasets) (x) (datasets)]", {}},
      {"4 0 R", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xfa);
    // Cleared before opening, because the packets arrive while the document is being opened.
    reader.packets.clear();
    auto doc = Open(OnePageFile("/AcroForm << /XFA " + std::string(c.xfa) + " >>",
                                {{4, "<< /Length 11 >>\nstream\n<template/>\nendstream"},
                                 {5, "<< /Length 15 >>\nstream\n<xfa:datasets/>\nendstream"}}));
    EXPECT_EQ(reader.packets, c.packets);
    doc->GetImpl().InitXFAData();  // prepared once only
    EXPECT_EQ(reader.packets.size(), c.packets.size());
  }
  // A reader that fails leaves the document open.
  reader.fail = true;
  reader.packets.clear();
  auto doc = Open(OnePageFile("/AcroForm << /XFA [(datasets) 5 0 R] >>",
                              {{5, "<< /Length 15 >>\nstream\n<xfa:datasets/>\nendstream"}}));
  EXPECT_EQ(reader.packets.size(), 1u);
  EXPECT_FALSE(doc->IsRepaired());
  SetXFADatasetsReader(nullptr);
}

// An application's filter: every call forwards to a buffer reader.
class AppFilter : public Filters::CWrapFilterBase {
 public:
  explicit AppFilter(const std::string& bytes)
      : m_bytes(bytes), m_inner(std::make_unique<Filters::ExtBufInputFilter>(m_bytes.data(), m_bytes.size())) {}
  Byte* Begin() override { return m_inner->Begin(); }
  UInt64 Size() override { return m_inner->Size(); }
  void Consume(UInt64 n) override { m_inner->Consume(n); }
  UInt64 Count() override { return m_inner->Count(); }
  UInt64 SetCount(UInt64 n) override { return m_inner->SetCount(n); }
  void Flush() override {}
  bool IsInputFilter() const override { return true; }
  bool CanSeek() const override { return true; }
  void Seek(Int64 offset, Filters::SeekOrigin origin) override { m_inner->Seek(offset, origin); }
  Int64 Tell() override { return m_inner->Tell(); }
  // A new reader over its own copy of the bytes, starting at the beginning; the two share no
  // position.
  Ptr CreateInputIterator() override { return std::make_unique<AppFilter>(m_bytes); }
  UInt64 Process() override { return m_inner->Process(); }

 private:
  // Declared before m_inner, which is built over this buffer. Members are initialised in
  // declaration order and destroyed in reverse, so swapping the two would build the reader over a
  // string that does not exist yet.
  std::string m_bytes;
  Filters::Filter::Ptr m_inner;
};

TEST(DocOperations, ApplicationFiltersAreReadThroughAThreadSafeFamily) {
  const std::string bytes = OnePageFile("", {{4, "(payload)"}});
  Filters::Filter::Ptr input = std::make_unique<AppFilter>(bytes);
  SDFDoc doc(input);
  EXPECT_EQ(input, nullptr);
  // The constructor has taken the filter out of the caller's pointer, leaving it null. The
  // document's file is now a ThreadSafeFilter and not the AppFilter itself, which does no locking
  // of its own.
  EXPECT_NE(dynamic_cast<Filters::ThreadSafeFilter*>(doc.GetImpl().GetFile()), nullptr);
  EXPECT_FALSE(doc.IsRepaired());
  EXPECT_EQ(test::WriteToString(*doc.GetObj(4)->Resolve()), "(payload)");
}

TEST(DocOperations, LockGuardCountsExclusiveHolders) {
  SDFDoc doc;
  SDFDocImpl& impl = doc.GetImpl();
  int notified = 0;
  {
    DocLockGuard writer(doc, true);
    // Expected to run once in all, although the guard is released early, released again and then
    // destroyed.
    writer.SetNotification([&] { ++notified; });
    EXPECT_EQ(impl.GetExclusiveCount(), 1u);
    {
      DocLockGuard again(doc, true);  // recursive on the same thread
      EXPECT_EQ(impl.GetExclusiveCount(), 2u);
    }
    EXPECT_EQ(impl.GetExclusiveCount(), 1u);
    writer.Release();
    EXPECT_FALSE(writer.IsLocked());
    writer.Release();  // a second release does nothing
  }
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(impl.GetExclusiveCount(), 0u);
  // Readers on other threads share the lock.
  DocLockGuard reader(doc, false);
  // A plain bool is enough: it is read after join, which orders the thread's write before the
  // read. Were shared holders to exclude each other, r2 would wait for the reader held here and
  // join would not return.
  bool other_read = false;
  std::thread t([&] {
    DocLockGuard r2(doc, false);
    other_read = true;
  });
  t.join();
  EXPECT_TRUE(other_read);
  // The count covers exclusive holders alone; the shared guard still held here leaves it at 0.
  EXPECT_EQ(impl.GetExclusiveCount(), 0u);
}

TEST(DocOperations, ConformanceLevelFromOpeningGatesFindings) {
  const std::string file = OnePageFile("");
  SDFDoc plain(file.data(), file.size());
  SDFDoc checked(file.data(), file.size(), true, 4);
  EXPECT_EQ(plain.GetConformanceLevel(), 0);
  EXPECT_EQ(checked.GetConformanceLevel(), 4);
  // Opening found what the file itself breaks (its trailer has no ID).
  EXPECT_EQ(checked.GetFindings(), std::set<Int32>({FindingCode(Finding::e_trailer_id)}));
  // Drops the trailer finding, so that the sets compared below hold only what this test records.
  checked.ClearFindings();
  for (SDFDoc* doc : {&plain, &checked}) {
    doc->RecordFinding(Finding::e_blend_mode, kPdfA2To4Levels);  // 4 lies inside
    doc->RecordFinding(Finding::e_too_many_colorants, kPdfA1Levels);  // never: 4 lies outside
  }
  EXPECT_TRUE(plain.GetFindings().empty());
  EXPECT_EQ(checked.GetFindings(), std::set<Int32>({FindingCode(Finding::e_blend_mode)}));
  // A finding met twice is one marked entry of the document's log.
  checked.RecordFinding(Finding::e_blend_mode, kPdfA2To4Levels);
  EXPECT_EQ(checked.GetFindingLog().Size(), 1u);
  EXPECT_TRUE(checked.GetFindingLog().IsMarked(FindingCode(Finding::e_blend_mode)));
  checked.ClearFindings();
  EXPECT_TRUE(checked.GetFindings().empty());
}

TEST(DocOperations, OwnedObjectsAreReplacedAndLiveWithTheDocument) {
  SDFDoc doc;
  EXPECT_EQ(doc.FindOwnedObject("k"), nullptr);
  Obj* first = doc.SetOwnedObject("k", MakeObj<Dict>());
  // This pointer must not be used after the next call, which deletes the object behind it.
  EXPECT_EQ(doc.FindOwnedObject("k"), first);
  // The earlier object is deleted when replaced (ASan sees a leak otherwise).
  Obj* second = doc.SetOwnedObject("k", MakeObj<Array>());
  EXPECT_EQ(doc.FindOwnedObject("k"), second);
  EXPECT_TRUE(second->IsArray());
}

}  // namespace
}  // namespace SDF
}  // namespace zel
