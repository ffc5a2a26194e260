#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>

#include <boost/filesystem.hpp>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/DocReadLock.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLinarDoc.h"
#include "SDF/SecurityHandler.h"
#include "SDF/TempFile.h"
#include "SDFTestUtil.h"
#include "SaveTestUtil.h"
#include "support/TempDir.h"
#include "support/TestData.h"
#include "support/Thrown.h"

namespace zel::SDF {
namespace {

using testing_support::kNoException;
using testing_support::TempDir;
using testing_support::ThrownMessage;

std::string Decoded(Obj* stream) {
  auto f = stream->GetDecodedStream();
  Filters::FilterReader r(f.get());
  std::string out;
  char buf[512];
  while (std::size_t n = r.Read(buf, sizeof buf)) out.append(buf, n);
  return out;
}

std::string Title(SDFDoc& doc) {
  Obj* t = doc.GetTrailer()->Resolve()->FindObj("Info")->FindObj("Title");
  return std::string(reinterpret_cast<const char*>(t->GetBuffer()), t->Size());
}

void SetTitle(SDFDoc& doc, const std::string& text) {
  doc.GetTrailer()->Resolve()->FindObj("Info")->PutNew<Str>(
      "Title", reinterpret_cast<const Byte*>(text.data()), static_cast<UInt32>(text.size()));
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Full saves in each cross-reference form reopen with equal objects and
// the file layout the writer promises.
TEST(FullSave, RoundTripsInEachForm) {
  struct Case {
    const char* name;
    bool xref_stream_source;
    UInt32 flags;
    bool expect_classic;
  };
  const Case cases[] = {
      {"classic source, classic out", false, SDFDoc::e_classic_xref, true},
      {"classic source, stream out", false, 0x04, false},
      {"stream source, classic out", true, SDFDoc::e_classic_xref, true},
      {"stream source, stream out", true, 0x04, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = SmallPdf(c.xref_stream_source);
    SDFDoc doc(src.data(), src.size());
    SetTitle(doc, "Changed");
    const std::string out = SaveToString(doc, c.flags);
    EXPECT_EQ(out.rfind("%PDF-1.7\r%\xE2\xE3\xCF\xD3\r\n", 0), 0u);
    EXPECT_TRUE(EndsWith(out, "%%EOF\n"));
    EXPECT_EQ(out.find("xref\r0 ") != std::string::npos, c.expect_classic);
    if (c.expect_classic) {
      // The trailer of a former stream carries none of the stream's keys.
      // (Read back as a dictionary: the file ID's random bytes may hold
      // any key's letters.)
      ASSERT_NE(out.rfind("trailer\r"), std::string::npos);
      SDFDoc saved(out.data(), out.size());
      Obj* trailer = saved.GetTrailer();
      ASSERT_NE(trailer, nullptr);
      for (const char* key : {"Type", "Length", "W", "Index", "Filter", "DecodeParms", "Prev"})
        EXPECT_EQ(trailer->FindObj(key), nullptr) << key;
      Obj* size = trailer->FindObj("Size");
      ASSERT_NE(size, nullptr);
      EXPECT_EQ(size->GetNumber(), static_cast<double>(doc.XRefSize()));
    }
    SDFDoc reread(out.data(), out.size());
    EXPECT_FALSE(reread.IsRepaired());
    EXPECT_EQ(Title(reread), "Changed");
    EXPECT_EQ(CompareDocs(reread, doc), "");
    // The saved document itself now reads from what it wrote.
    EXPECT_EQ(Decoded(doc.GetObj(4)->Resolve()), "BT /F1 12 Tf (Hello) Tj ET");
    EXPECT_EQ(Decoded(reread.GetObj(4)->Resolve()), "BT /F1 12 Tf (Hello) Tj ET");
  }
}

TEST(FullSave, UnchangedDocumentIsCopiedUnlessRepairedOrFlagged) {
  const std::string src = SmallPdf();
  {
    SDFDoc doc(src.data(), src.size());
    EXPECT_EQ(SaveToString(doc, 0), src);
  }
  {
    SDFDoc doc(src.data(), src.size());
    EXPECT_NE(SaveToString(doc, SDFDoc::e_classic_xref), src);
  }
  {
    // A table that had to be rebuilt is written anew, sound this time.
    std::string broken = src;
    broken.replace(broken.find("startxref\n") + 10, 3, "999");
    SDFDoc doc(broken.data(), broken.size());
    ASSERT_TRUE(doc.IsRepaired());
    const std::string out = SaveToString(doc, 0);
    EXPECT_NE(out, broken);
    SDFDoc reread(out.data(), out.size());
    EXPECT_FALSE(reread.IsRepaired());
    EXPECT_EQ(CompareDocs(reread, doc), "");
  }
}

TEST(FullSave, PruneDropsUnreachableAndRepairsDanglingReferences) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Extra 6 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  b.Object(4, "(nobody refers to me)");
  b.Object(7, "(nor to me)");
  const std::string src = b.FinishClassic("/Root 1 0 R");  // 5 and 6 are free
  SDFDoc doc(src.data(), src.size());
  const std::string out = SaveToString(doc, SDFDoc::e_prune_unreferenced | SDFDoc::e_classic_xref);
  EXPECT_EQ(out.find("nobody"), std::string::npos);
  EXPECT_EQ(out.find("nor to me"), std::string::npos);
  bool warned = false;
  for (const std::string& w : doc.GetSaveWarnings())
    warned |= w == "Corrupt file: a reference to a free object encountered.";
  EXPECT_TRUE(warned);
  SDFDoc reread(out.data(), out.size());
  EXPECT_TRUE(reread.FindEntry(4)->IsFree());
  EXPECT_TRUE(reread.GetRoot()->FindObj("Pages")->IsDict());
}

// The page placeholder stands for unreadable page-tree kids; once nothing
// refers to it a pruning save leaves it out without freeing it (it refuses
// to be made dirty), and it still serves later readers.
TEST(FullSave, PruneLeavesAnUnusedPagePlaceholderOut) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  const std::string src = b.FinishClassic("/Root 1 0 R");
  SDFDoc doc(src.data(), src.size());
  Indirect* placeholder = doc.GetDummyPage();
  const UInt32 num = placeholder->GetObjNum();
  const std::string out = SaveToString(doc, SDFDoc::e_prune_unreferenced | SDFDoc::e_classic_xref);
  EXPECT_EQ(out.find("612 792"), std::string::npos);
  EXPECT_TRUE(doc.GetDummyPage()->IsDummyPage());
  EXPECT_FALSE(doc.GetDummyPage()->IsFree());
  SDFDoc reread(out.data(), out.size());
  Indirect* entry = reread.FindEntry(num);
  EXPECT_TRUE(entry == nullptr || entry->IsFree());
  // A save that keeps it writes it, and leaves it as it was.
  EXPECT_NE(SaveToString(doc, SDFDoc::e_classic_xref).find("612 792"), std::string::npos);
  EXPECT_TRUE(doc.GetDummyPage()->IsDummyPage());
}

// Read without its security handler, an encrypted document still holds
// encrypted data: a save would write it without /Encrypt, so it is refused
// (and nothing is written) instead of reporting success.
TEST(FullSave, EncryptedDocumentWithoutItsHandlerIsNotSaved) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  b.Object(4, "<< /Filter /Standard /V 2 /R 3 /Length 128 /O (0123456789abcdef0123456789abcdef) "
              "/U (0123456789abcdef0123456789abcdef) /P -4 >>");
  const std::string src = b.FinishClassic("/Root 1 0 R /Encrypt 4 0 R /ID [<00112233> <00112233>]");
  for (UInt32 flags : {UInt32(SDFDoc::e_classic_xref), UInt32(0), UInt32(SDFDoc::e_incremental)}) {
    SCOPED_TRACE(flags);
    SDFDoc doc(src.data(), src.size());
    doc.CreateIndirectDict();
    EXPECT_NE(testing_support::ThrownMessage([&] { SaveToString(doc, flags); })
                  .find("The document is encrypted and its security handler was not initialized"),
              std::string::npos);
  }
}

// A file whose trailer names no catalog cannot become a PDF file: a save
// that would write it anew fails before anything is written or the trailer
// changes, whether the document was read (opening rebuilds its table, so
// an incremental save is refused as for any repaired file) or made in
// memory. The linearized save keeps its own refusal.
TEST(FullSave, DocumentWithoutCatalogIsNotSaved) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>");
  b.Object(2, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 10 10] >>");
  const std::string src = b.FinishClassic("/Info 1 0 R");
  const struct {
    UInt32 flags;
    const char* error;
  } cases[] = {
      {0, "Doc root not found"},
      {SDFDoc::e_classic_xref, "Doc root not found"},
      {SDFDoc::e_prune_unreferenced, "Doc root not found"},
      {SDFDoc::e_incremental, "repaired XRef table"},
      {SDFDoc::e_linear_layout, "The document contains no pages."},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string path = dir.File("out.pdf");
    std::remove(path.c_str());
    const std::string err = ThrownMessage([&] { doc->SaveToPath(path, c.flags); });
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(TempDir::Read(path).find("trailer"), std::string::npos);
    if (c.flags != SDFDoc::e_linear_layout) EXPECT_EQ(doc->GetTrailer()->Resolve()->FindObj("ID"), nullptr);
  }
  SDFDoc made;
  made.CreateIndirectDict();
  const std::string err = ThrownMessage([&] { SaveToString(made, 0); });
  EXPECT_EQ(err, "An error occurred while trying to save to memory buffer.\nDetailed error:\n\tDoc root not found");
  // With a catalog the same document saves.
  made.GetTrailer()->Resolve()->Put("Root", made.CreateIndirectDict());
  EXPECT_NE(SaveToString(made, 0).find("/Root"), std::string::npos);
}

TEST(FullSave, UnreadableObjectIsWrittenAsNullWithAWarning) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Bad 4 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  b.Object(4, "(unreadable)");
  std::string src = b.FinishClassic("/Root 1 0 R");
  // The table points at bytes that are no object header.
  src.replace(src.find("4 0 obj"), 7, "4 0 xbj");
  SDFDoc doc(src.data(), src.size());
  const std::string out = SaveToString(doc, SDFDoc::e_classic_xref);
  ASSERT_FALSE(doc.GetSaveWarnings().empty());
  EXPECT_EQ(doc.GetSaveWarnings()[0].rfind("Error loading the object. ", 0), 0u);
  EXPECT_NE(out.find("4 0 obj\rnull\rendobj\r"), std::string::npos);
}

// Incremental updates keep the source bytes and append one section.
// A cross-reference stream is a new object numbered after every other; an
// update lists only the changed entries and the stream's own. The stream's
// entry is free once the file is written.
TEST(XRefStreamSave, NumberedLastAndFreedAfterwards) {
  for (bool incremental : {false, true}) {
    SCOPED_TRACE(incremental ? "incremental" : "full");
    const std::string src = SmallPdf(true);
    SDFDoc doc(src.data(), src.size());
    const UInt32 n = doc.XRefSize();
    SetTitle(doc, "Listed");
    const UInt32 info = doc.GetTrailer()->Resolve()->FindObj("Info")->GetObjNum();
    const std::string out = SaveToString(doc, incremental ? SDFDoc::e_incremental : 0x04);
    // A full save first numbers its object stream (the page tree node).
    const UInt32 own = doc.XRefSize() - 1;
    EXPECT_EQ(own, incremental ? n : n + 1);
    const size_t at = out.rfind(std::to_string(own) + " 0 obj\r<<");
    ASSERT_NE(at, std::string::npos);
    const std::string section = out.substr(at, out.find("stream", at) - at);
    EXPECT_NE(section.find("/Type/XRef"), std::string::npos) << section;
    EXPECT_NE(section.find("/Size " + std::to_string(own + 1)), std::string::npos) << section;
    if (incremental)  // (the trailer's entry 0 may lead: the update renews the ID)
      EXPECT_NE(section.find(" " + std::to_string(info) + " 1 " + std::to_string(n) + " 1]"), std::string::npos)
          << section;
    else
      EXPECT_EQ(section.find("/Index"), std::string::npos) << section;
    EXPECT_TRUE(doc.FindEntry(own)->IsFree());
    SDFDoc reread(out.data(), out.size());
    EXPECT_FALSE(reread.IsRepaired());
    EXPECT_EQ(Title(reread), "Listed");
  }
}

TEST(IncrementalSave, AppendsOneSectionBehindTheSource) {
  for (bool xref_stream : {false, true}) {
    SCOPED_TRACE(xref_stream ? "stream source" : "classic source");
    const std::string src = SmallPdf(xref_stream);
    SDFDoc doc(src.data(), src.size());
    const UInt64 old_startxref = doc.GetImpl().GetXRef().m_startxref;
    SetTitle(doc, "Updated");
    const std::string out = SaveToString(doc, SDFDoc::e_incremental);
    ASSERT_GT(out.size(), src.size());
    EXPECT_EQ(out.compare(0, src.size(), src), 0);
    EXPECT_EQ(out[src.size()], '\n');  // object 0 did not change
    const std::string update = out.substr(src.size());
    EXPECT_EQ(update.find("endobj\rxref\r") != std::string::npos, !xref_stream);
    EXPECT_NE(update.find("/Prev " + std::to_string(old_startxref)), std::string::npos);
    EXPECT_EQ(update.find("1 0 obj"), std::string::npos);  // unchanged objects stay behind
    SDFDoc reread(out.data(), out.size());
    EXPECT_FALSE(reread.IsRepaired());
    EXPECT_EQ(Title(reread), "Updated");
    EXPECT_EQ(CompareDocs(reread, doc), "");
  }
}

TEST(IncrementalSave, NothingChangedWritesNothing) {
  const std::string src = SmallPdf();
  SDFDoc doc(src.data(), src.size());
  EXPECT_EQ(SaveToString(doc, SDFDoc::e_incremental | SDFDoc::e_incremental_data_only), "");
  // Data-only alone means incremental too, and the document reads on.
  SetTitle(doc, "Again");
  const std::string update = SaveToString(doc, SDFDoc::e_incremental_data_only);
  EXPECT_FALSE(update.empty());
  EXPECT_EQ(update.find("%PDF"), std::string::npos);
  EXPECT_EQ(Title(doc), "Again");
  EXPECT_EQ(Decoded(doc.GetObj(4)->Resolve()), "BT /F1 12 Tf (Hello) Tj ET");
  const std::string whole = src + update;
  SDFDoc reread(whole.data(), whole.size());
  EXPECT_EQ(Title(reread), "Again");
  EXPECT_FALSE(reread.IsRepaired());
}

TEST(IncrementalSave, FlagChecks) {
  const std::string src = SmallPdf();
  std::string broken = src;
  broken.replace(broken.find("startxref\n") + 10, 3, "999");
  struct Case {
    const char* name;
    std::function<void(SDFDoc&)> setup;
    bool new_doc;
    bool broken_source;
    UInt32 flags;
    const char* message;  // kNoException: the save works
    bool incremental_result;
  };
  const Case cases[] = {
      {"repaired source", nullptr, false, true, SDFDoc::e_incremental,
       "Can not perform an incremental save on a document with a repaired XRef table. See HasRepairedXRef()\n",
       false},
      {"repaired source, full save", nullptr, false, true, 0, kNoException, false},
      {"new document, data only", nullptr, true, false, SDFDoc::e_incremental_data_only,
       "Full save required -- can't save incremental data only", false},
      {"new document, incremental becomes full", nullptr, true, false, SDFDoc::e_incremental, kNoException,
       false},
      {"collaboration mode 2", [](SDFDoc& d) { d.GetImpl().GetSaveState().collaboration_mode = 2; }, false, false,
       SDFDoc::e_incremental, "Incremental save is not supported in admin-undo-own collaboration mode", false},
      {"linear layout forbids data only", nullptr, false, false,
       SDFDoc::e_incremental_data_only | SDFDoc::e_linear_layout,
       "Full save required -- can't save incremental data only", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SDFDoc> doc;
    if (c.new_doc) {
      doc = std::make_unique<SDFDoc>();
    } else {
      const std::string& bytes = c.broken_source ? broken : src;
      doc = std::make_unique<SDFDoc>(bytes.data(), bytes.size());
    }
    if (c.setup) c.setup(*doc);
    UInt32 flags = c.flags;
    const std::string err = ThrownMessage([&] { doc->GetImpl().ConfirmIncremental(flags); });
    EXPECT_EQ(err, c.message);
    if (err == kNoException) {
      EXPECT_EQ((flags & SDFDoc::e_incremental) != 0, c.incremental_result);
    }
  }
}

TEST(IncrementalSave, RedactedDocumentIsAlwaysPrunedAndRewritten) {
  const std::string src = SmallPdf();
  for (UInt32 flags : {0u, UInt32(SDFDoc::e_strings_as_hex)}) {
    SCOPED_TRACE(flags);
    SDFDoc doc(src.data(), src.size());
    doc.GetImpl().GetInternalState()->PutNew<Bool>("ZEL_REDACTED", true);
    // An object that only the redacted content referred to must go.
    doc.GetImpl().AddObj(new Str(reinterpret_cast<const Byte*>("secret"), 6));
    UInt32 f = flags | SDFDoc::e_incremental;
    doc.GetImpl().ConfirmIncremental(f);  // no handler: silently a full save
    EXPECT_EQ(f & SDFDoc::e_incremental, 0u);
    EXPECT_NE(f & SDFDoc::e_prune_unreferenced, 0u);
    EXPECT_FALSE(doc.GetImpl().HasRedactionMarker());
    doc.GetImpl().GetInternalState()->PutNew<Bool>("ZEL_REDACTED", true);
    const std::string out = SaveToString(doc, flags);
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_EQ(out.find("ZEL_REDACTED"), std::string::npos);
    EXPECT_NE(out, src);
  }
}

TEST(SaveToPath, OwnFileIsReplacedOrAppendedAndReadAfterwards) {
  TempDir dir;
  const std::string path = dir.Write("doc.pdf", SmallPdf());
  auto doc = SDFLinarDoc::OpenPath(path);
  SetTitle(*doc, "Appended");
  doc->SaveToPath(path, SDFDoc::e_incremental);
  const std::string appended = TempDir::Read(path);
  EXPECT_EQ(appended.compare(0, SmallPdf().size(), SmallPdf()), 0);
  EXPECT_EQ(Title(*doc), "Appended");

  SetTitle(*doc, "Replaced");
  doc->SaveToPath(path, SDFDoc::e_classic_xref);
  const std::string replaced = TempDir::Read(path);
  EXPECT_EQ(replaced.rfind("%PDF-1.7\r", 0), 0u);
  EXPECT_EQ(Title(*doc), "Replaced");
  EXPECT_EQ(Decoded(doc->GetObj(4)->Resolve()), "BT /F1 12 Tf (Hello) Tj ET");
  SDFDoc reread(replaced.data(), replaced.size());
  EXPECT_EQ(CompareDocs(reread, *doc), "");
  // Nothing is left beside the file.
  int entries = 0;
  for (auto it = boost::filesystem::directory_iterator(dir.Path()); it != boost::filesystem::directory_iterator(); ++it)
    ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(SaveToPath, FailureLeavesTheTargetUntouched) {
  TempDir dir;
  const std::string src = SmallPdf();
  // The destination is a folder: the finished file cannot take its place.
  const std::string target = dir.File("target.pdf");
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  SDFDoc doc(src.data(), src.size());
  SetTitle(doc, "Lost");
  const std::string err = ThrownMessage([&] { doc.SaveToPath(target, 0); });
  EXPECT_EQ(err.rfind("An error occurred while trying to save the file.\n\tThe file might be locked, corrupt, or "
                      "unavailable.\nDetailed error:\n\t",
                      0),
            0u)
      << err;
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The document reads the complete copy it wrote.
  EXPECT_EQ(Title(doc), "Lost");
  EXPECT_EQ(Decoded(doc.GetObj(4)->Resolve()), "BT /F1 12 Tf (Hello) Tj ET");

  EXPECT_NE(ThrownMessage([&] { doc.SaveToPath("", 0); }).find("Cannot save to empty path"), std::string::npos);
  EXPECT_NE(ThrownMessage([&] { doc.SaveToPath(dir.File("no/such/folder/x.pdf"), 0); }), kNoException);
}

// A saving handler that fails on one object, after others were written.
class FailingOnHandler : public test::XorSecurityHandler {
 public:
  explicit FailingOnHandler(UInt32 num) : m_num(num) {}
  Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32 num, UInt16) override {
    if (num == m_num) ZEL_THROW("no encryption for object %u", num);
    return source;
  }
  SecurityHandler* Clone() const override { return new FailingOnHandler(*this); }

 private:
  UInt32 m_num;
};

// Streams are pointed at the new file only once the whole save succeeded: a
// save that fails after writing some of them leaves every stream reading
// its source, and a later save writes them as before.
TEST(FullSave, FailedSaveLeavesStreamsReadingTheirSource) {
  const std::string src = SmallPdf();
  for (UInt32 flags : {UInt32(SDFDoc::e_classic_xref), 0u}) {
    SCOPED_TRACE(flags);
    SDFDoc doc(src.data(), src.size());
    Indirect* later = doc.CreateIndirectStream(StringRef("made later"));
    doc.GetRoot()->Put("ZelLater", later);
    Obj* contents = doc.GetObj(4)->Resolve();
    const UInt64 offset = static_cast<FileStream*>(contents)->GetDataOffset();
    doc.GetImpl().SetSavingSecurityHandler(std::make_unique<FailingOnHandler>(later->GetObjNum()));
    EXPECT_NE(ThrownMessage([&] { SaveToString(doc, flags); }).find("no encryption for object"), std::string::npos);
    EXPECT_EQ(static_cast<FileStream*>(contents)->GetDataOffset(), offset);
    EXPECT_EQ(Decoded(contents), "BT /F1 12 Tf (Hello) Tj ET");
    EXPECT_EQ(Decoded(later), "made later");

    doc.GetImpl().SetSavingSecurityHandler(nullptr);
    const std::string out = SaveToString(doc, flags);
    EXPECT_EQ(Decoded(contents), "BT /F1 12 Tf (Hello) Tj ET");
    SDFDoc reread(out.data(), out.size());
    EXPECT_EQ(Decoded(reread.GetObj(4)->Resolve()), "BT /F1 12 Tf (Hello) Tj ET");
    EXPECT_EQ(Decoded(reread.GetRoot()->FindObj("ZelLater")), "made later");
  }
}

// A destination that cannot seek gets the file through memory.
class SinkFilter : public Filters::MemoryFilter {
 public:
  SinkFilter() : Filters::MemoryFilter(1024, false) {}
  bool CanSeek() const override { return false; }
};

TEST(SaveToFilter, NonSeekableDestinationGoesThroughMemory) {
  const std::string src = SmallPdf();
  SDFDoc doc(src.data(), src.size());
  SetTitle(doc, "Filtered");
  SinkFilter sink;
  doc.SaveToFilter(sink, SDFDoc::e_classic_xref);
  const std::string out(reinterpret_cast<const char*>(sink.GetBufferStart()), sink.Count());
  EXPECT_TRUE(EndsWith(out, "%%EOF\n"));
  SDFDoc reread(out.data(), out.size());
  EXPECT_EQ(Title(reread), "Filtered");
  EXPECT_EQ(Title(doc), "Filtered");
}

TEST(SaveToTempFile, FullThenIncrementalUpdates) {
  SDFDoc doc;
  Indirect* pages = doc.CreateIndirectDict();
  pages->PutNew<Name>("Type", "Pages");
  pages->PutNew<Array>("Kids");
  pages->PutNew<Number>("Count", 0);
  Indirect* root = doc.CreateIndirectDict();
  root->PutNew<Name>("Type", "Catalog");
  root->Put("Pages", pages);
  doc.GetTrailer()->Resolve()->Put("Root", root);
  doc.SaveToTempFile(SDFDoc::e_incremental);  // a new document: a full file
  const std::string first = doc.GetImpl().GetParseState().file_path;
  ASSERT_FALSE(first.empty());
  SetTitle(doc, "Relief");
  doc.SaveToTempFile(SDFDoc::e_incremental);
  EXPECT_EQ(doc.GetImpl().GetParseState().file_path, first);
  const std::string bytes = TempDir::Read(first);
  SDFDoc reread(bytes.data(), bytes.size());
  EXPECT_EQ(Title(reread), "Relief");
  EXPECT_FALSE(reread.IsRepaired());
}

TEST(SDFLinarDoc, FixMissingRootTakesTheLowestCatalog) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");  // no Pages: not a catalog to use
  b.Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Catalog /Pages 2 0 R /Which (first) >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  b.Object(5, "<< /Type /Catalog /Pages 2 0 R /Which (second) >>");
  const std::string src = b.FinishClassic("");
  auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
  Obj* root = doc->GetTrailer()->Resolve()->FindObj("Root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetObjNum(), 3u);
}

// A document without pages cannot be linearized: the save fails before
// anything is written and the document saves plainly afterwards.
TEST(SDFLinarDoc, LinearizedSaveFailsCleanlyAndPlainSavesWork) {
  TempDir dir;
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(3, "<< /Title (A title) >>");
  const std::string src = b.FinishClassic("/Root 1 0 R /Info 3 0 R");
  const std::string path = dir.Write("keep.pdf", src);
  auto doc = SDFLinarDoc::OpenPath(path);
  const std::string err = ThrownMessage([&] { doc->SaveToPath(path, SDFDoc::e_linear_layout); });
  EXPECT_EQ(err, "An error occurred during linearization: The document contains no pages.") << err;
  EXPECT_EQ(TempDir::Read(path), src);
  EXPECT_EQ(doc->GetLinearizationInfo(), nullptr);
  const Byte* buf = nullptr;
  UInt64 size = 0;
  EXPECT_EQ(ThrownMessage([&] { doc->SaveToBuffer(buf, size, SDFDoc::e_linear_layout); })
                .rfind("An error occurred during linearization: ", 0),
            0u);
  SetTitle(*doc, "Plain");
  doc->SaveToPath(dir.File("plain.pdf"), SDFDoc::e_classic_xref);
  EXPECT_EQ(Title(*doc), "Plain");
}

TEST(DocFileHelpers, StitchedFileAndReadLock) {
  const std::string src = SmallPdf();
  SDFDoc doc(src.data(), src.size());
  SDFDocImpl& impl = doc.GetImpl();
  Filters::Filter* file = impl.GetFile();
  EXPECT_TRUE(impl.IsFileFilter(file));
  EXPECT_FALSE(impl.IsFileFilter(nullptr));
  Filters::Filter* stitched = impl.GetStitchedFilter();
  EXPECT_STREQ(stitched->GetName(), "MultipleFilterAdaptor");
  EXPECT_EQ(impl.GetStitchedFilter(), stitched);
  EXPECT_TRUE(impl.IsFileFilter(file));
  EXPECT_FALSE(impl.IsFileFilter(stitched));
  EXPECT_EQ(Title(doc), "A title");
  EXPECT_EQ(impl.GetSourceSize(), src.size());
  {
    DocReadLock a(&impl);
    DocReadLock b(&impl);  // readers share the lock
    EXPECT_TRUE(a.IsHeld() && b.IsHeld());
  }
  DocReadLock none(nullptr);
  EXPECT_FALSE(none.IsHeld());
  EXPECT_EQ(ThrownMessage([&] { impl.ReOpen(std::make_unique<SinkFilter>()); }), "The filter can't read or seek.");
}

TEST(TempFileCopy, CopiesOrReportsTheReason) {
  TempDir dir;
  TempFile temp;
  {
    Filters::Filter::Ptr w = temp.OpenWriteFilter();
    Filters::FilterWriter writer(*w);
    writer.WriteString("payload");
    writer.FlushAll();
  }
  EXPECT_TRUE(temp.CopyTo(dir.File("copy.bin")));
  EXPECT_EQ(TempDir::Read(dir.File("copy.bin")), "payload");
  EXPECT_FALSE(temp.CopyTo(dir.File("missing/copy.bin")));
  EXPECT_FALSE(temp.GetErrorText().empty());
  EXPECT_EQ(temp.GetErrorText().find("boost::filesystem"), std::string::npos);
}

// Real numbers keep the text they were read with: the number reader sums
// digit weights, so "595.44" reads as a neighbour of the nearest double, and
// the writer must not spell that neighbour out in sixteen digits.
TEST(FullSave, RealNumbersKeepTheirSourceText) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.44 841.92] /C [0.9626445 0.6147308 -14.50329] >>");
  const std::string src = b.FinishClassic("/Root 1 0 R");
  for (UInt32 flags : {UInt32(SDFDoc::e_classic_xref), UInt32(SDFDoc::e_strings_as_hex)}) {
    SCOPED_TRACE(flags);
    SDFDoc doc(src.data(), src.size());
    const std::string out = SaveToString(doc, flags);
    for (const char* text : {"595.44 841.92", "0.9626445 0.6147308 -14.50329"})
      EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    SDFDoc reread(out.data(), out.size());
    EXPECT_EQ(reread.GetObj(3)->FindObj("MediaBox")->GetAt(2)->GetNumber(),
              doc.GetObj(3)->FindObj("MediaBox")->GetAt(2)->GetNumber());
  }
}

// Encrypted documents keep their encryption through a full save: strings
// and streams are written so that the same password reads them back.
TEST(FullSave, EncryptedDocumentsStayReadable) {
  for (const char* file : {"r3-rc4-128.pdf", "r4-aes-128.pdf", "r6-aes-256.pdf"}) {
    SCOPED_TRACE(file);
    const std::string bytes = testing_support::ReadTestData(std::string("security/") + file);
    ASSERT_FALSE(bytes.empty());
    SDFDoc doc(bytes.data(), bytes.size());
    ASSERT_TRUE(doc.GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
    const std::string text = Decoded(doc.GetRoot()->FindObj("Pages")->FindObj("Kids")->GetAt(0)->FindObj("Contents"));
    for (UInt32 flags : {UInt32(SDFDoc::e_classic_xref), 0u}) {
      SCOPED_TRACE(flags);
      SetTitle(doc, "Saved title");
      const std::string out = SaveToString(doc, flags);
      EXPECT_EQ(out.find("Saved title"), std::string::npos);  // not in the clear
      SDFDoc reread(out.data(), out.size());
      ASSERT_TRUE(reread.GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
      EXPECT_EQ(Title(reread), "Saved title");
      EXPECT_EQ(Decoded(reread.GetRoot()->FindObj("Pages")->FindObj("Kids")->GetAt(0)->FindObj("Contents")), text);
      EXPECT_EQ(Decoded(doc.GetRoot()->FindObj("Pages")->FindObj("Kids")->GetAt(0)->FindObj("Contents")), text);
    }
  }
}

// A stream made in memory in an encrypted document (an appearance, say) is
// written encrypted and reads back with its data, whichever save writes it,
// also after the document has been saved once already.
TEST(FullSave, NewStreamsOfEncryptedDocumentsKeepTheirData) {
  for (const char* file : {"r3-rc4-128.pdf", "r4-aes-128.pdf", "r6-aes-256.pdf"}) {
    SCOPED_TRACE(file);
    const std::string bytes = testing_support::ReadTestData(std::string("security/") + file);
    ASSERT_FALSE(bytes.empty());
    SDFDoc doc(bytes.data(), bytes.size());
    ASSERT_TRUE(doc.GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
    const std::string data = "0 0 m 10 10 l S % a stream made in memory";
    Indirect* made = doc.CreateIndirectStream(StringRef(data));
    doc.GetRoot()->Put("ZelTestStream", made);
    for (UInt32 flags : {UInt32(SDFDoc::e_incremental), UInt32(SDFDoc::e_classic_xref), 0u, UInt32(SDFDoc::e_classic_xref)}) {
      SCOPED_TRACE(flags);
      const std::string out = SaveToString(doc, flags);
      EXPECT_EQ(out.find("a stream made in memory"), std::string::npos);  // not in the clear
      SDFDoc reread(out.data(), out.size());
      ASSERT_TRUE(reread.GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
      EXPECT_EQ(Decoded(reread.GetRoot()->FindObj("ZelTestStream")), data);
      EXPECT_EQ(Decoded(doc.GetRoot()->FindObj("ZelTestStream")), data);
    }
  }
}

}  // namespace
}  // namespace zel::SDF
