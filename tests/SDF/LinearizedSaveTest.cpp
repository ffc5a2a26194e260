// Linearized saves: the object order and numbering, the file layout, the
// hint tables as our reader decodes them, and qpdf's linearization check
// on small documents and on the corpus.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "SDF/HintTableReader.h"
#include "Common/UString.h"
#include "Filters/ASCIIHexDecode.h"
#include "SDF/LinearizationInfo.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLinarDoc.h"
#include "SDF/StdSecurityHandler.h"
#include "SaveTestUtil.h"
#include "support/LinearPageWalk.h"
#include "support/PeerTools.h"
#include "support/SoftReports.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel::SDF {
namespace {

using testing_support::PdfBuilder;

// Three pages under a root holding their MediaBox. Font 9 is used by pages
// 1 and 2, font 12 by pages 2 and 3; object 13 is reached by no one.
std::string ThreePagePdf() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 9 0 R >> >> >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /Font << /F1 9 0 R /F2 12 0 R >> >> >>");
  b.Object(5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << /Font << /F2 12 0 R >> >> >>");
  b.Stream(6, "", "BT /F1 12 Tf (one) Tj ET");
  b.Stream(7, "", "BT /F1 12 Tf (two) Tj /F2 12 Tf (2) Tj ET");
  b.Stream(8, "", "BT /F2 12 Tf (three) Tj ET");
  b.Object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.Object(10, "<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>");
  b.Object(11, "<< /Title (Two) /Parent 10 0 R /Dest [4 0 R /Fit] >>");
  b.Object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  b.Object(13, "(nobody refers to me)");
  return b.FinishClassic("/Root 1 0 R");
}

bool HaveQpdf() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

// qpdf's verdict on the linearization: 0 clean, 3 warnings, 2 errors.
int QpdfLinCheck(const std::string& path, std::string& output) {
  const std::string cmd = "qpdf --check-linearization '" + path + "' 2>&1";
  output.clear();
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string WriteFile(testing_support::TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.File(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

double NumberOf(Obj* dict, const char* key) {
  Obj* v = dict ? dict->FindObj(key) : nullptr;
  return v && v->IsNumber() ? v->GetNumber() : -1;
}

struct Form {
  const char* name;
  UInt32 flags;
};
const Form kForms[] = {{"tables", SDFDoc::e_linear_layout | SDFDoc::e_classic_xref},
                       {"streams", SDFDoc::e_linear_layout}};

// Numbers: later pages from 1 (page object first), the shared font, the
// outline run and the page tree; a free number for the unreachable
// object; then the linearization dictionary, the catalog, the first page
// with its content and font 9, and the hint stream. With object streams
// each run's dictionaries sit in a stream of the run (the shared font's,
// the outlines', the page tree's, the first page's font), and the objects
// in them follow the hint stream and the two cross-reference streams.
struct Numbering {
  const char* form;
  UInt32 flags;
  UInt32 lin, catalog, first_page, hint, size;
  std::vector<std::pair<UInt32, const char*>> dicts;  // number, a key or value that tells it
  std::vector<UInt32> streams, object_streams, free_entries, pages;
  UInt32 page_tree;
};

const Numbering kNumberings[] = {
    {"tables", SDFDoc::e_linear_layout | SDFDoc::e_classic_xref, 10, 11, 12, 15, 16,
     {{1, "Page"}, {3, "Page"}, {5, "Courier"}, {6, "Outlines"}, {7, "Two"}, {8, "Pages"}, {12, "Page"},
      {14, "Helvetica"}},
     {2, 13}, {}, {9}, {1, 3, 12}, 8},
    {"streams", SDFDoc::e_linear_layout, 9, 10, 11, 14, 22,
     {{1, "Page"}, {3, "Page"}, {11, "Page"}, {17, "Courier"}, {18, "Outlines"}, {19, "Two"}, {20, "Pages"},
      {21, "Helvetica"}},
     {2, 4, 12}, {5, 6, 7, 13}, {8}, {1, 3, 11}, 20},
};

std::string DictText(Obj* o) {
  std::string text;
  if (!o || !o->IsDict()) return text;
  for (const auto& [k, v] : static_cast<Dict*>(o)->Entries()) {
    text += std::string(k->GetName()) + " ";
    if (v->IsName()) text += std::string(v->GetName()) + " ";
    if (v->IsString()) text += std::string(reinterpret_cast<const char*>(v->GetBuffer()), v->Size()) + " ";
  }
  return text;
}

TEST(LinearizedSave, NumbersFollowTheSections) {
  for (const Numbering& form : kNumberings) {
    SCOPED_TRACE(form.form);
    const std::string src = ThreePagePdf();
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string out = SaveToString(*doc, form.flags);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    EXPECT_FALSE(re->IsRepaired());
    auto obj = [&](UInt32 n) { return re->FindEntry(n)->GetRefObj(); };
    EXPECT_EQ(re->GetTrailer()->Resolve()->FindObj("Root")->GetObjNum(), form.catalog);
    EXPECT_EQ(re->XRefSize(), form.size);
    EXPECT_EQ(NumberOf(obj(form.lin), "Linearized"), 1);
    EXPECT_EQ(NumberOf(obj(form.lin), "O"), form.first_page);
    EXPECT_EQ(NumberOf(obj(form.lin), "N"), 3);
    EXPECT_EQ(NumberOf(obj(form.lin), "L"), static_cast<double>(out.size()));
    for (const auto& [num, what] : form.dicts) {
      SCOPED_TRACE(num);
      const std::string text = DictText(obj(num));
      EXPECT_NE(text.find(what), std::string::npos) << text;
    }
    for (UInt32 num : form.streams) EXPECT_TRUE(obj(num)->IsStream()) << num;
    for (UInt32 num : form.object_streams) {
      ASSERT_TRUE(obj(num)->IsStream()) << num;
      Obj* type = obj(num)->FindObj("Type");
      EXPECT_TRUE(type && type->IsName() && std::string(type->GetName()) == "ObjStm") << num;
    }
    for (UInt32 num : form.free_entries) EXPECT_TRUE(re->FindEntry(num)->IsFree()) << num;
    EXPECT_EQ(out.find("nobody refers to me"), std::string::npos);
    // The inherited MediaBox moved onto every page.
    for (UInt32 page : form.pages) EXPECT_NE(obj(page)->FindObj("MediaBox"), nullptr) << page;
    EXPECT_EQ(obj(form.page_tree)->FindObj("MediaBox"), nullptr);
    // The hint stream closes the first-page section; the file ends as a
    // linearized one.
    EXPECT_TRUE(obj(form.hint)->IsStream());
    EXPECT_NE(obj(form.hint)->FindObj("S"), nullptr);
    EXPECT_EQ(out.substr(out.size() - 7), "\r%%EOF\r");
    EXPECT_EQ(out.compare(out.find('\n') + 1, std::to_string(form.lin).size() + 6, std::to_string(form.lin) + " 0 obj"),
              0)
        << "the linearization dictionary comes first";
  }
}

// The hint tables as our reader decodes them: page runs, lengths that
// cover each page's objects, and the shared groups of the later pages.
TEST(LinearizedSave, HintTablesDescribeThePages) {
  for (const Numbering& form : kNumberings) {
    SCOPED_TRACE(form.form);
    const std::string src = ThreePagePdf();
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string out = SaveToString(*doc, form.flags);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    Obj* lin = re->FindEntry(form.lin)->GetRefObj();
    Obj* h = lin->FindObj("H");
    ASSERT_TRUE(h && h->IsArray() && h->Size() == 2);
    Obj* hint = re->FindEntry(form.hint)->GetRefObj();
    const std::string data = StreamBytes(hint, true);
    HintTableLayout layout;
    layout.shared_offset = static_cast<UInt64>(NumberOf(hint, "S"));
    if (hint->FindObj("O")) layout.outline_offset = static_cast<UInt64>(NumberOf(hint, "O"));
    layout.page_count = 3;
    layout.hint_offset = static_cast<UInt64>(h->GetAt(0)->GetNumber());
    layout.hint_length = static_cast<UInt64>(h->GetAt(1)->GetNumber());
    layout.file_length = out.size();
    const HintTables t = HintTables::Read(reinterpret_cast<const Byte*>(data.data()), data.size(), layout);
    ASSERT_EQ(t.GetPages().size(), 3u);
    const UInt64 objects[] = {3, 2, 2};
    for (UInt32 i = 0; i < 3; ++i) EXPECT_EQ(t.GetPages()[i].objects, objects[i]) << i;
    EXPECT_TRUE(t.GetPages()[0].shared_ids.empty());
    EXPECT_EQ(t.GetPages()[1].shared_ids, (std::vector<UInt32>{2, 3}));
    EXPECT_EQ(t.GetPages()[2].shared_ids, (std::vector<UInt32>{3}));
    EXPECT_EQ(t.GetSharedHeader().first_page_entries, 3u);
    EXPECT_EQ(t.GetSharedHeader().total_entries, 4u);
    EXPECT_EQ(t.GetSharedHeader().first_object, 5u);
    // Page ranges hold the page object first and end where the next begins.
    const FileRange p1 = t.GetPageRange(1), p2 = t.GetPageRange(2);
    EXPECT_EQ(out.compare(p1.start, 7, "1 0 obj"), 0);
    EXPECT_EQ(out.compare(p2.start, 7, "3 0 obj"), 0);
    EXPECT_EQ(p1.start + p1.length, p2.start);
    EXPECT_EQ(out.compare(p2.start + p2.length, 7, "5 0 obj"), 0);
    const FileRange first = t.GetPageRange(0);
    const std::string first_obj = std::to_string(form.first_page) + " 0 obj";
    EXPECT_EQ(out.compare(first.start, first_obj.size(), first_obj), 0);
    EXPECT_EQ(first.start + first.length, static_cast<UInt64>(NumberOf(lin, "E")));
    ASSERT_TRUE(t.GetOutlines().has_value());
    EXPECT_EQ(t.GetOutlines()->first_object, 6u);
    // With object streams the outline run is the one stream holding both.
    EXPECT_EQ(t.GetOutlines()->objects, form.object_streams.empty() ? 2u : 1u);
  }
}

TEST(LinearizedSave, QpdfFindsTheLinearizationClean) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
  testing_support::TempDir dir;
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    for (bool xref_stream_source : {false, true}) {
      const std::string src = xref_stream_source ? SmallPdf(true) : ThreePagePdf();
      auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
      const std::string path = WriteFile(dir, std::string(form.name) + std::to_string(xref_stream_source) + ".pdf",
                                         SaveToString(*doc, form.flags));
      std::string report;
      EXPECT_EQ(QpdfLinCheck(path, report), 0) << report;
      // A viewer's test: the file says it is optimized for the web.
      if (std::system("pdfinfo -v >/dev/null 2>&1") == 0) {
        FILE* p = ::popen(("pdfinfo '" + path + "' 2>&1").c_str(), "r");
        std::string info;
        char buf[256];
        while (p && std::fgets(buf, sizeof buf, p)) info += buf;
        if (p) ::pclose(p);
        const std::size_t at = info.find("Optimized:");
        ASSERT_NE(at, std::string::npos) << info;
        EXPECT_EQ(info.substr(at, info.find('\n', at) - at).find("yes") != std::string::npos, true) << info;
      }
    }
  }
}

// The thumbnails of pages 2 and 3 share colour space 20 (with lookup
// stream 21) with each other and with page 2's image; page 1's thumbnail
// refers to a Decode array. Each thumbnail comes out with copies of its
// own, the page keeps the shared object, and the file stays clean.
TEST(LinearizedSave, ThumbnailsGetObjectsOfTheirOwn) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Thumb 14 0 R >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /XObject << /I 22 0 R >> >>"
              " /Thumb 15 0 R >>");
  b.Object(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Thumb 16 0 R >>");
  b.Stream(6, "", "0 0 m 10 10 l S");
  b.Stream(7, "", "q 10 0 0 10 0 0 cm /I Do Q");
  const std::string image = "/Width 2 /Height 1 /BitsPerComponent 8";
  b.Stream(14, image + " /ColorSpace /DeviceGray /Decode 23 0 R", "AB");
  b.Stream(15, image + " /ColorSpace 20 0 R", "\x01\x01");
  b.Stream(16, image + " /ColorSpace 20 0 R", "\x01\x01");
  b.Object(20, "[/Indexed /DeviceRGB 1 21 0 R]");
  b.Stream(21, "", "ABCDEF");
  b.Stream(22, "/Type /XObject /Subtype /Image " + image + " /ColorSpace 20 0 R", "\x01\x01");
  b.Object(23, "[1 0]");
  const std::string src = b.FinishClassic("/Root 1 0 R");
  testing_support::TempDir dir;
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string out = SaveToString(*doc, form.flags);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    ASSERT_FALSE(re->IsRepaired());
    Obj* kids = re->GetRoot()->FindObj("Pages")->FindObj("Kids");
    auto thumb = [&](UInt32 i) { return kids->GetAt(i)->FindObj("Thumb"); };
    Obj* decode = thumb(0)->FindObj("Decode");
    ASSERT_TRUE(decode && decode->IsArray());
    EXPECT_FALSE(decode->IsIndirect());
    std::set<UInt32> lookups;
    for (UInt32 i : {1u, 2u}) {
      Obj* cs = thumb(i)->FindObj("ColorSpace");
      ASSERT_TRUE(cs && cs->IsArray() && cs->Size() == 4);
      EXPECT_FALSE(cs->IsIndirect());
      Obj* lookup = cs->GetAt(3);
      ASSERT_TRUE(lookup->IsIndirect() && lookup->IsStream());
      EXPECT_EQ(StreamBytes(lookup, true), "ABCDEF");
      lookups.insert(lookup->GetObjNum());
    }
    Obj* page_cs = kids->GetAt(1)->FindObj("Resources")->FindObj("XObject")->FindObj("I")->FindObj("ColorSpace");
    ASSERT_TRUE(page_cs->IsIndirect());
    lookups.insert(page_cs->GetAt(3)->GetObjNum());
    EXPECT_EQ(lookups.size(), 3u) << "each thumbnail has its own lookup stream, the page keeps its own";
    if (HaveQpdf()) {
      std::string report;
      EXPECT_EQ(QpdfLinCheck(WriteFile(dir, std::string("thumbs-") + form.name + ".pdf", out), report), 0) << report;
    }
  }
}

// Four pages: the first shares font 9 with the second. Destination 15 is
// used by the first page's link, the open action and the outlines;
// destination 16 by the links of pages 2 and 3 and by the outlines. What
// the outlines reach goes with them, so neither is a first-page or a
// shared object; with the outlines shown at opening they go with the first
// page. When `later_pages_share`, the later pages share font 13 and pages 2
// and 3 content 8 as well; without, destination 16 is the only object
// several later pages reach, so there are no shared objects at all.
std::string SharedOutlinesPdf(bool outlines_at_open, bool later_pages_share) {
  PdfBuilder b;
  b.Object(1, std::string("<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /OpenAction 15 0 R") +
                  (outlines_at_open ? " /PageMode /UseOutlines" : "") + " >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 200 200] >>");
  b.Object(3,
           "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /Font << /F1 9 0 R >> >> /Annots [20 0 R] >>");
  if (later_pages_share) {
    b.Object(4,
             "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << /Font << /F1 9 0 R /F2 13 0 R >> >> "
             "/Annots [21 0 R] >>");
    b.Object(
        5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << /Font << /F2 13 0 R >> >> /Annots [22 0 R] >>");
    b.Object(6, "<< /Type /Page /Parent 2 0 R /Contents 14 0 R /Resources << /Font << /F2 13 0 R >> >> >>");
  } else {
    b.Object(
        4, "<< /Type /Page /Parent 2 0 R /Contents 17 0 R /Resources << /Font << /F1 9 0 R >> >> /Annots [21 0 R] >>");
    b.Object(5, "<< /Type /Page /Parent 2 0 R /Contents 18 0 R /Annots [22 0 R] >>");
    b.Object(6, "<< /Type /Page /Parent 2 0 R /Contents 19 0 R >>");
    for (int n : {17, 18, 19}) b.Stream(n, "", "0 0 m " + std::to_string(n) + " 10 l S");
  }
  b.Stream(7, "", "BT /F1 12 Tf 10 10 Td (one) Tj ET");
  b.Stream(8, "", "BT /F1 12 Tf 10 10 Td (two) Tj /F2 12 Tf (2) Tj ET");
  b.Object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.Object(10, "<< /Type /Outlines /First 11 0 R /Last 12 0 R /Count 2 >>");
  b.Object(11, "<< /Title (Two) /Parent 10 0 R /Next 12 0 R /Dest 15 0 R >>");
  b.Object(12, "<< /Title (Three) /Parent 10 0 R /Prev 11 0 R /Dest 16 0 R >>");
  b.Object(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  b.Stream(14, "", "BT /F2 12 Tf 10 10 Td (four) Tj ET");
  b.Object(15, "[4 0 R /Fit]");
  b.Object(16, "[5 0 R /Fit]");
  for (int n : {20, 21, 22})
    b.Object(n, std::string("<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Border [0 0 0] /Dest ") +
                    (n == 20 ? "15" : "16") + " 0 R >>");
  return b.FinishClassic("/Root 1 0 R");
}

bool IsPage(Obj* o) {
  Obj* type = o->IsDict() ? o->FindObj("Type") : nullptr;
  return type && type->IsName() && std::strcmp(type->GetName(), "Page") == 0;
}

// The numbers of the objects a page reaches without entering another page.
std::set<UInt32> PageNeeds(Obj* page) {
  std::set<UInt32> needs;
  std::vector<Obj*> stack{page};
  while (!stack.empty()) {
    Obj* o = stack.back();
    stack.pop_back();
    if (o->IsIndirect()) {
      Obj* target = o->Resolve();
      if (!target || (target != page && IsPage(target))) continue;
      if (!needs.insert(o->GetObjNum()).second) continue;
      o = target;
    }
    if (o->IsArray()) {
      for (UInt32 i = 0; i < o->Size(); ++i) stack.push_back(o->GetAt(i));
    } else if (o->IsDict() || o->IsStream()) {
      const Dict& d = o->IsStream() ? static_cast<Stream*>(o)->GetDict() : *static_cast<Dict*>(o);
      for (const auto& [key, value] : d.Entries())
        if (o != page || (std::strcmp(key->GetName(), "Parent") != 0 && std::strcmp(key->GetName(), "Thumb") != 0))
          stack.push_back(value);
    }
  }
  return needs;
}

// Saved linearized, the file passes qpdf's check of the linearization, and
// by our own reading of the hint tables every object a page reaches lies
// where they send a reader for that page: before the first page (document
// level), in the page's own run, in a shared group the page lists, or in
// the outline run; the first page's run ends at E and counts every object
// from the first page to the hint stream's neighbour.
TEST(LinearizedSave, PagesFindWhatTheyShareAndWhatTheOutlinesReach) {
  testing_support::TempDir dir;
  struct Case {
    bool later_pages_share, outlines_at_open;
    Form form;
  };
  std::vector<Case> cases;
  for (bool later_pages_share : {true, false})
    for (bool outlines_at_open : {false, true})
      for (const Form& form : kForms) cases.push_back({later_pages_share, outlines_at_open, form});
  for (const auto& [later_pages_share, outlines_at_open, form] : cases) {
    SCOPED_TRACE(std::string(form.name) + (outlines_at_open ? ", outlines at open" : "") +
                 (later_pages_share ? "" : ", nothing else shared"));
    const std::string src = SharedOutlinesPdf(outlines_at_open, later_pages_share);
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string out = SaveToString(*doc, form.flags);
    if (HaveQpdf()) {
      std::string report;
      EXPECT_EQ(QpdfLinCheck(WriteFile(dir, "shared.pdf", out), report), 0) << report;
    }
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    ASSERT_FALSE(re->IsRepaired());
    // Each object's place in the file: its own, or its object stream's.
    std::vector<UInt64> at(re->XRefSize(), 0);
    for (UInt32 n = 1; n < re->XRefSize(); ++n) {
      Indirect* e = re->FindEntry(n);
      if (e && e->GetEntryKind() == Indirect::e_in_use) at[n] = e->GetOffset();
    }
    for (UInt32 n = 1; n < re->XRefSize(); ++n) {
      Indirect* e = re->FindEntry(n);
      if (e && e->GetEntryKind() == Indirect::e_compressed && e->GetOffset() < at.size()) at[n] = at[e->GetOffset()];
    }
    const UInt32 lin_num = re->GetTrailer()->Resolve()->FindObj("Root")->GetObjNum() - 1;
    Obj* lin = re->FindEntry(lin_num)->GetRefObj();
    Obj* h = lin->FindObj("H");
    ASSERT_TRUE(h && h->IsArray() && h->Size() == 2);
    const UInt64 hint_at = static_cast<UInt64>(h->GetAt(0)->GetNumber());
    UInt32 hint_num = 0;
    for (UInt32 n = 1; n < at.size(); ++n)
      if (at[n] == hint_at && re->FindEntry(n)->GetEntryKind() == Indirect::e_in_use) hint_num = n;
    ASSERT_NE(hint_num, 0u);
    Obj* hint = re->FindEntry(hint_num)->GetRefObj();
    const std::string data = StreamBytes(hint, true);
    HintTableLayout layout;
    layout.shared_offset = static_cast<UInt64>(NumberOf(hint, "S"));
    if (hint->FindObj("O")) layout.outline_offset = static_cast<UInt64>(NumberOf(hint, "O"));
    layout.page_count = 4;
    layout.hint_offset = hint_at;
    layout.hint_length = static_cast<UInt64>(h->GetAt(1)->GetNumber());
    layout.file_length = out.size();
    const HintTables t = HintTables::Read(reinterpret_cast<const Byte*>(data.data()), data.size(), layout);
    const UInt32 first_page = static_cast<UInt32>(NumberOf(lin, "O"));
    EXPECT_EQ(t.GetPages()[0].objects, hint_num - first_page);
    const FileRange first = t.GetPageRange(0);
    EXPECT_EQ(first.start + first.length, static_cast<UInt64>(NumberOf(lin, "E")));
    ASSERT_TRUE(t.GetOutlines().has_value());
    const FileRange outline = t.GetOutlineRange();
    // The outline run starts with the outline dictionary (or its object stream).
    EXPECT_EQ(outline.start, at[re->GetRoot()->FindObj("Outlines")->GetObjNum()]);
    // Shown at opening, the outlines lie inside the first page's run.
    EXPECT_EQ(outline.start >= first.start && outline.start + outline.length <= first.start + first.length,
              outlines_at_open);
    auto inside = [](UInt64 p, const FileRange& r) { return p >= r.start && p < r.start + r.length; };
    Obj* kids = re->GetRoot()->FindObj("Pages")->FindObj("Kids");
    for (UInt32 i = 0; i < 4; ++i) {
      const FileRange own = t.GetPageRange(i);
      const std::vector<FileRange> shared = t.GetSharedRanges(i);
      for (UInt32 n : PageNeeds(kids->GetAt(i))) {
        const UInt64 p = at[n];
        const bool found = p < hint_at || inside(p, own) || inside(p, outline) ||
                           std::any_of(shared.begin(), shared.end(), [&](const FileRange& r) { return inside(p, r); });
        EXPECT_TRUE(found) << "page " << i << " needs object " << n << " at " << p;
      }
    }
    // Font 13 and content 8 are what the later pages share among themselves.
    EXPECT_EQ(t.GetSharedHeader().total_entries - t.GetSharedHeader().first_page_entries, later_pages_share ? 2u : 0u);
  }
}

// A catalog that holds its outline dictionary directly: saved linearized,
// the outline dictionary becomes an object of its own (the outline hint
// table starts at it) and what only the outlines reach stays in the file.
TEST(LinearizedSave, DirectOutlinesKeepWhatTheyReach) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines << /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >> >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R >>");
  b.Object(5, "<< /Title (Go) /A 6 0 R >>");
  b.Object(6, "<< /S /URI /URI (https://example.org/kept) >>");
  const std::string src = b.FinishClassic("/Root 1 0 R");
  testing_support::TempDir dir;
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string out = SaveToString(*doc, form.flags);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    Obj* outlines = re->GetRoot()->FindObj("Outlines");
    ASSERT_TRUE(outlines && outlines->IsIndirect());
    Obj* action = outlines->FindObj("First")->FindObj("A");
    ASSERT_TRUE(action && action->IsDict());
    Obj* uri = action->FindObj("URI");
    ASSERT_TRUE(uri && uri->IsString());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(uri->GetBuffer()), uri->Size()), "https://example.org/kept");
    if (HaveQpdf()) {
      std::string report;
      EXPECT_EQ(QpdfLinCheck(WriteFile(dir, "direct.pdf", out), report), 0) << report;
    }
  }
}

// Encrypted documents saved linearized reopen with their password, keep
// their strings, and pass qpdf's check given the password.
TEST(LinearizedSave, EncryptedDocumentsReopenWithTheirPassword) {
  testing_support::TempDir dir;
  for (const char* file : {"r3-rc4-128.pdf", "r4-aes-128.pdf", "r6-aes-256.pdf"}) {
    for (const Form& form : kForms) {
      SCOPED_TRACE(std::string(file) + " " + form.name);
      const std::string bytes = testing_support::ReadTestData(std::string("security/") + file);
      ASSERT_FALSE(bytes.empty());
      auto doc = SDFLinarDoc::OpenMemory(bytes.data(), bytes.size());
      ASSERT_TRUE(doc->GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
      doc->GetRoot()->FindObj("Pages")->PutNew<Str>("Note", reinterpret_cast<const Byte*>("linear secret"), 13);
      const std::string out = SaveToString(*doc, form.flags);
      EXPECT_EQ(out.find("linear secret"), std::string::npos) << "a string was written in the clear";
      SDFDoc re(out.data(), out.size());
      ASSERT_TRUE(re.GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
      Obj* note = re.GetRoot()->FindObj("Pages")->FindObj("Note");
      ASSERT_TRUE(note && note->IsString());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(note->GetBuffer()), note->Size()), "linear secret");
      if (HaveQpdf()) {
        const std::string path = WriteFile(dir, std::string(form.name) + file, out);
        std::string report;
        const std::string cmd = "qpdf --password=user --check-linearization '" + path + "' 2>&1";
        EXPECT_EQ(std::system((cmd + " >/dev/null").c_str()), 0) << cmd;
      }
    }
  }
}

// Zlib data of some page operators whose last byte is a space: a stream
// that runs into "endstream" with it would lose it to a scan that trims.
// That byte is the low byte of the adler32 sum of the data, so a comment
// of three printable bytes in front is chosen to make it one.
std::string FlateEndingInSpace() {
  std::string text = "%...\n0 0 m 10 10 l S ";
  const auto* in = reinterpret_cast<const Bytef*>(text.data());
  for (char a = '!'; a <= '~'; ++a)
    for (char b = '!'; b <= '~'; ++b)
      for (char c = '!'; c <= '~'; ++c) {
        text[1] = a, text[2] = b, text[3] = c;
        if ((adler32(adler32(0, nullptr, 0), in, static_cast<uInt>(text.size())) & 0xFF) != ' ') continue;
        std::string z(compressBound(text.size()), '\0');
        uLongf size = static_cast<uLongf>(z.size());
        if (compress(reinterpret_cast<Bytef*>(&z[0]), &size, in, text.size()) != Z_OK) return {};
        z.resize(size);
        return z;
      }
  return {};
}

// Streams whose data ends in white space, with every end of line before
// "endstream" (none, CR, LF, CRLF), a direct or an indirect Length, plain
// and Flate: saved linearized, and plainly with and without object
// streams, each keeps all its bytes.
// A linearized save measures each object before writing it, stream data
// by the length rule of the encryption change: kept (RC4 or AES on both
// sides, or none), AES removed (the decrypted length) or AES added (the
// raw length rounded down to 16, plus 32). Content streams of 0 to 33
// bytes cross every rounding case; each must come back as it was, and the
// writer checks every object against its measured place.
TEST(LinearizedSave, EncryptionChangesKeepMeasuredLengths) {
  auto content_pdf = [] {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < 34; ++i) kids += std::to_string(10 + i) + " 0 R ";
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 34 /MediaBox [0 0 100 100] >>");
    for (int i = 0; i < 34; ++i) {
      b.Object(10 + i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(50 + i) + " 0 R >>");
      b.Stream(50 + i, "", std::string(static_cast<std::size_t>(i), 'x'));
    }
    return b.FinishClassic("/Root 1 0 R");
  };
  auto aes_handler = [](Int32 r, Int32 v, Int32 bits) {
    auto h = std::make_unique<StdSecurityHandler>(r, v, bits);
    h->SetUserPasswordBytes({'u'});
    h->SetOwnerPasswordBytes({'o'});
    h->SetChanges(true);  // a new handler: the save writes its dictionary
    return h;
  };
  struct Case {
    const char* name;
    const char* source;  // a fixture under security/, or null for the plain document
    int out;             // 0 none, 1 RC4 128, 2 AES 128, 3 AES 256, -1 as the source
  };
  const Case cases[] = {
      {"AES 128 added", nullptr, 2},   {"AES 256 added", nullptr, 3}, {"RC4 added", nullptr, 1},
      {"AES removed", "r4-aes-128.pdf", 0}, {"AES 256 removed", "r6-aes-256.pdf", 0},
      {"RC4 to AES", "r3-rc4-128.pdf", 2}, {"AES kept", "r4-aes-128.pdf", -1},
  };
  for (const Case& c : cases) {
    for (const Form& form : kForms) {
      SCOPED_TRACE(std::string(c.name) + " " + form.name);
      const std::string src = c.source ? testing_support::ReadTestData(std::string("security/") + c.source) : content_pdf();
      ASSERT_FALSE(src.empty());
      auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
      if (c.source) ASSERT_TRUE(doc->GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
      // The decoded content of every page before the save.
      auto contents = [](SDFDoc& d) {
        std::vector<std::string> out;
        Obj* kids = d.GetRoot()->FindObj("Pages")->FindObj("Kids");
        for (UInt32 i = 0; i < kids->Size(); ++i) {
          Obj* page = kids->GetAt(i);
          Obj* content = page ? page->FindObj("Contents") : nullptr;
          out.push_back(content && content->IsStream() ? StreamBytes(content, true) : std::string("-"));
        }
        return out;
      };
      const std::vector<std::string> before = contents(*doc);
      if (c.out == 0) doc->GetImpl().SetSavingSecurityHandler(nullptr);
      if (c.out == 1) doc->GetImpl().SetSavingSecurityHandler(aes_handler(3, 2, 128));
      if (c.out == 2) doc->GetImpl().SetSavingSecurityHandler(aes_handler(4, 4, 128));
      if (c.out == 3) doc->GetImpl().SetSavingSecurityHandler(aes_handler(6, 5, 256));
      std::string out;
      ASSERT_NO_THROW(out = SaveToString(*doc, form.flags));
      auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
      EXPECT_FALSE(re->IsRepaired());
      const char* password = c.out == 0 ? "" : c.out > 0 ? "u" : "user";
      ASSERT_TRUE(re->GetImpl().InitStdSecurityHandler(UString(password, kEncodingUTF8)));
      EXPECT_EQ(contents(*re), before);
    }
  }
}

// A security handler the save knows no length rule for: its stream
// "encryption" decodes hexadecimal text, so the written data is half as
// long as the stored data and the save must count it through the handler.
class HexSecurityHandler : public SecurityHandler {
 public:
  HexSecurityHandler() : SecurityHandler("HexTest", 0, 1) { SetChanges(true); }
  bool Authorize(Permission) override { return true; }
  bool RequestAuthorizationData(Permission) override { return true; }
  bool CustomQuery(Int32) override { return false; }
  Obj* BuildEncryptDict(SDFDoc& doc) override {
    Indirect* dict = doc.CreateIndirectDict();
    dict->PutNew<Name>("Filter", "HexTest");
    return dict;
  }
  void Initialize(SDFDoc&, Obj*, void*) override {}
  Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32, UInt16) override {
    return std::make_unique<Filters::ASCIIHexDecode>(std::move(source), 256);
  }
  Filters::Filter::Ptr CreateDecryptFilter(Filters::Filter::Ptr source, UInt32, UInt16) override {
    return source;
  }
  void EncryptString(std::vector<Byte>&, UInt32, UInt16) override {}
  void DecryptString(std::vector<Byte>&, UInt32, UInt16) override {}
  SecurityHandler* Clone() const override { return new HexSecurityHandler(); }
};

TEST(LinearizedSave, OtherSecurityHandlersAreMeasuredThroughTheirFilters) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  // 2,100 bytes of text: the zeroed stand-in spans more than one piece.
  std::string long_hex;
  for (int i = 0; i < 1050; ++i) long_hex += "7a";
  b.Stream(5, "", "4254204554>");
  b.Stream(6, "", long_hex + ">");
  const std::string src = b.FinishClassic("/Root 1 0 R");
  // Classic tables only: the handler's filter would take object streams
  // apart as well.
  {
    const Form& form = kForms[0];
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    doc->GetImpl().SetSavingSecurityHandler(std::make_unique<HexSecurityHandler>());
    std::string out;
    ASSERT_NO_THROW(out = SaveToString(*doc, form.flags));
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    EXPECT_FALSE(re->IsRepaired());
    Obj* kids = re->GetRoot()->FindObj("Pages")->FindObj("Kids");
    ASSERT_EQ(kids->Size(), 2u);
    std::vector<std::string> raw;
    for (UInt32 i = 0; i < 2; ++i) {
      Obj* content = kids->GetAt(i)->FindObj("Contents");
      ASSERT_TRUE(content && content->IsStream());
      raw.push_back(StreamBytes(content, false));
      EXPECT_EQ(NumberOf(content, "Length"), static_cast<double>(raw.back().size()));
    }
    EXPECT_EQ(raw[0], "BT ET");
    EXPECT_EQ(raw[1], std::string(1050, 'z'));
  }
}

TEST(LinearizedSave, StreamsKeepTrailingWhiteSpace) {
  const std::string flate = FlateEndingInSpace();
  ASSERT_FALSE(flate.empty());
  struct Eol {
    const char* name;
    const char* bytes;
  };
  const Eol kEols[] = {{"no eol", ""}, {"CR", "\r"}, {"LF", "\n"}, {"CRLF", "\r\n"}};
  struct Case {
    Eol eol;
    bool indirect;
    bool zipped;
  };
  std::vector<Case> cases;
  for (const Eol& eol : kEols)
    for (bool indirect : {false, true})
      for (bool zipped : {false, true}) cases.push_back({eol, indirect, zipped});
  PdfBuilder b;
  const int first = 10;
  std::string contents;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int num = first + static_cast<int>(2 * i);
    const std::string data = c.zipped ? flate : "0 0 m 10 10 l S ";
    const std::string length = c.indirect ? std::to_string(num + 1) + " 0 R" : std::to_string(data.size());
    b.Object(num, "<< /Case " + std::to_string(i) + " /Length " + length + (c.zipped ? " /Filter /FlateDecode" : "") +
                      " >>\nstream\n" + data + c.eol.bytes + "endstream");
    if (c.indirect) b.Object(num + 1, std::to_string(data.size()));
    contents += std::to_string(num) + " 0 R ";
  }
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [" + contents + "] >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [" + contents + "] >>");
  const std::string src = b.FinishClassic("/Root 1 0 R");
  testing_support::TempDir dir;
  const Form kAllForms[] = {kForms[0], kForms[1], {"plain", SDFDoc::e_prune_unreferenced | SDFDoc::e_classic_xref},
                            {"object streams", SDFDoc::e_prune_unreferenced}};
  for (const Form& form : kAllForms) {
    SCOPED_TRACE(form.name);
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string out = SaveToString(*doc, form.flags);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    EXPECT_FALSE(re->IsRepaired());
    SDFDoc orig(src.data(), src.size());
    std::size_t found = 0;
    for (UInt32 n = 1; n < re->XRefSize(); ++n) {
      Indirect* e = re->FindEntry(n);
      if (!e || e->IsFree() || !e->GetRefObj()->IsStream()) continue;
      Obj* stream = e->GetRefObj();
      const double k = NumberOf(stream, "Case");
      if (k < 0) continue;
      const Case& c = cases[static_cast<std::size_t>(k)];
      SCOPED_TRACE(std::string(c.eol.name) + (c.indirect ? ", indirect" : ", direct") +
                   (c.zipped ? ", flate" : ", plain"));
      Obj* before = orig.FindEntry(first + 2 * static_cast<UInt32>(k))->GetRefObj();
      EXPECT_EQ(StreamBytes(stream, false), StreamBytes(before, false));
      EXPECT_EQ(StreamBytes(stream, true), StreamBytes(before, true));
      ++found;
    }
    EXPECT_EQ(found, cases.size());
    if (HaveQpdf()) {
      const std::string path = WriteFile(dir, std::string(form.name) + ".pdf", out);
      const std::string report = testing_support::CommandOutput("qpdf --check '" + path + "' 2>&1");
      EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
      EXPECT_NE(report.find("No syntax or stream encoding errors"), std::string::npos) << report;
    }
  }
}

TEST(LinearizedSave, ADocumentWithoutPagesFails) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  const std::string src = b.FinishClassic("/Root 1 0 R");
  auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
  try {
    SaveToString(*doc, SDFDoc::e_linear_layout);
    FAIL() << "saved a document without pages";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "An error occurred during linearization: The document contains no pages.");
  }
}

// Unusable /Kids elements (a free object, a number) become blank pages and
// a page listed twice gets a copy at its second place, so every place of
// the tree is a page of its own in the linearized file.
TEST(LinearizedSave, BrokenAndRepeatedKidsBecomePagesOfTheirOwn) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 9 0 R 3 0 R 5] /Count 4 /MediaBox [0 0 200 300] >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  b.Stream(4, "", "0 0 m 10 10 l S");
  const std::string src = b.FinishClassic("/Root 1 0 R");
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    const std::string out = SaveToString(*doc, form.flags);
    auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
    Obj* pages = re->GetRoot()->FindObj("Pages");
    Obj* kids = pages->FindObj("Kids");
    ASSERT_TRUE(kids && kids->IsArray());
    ASSERT_EQ(kids->Size(), 4u);
    std::set<UInt32> numbers;
    for (UInt32 i = 0; i < 4; ++i) {
      Obj* kid = kids->GetAt(i);
      ASSERT_TRUE(kid->IsIndirect()) << i;
      numbers.insert(kid->GetObjNum());
      Obj* page = kid->Resolve();
      EXPECT_STREQ(page->FindObj("Type")->GetName(), "Page");
      // The inherited box moved onto the page (a new blank page has its own).
      Obj* box = page->FindObj("MediaBox");
      ASSERT_TRUE(box && box->IsArray()) << i;
      EXPECT_EQ(box->GetAt(2)->GetNumber(), i % 2 ? 612 : 200) << i;
      EXPECT_EQ(page->FindObj("Contents") != nullptr, i % 2 == 0) << i;
    }
    EXPECT_EQ(numbers.size(), 4u);
    EXPECT_EQ(pages->FindObj("MediaBox"), nullptr);
  }
}

// A file from a cross-reference stream saved with tables: the trailer
// keeps none of the stream's keys.
TEST(LinearizedSave, StreamTrailerKeysLeaveATableFile) {
  const std::string src = SmallPdf(true);
  auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
  const std::string out = SaveToString(*doc, SDFDoc::e_linear_layout | SDFDoc::e_classic_xref);
  EXPECT_EQ(out.find("/XRef"), std::string::npos);
  EXPECT_EQ(out.find("/W "), std::string::npos);
  EXPECT_EQ(out.find("/Index"), std::string::npos);
  auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
  EXPECT_FALSE(re->IsRepaired());
  Obj* info = re->GetTrailer()->Resolve()->FindObj("Info");
  ASSERT_TRUE(info && info->IsDict());
}

using testing_support::CorpusDir;

// Every readable unencrypted corpus file saved linearized, with tables and
// with streams, reopens with its page count and passes qpdf's check of
// the linearization.
// Pages 2 and 3 share 1,201 objects (an array and the 1,200 dictionaries
// it lists); page 2 also shares object 20 with page 4. The run of pages 2
// and 3 keeps its set together at the front of the shared objects, ahead
// of object 20, which page 2 reaches first; with object streams no stream
// mixes the run's objects with object 20.
std::string SharedRunPdf() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 300 400] >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Resources << >> >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /Resources << /A 20 0 R /G 21 0 R >> >>");
  b.Object(5, "<< /Type /Page /Parent 2 0 R /Resources << /G 21 0 R >> >>");
  b.Object(6, "<< /Type /Page /Parent 2 0 R /Resources << /A 20 0 R >> >>");
  b.Object(20, "<< /Shared (by pages 2 and 4) >>");
  std::string list = "[";
  for (int n = 100; n < 1300; ++n) {
    b.Object(n, "<< /N " + std::to_string(n) + " >>");
    list += std::to_string(n) + " 0 R ";
  }
  b.Object(21, list + "]");
  return b.FinishClassic("/Root 1 0 R");
}

TEST(LinearizedSave, ARunOfPagesKeepsItsSharedSetTogether) {
  testing_support::TempDir dir;
  const std::string src = SharedRunPdf();
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const bool streams = !(form.flags & SDFDoc::e_classic_xref);
    auto doc = SDFLinarDoc::OpenMemory(src.data(), src.size());
    Indirect* alone = doc->FindEntry(20);
    Indirect* list = doc->FindEntry(21);
    std::set<Indirect*> run{list};
    for (UInt32 n = 100; n < 1300; ++n) run.insert(doc->FindEntry(n));
    doc->OrderForLinearSave(streams);
    const LinearizationInfo* li = doc->GetLinearizationInfo();
    ASSERT_NE(li, nullptr);
    if (!streams) {
      EXPECT_EQ(li->shared_count, 1202u);
      EXPECT_EQ(list->GetObjNum(), li->first_shared);
      EXPECT_EQ(alone->GetObjNum(), li->first_shared + li->shared_count - 1);
    } else {
      for (const auto& [stream, members] : li->object_streams) {
        const bool has_alone = std::find(members.begin(), members.end(), alone) != members.end();
        const bool has_run = std::any_of(members.begin(), members.end(), [&](Indirect* m) { return run.count(m); });
        EXPECT_FALSE(has_alone && has_run) << "object stream " << stream->GetObjNum();
      }
    }
    if (HaveQpdf()) {
      auto fresh = SDFLinarDoc::OpenMemory(src.data(), src.size());
      std::string report;
      EXPECT_EQ(QpdfLinCheck(WriteFile(dir, "run.pdf", SaveToString(*fresh, form.flags)), report), 0) << report;
    }
  }
}

TEST(LinearizedSave, CorpusPassesQpdfLinearizationCheck) {
  const std::string dir = CorpusDir();
  if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at '" << dir << "'";
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
  std::ifstream manifest(dir + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  testing_support::TempDir out;
  int saved = 0, checked = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 6 || cols[5] != "no") continue;
    const std::string path = dir + "/" + cols[0];
    const bool source_clean = std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str()) == 0;
    for (const Form& form : kForms) {
      SCOPED_TRACE(cols[0] + " " + form.name);
      RefCountedPtr<SDFLinarDoc> doc;
      UInt32 pages = 0;
      try {
        doc = SDFLinarDoc::OpenPath(path);
        if (doc->IsRepaired()) break;  // damaged sources are the repair tests' business
        Obj* root = doc->GetRoot();
        Obj* tree = root && root->IsDict() ? root->FindObj("Pages") : nullptr;
        if (!tree || !tree->IsDict() || NumberOf(tree, "Count") < 1) break;
        pages = static_cast<UInt32>(NumberOf(tree, "Count"));
      } catch (const Common::Exception&) {
        break;
      }
      const std::string target = out.File(std::to_string(saved) + form.name + ".pdf");
      try {
        doc->SaveToPath(target, form.flags);
      } catch (const Common::Exception& e) {
        ADD_FAILURE() << "save failed: " << e.GetMessage();
        continue;
      }
      auto re = SDFLinarDoc::OpenPath(target);
      EXPECT_FALSE(re->IsRepaired());
      Obj* lin = re->FindEntry(static_cast<UInt32>(re->GetTrailer()->Resolve()->FindObj("Root")->GetObjNum() - 1))
                     ->GetRefObj();
      EXPECT_EQ(NumberOf(lin, "N"), pages);
      std::string report;
      const int verdict = QpdfLinCheck(target, report);
      EXPECT_EQ(verdict, 0) << report.substr(0, 2000);
      if (!(form.flags & SDFDoc::e_classic_xref) && source_clean) {
        // With object streams the whole structure is checked as well (of
        // sources qpdf finds clean: damage in a source may survive).
        const int status = std::system(("qpdf --check '" + target + "' >/dev/null 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "qpdf --check found errors";
      }
      ++checked;
    }
    ++saved;
  }
  std::cout << "[linearized-corpus] " << checked << " saves checked by qpdf\n";
}

// The catalog's XMP stream comes back byte for byte whether the source
// encrypts it or leaves it in the clear (by the handler's rule, or by an
// Identity crypt filter of its own), saved in full or linearized, without
// a handler or under RC4, AES-128 or AES-256 (with metadata clear or not);
// the saving handler alone decides whether it is written encrypted.
TEST(LinearizedSave, MetadataSurvivesEveryEncryptionChange) {
  const std::string xmp =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Metadata kept</dc:title></rdf:Description>"
      "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  struct Source {
    const char* name;
    const char* file;
    bool identity_filter;  // the stream is given a crypt filter naming Identity
  };
  const Source sources[] = {{"encrypted", "r6-aes-256-metadata.pdf", false},
                            {"clear", "r6-aes-256-cleartext-metadata.pdf", false},
                            {"identity", "r6-aes-256-cleartext-metadata.pdf", true}};
  struct Out {
    const char* name;
    Int32 r, v, bits;  // r 0: no handler
    bool encrypt_metadata;
  };
  const Out outs[] = {{"none", 0, 0, 0, true},
                      {"RC4", 3, 2, 128, true},
                      {"AES-128", 4, 4, 128, true},
                      {"AES-256", 6, 5, 256, true},
                      {"AES-256 clear", 6, 5, 256, false}};
  const Form forms[] = {{"full", 0}, kForms[0], kForms[1]};
  for (const Source& src : sources) {
    const std::string bytes = testing_support::ReadTestData(std::string("security/") + src.file);
    ASSERT_FALSE(bytes.empty());
    for (const Out& o : outs) {
      for (const Form& form : forms) {
        SCOPED_TRACE(std::string(src.name) + " to " + o.name + " " + form.name);
        auto doc = SDFLinarDoc::OpenMemory(bytes.data(), bytes.size());
        ASSERT_TRUE(doc->GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
        Obj* meta = doc->GetRoot()->FindObj("Metadata");
        ASSERT_TRUE(meta && meta->IsStream());
        if (src.identity_filter) {
          meta->PutNew<Array>("Filter", 1)->PushBackNew<Name>("Crypt");
          meta->PutNew<Array>("DecodeParms", 1)->PushBackNew<SDF::Dict>()->PutNew<Name>("Name", "Identity");
        }
        EXPECT_EQ(StreamBytes(meta, true), xmp);
        const std::string stored = StreamBytes(meta, false);  // decrypted, still encoded
        if (o.r == 0) {
          doc->GetImpl().SetSavingSecurityHandler(nullptr);
        } else {
          auto h = std::make_unique<StdSecurityHandler>(o.r, o.v, o.bits);
          h->SetUserPasswordBytes({'u'});
          h->SetOwnerPasswordBytes({'o'});
          h->SetEncryptMetadata(o.encrypt_metadata);
          h->SetChanges(true);
          doc->GetImpl().SetSavingSecurityHandler(std::move(h));
        }
        std::string out;
        ASSERT_NO_THROW(out = SaveToString(*doc, form.flags));
        EXPECT_EQ(StreamBytes(doc->GetRoot()->FindObj("Metadata"), true), xmp);
        testing_support::SoftReports soft;
        auto re = SDFLinarDoc::OpenMemory(out.data(), out.size());
        EXPECT_FALSE(re->IsRepaired());
        ASSERT_TRUE(re->GetImpl().InitStdSecurityHandler(UString(o.r == 0 ? "" : "u", kEncodingUTF8)));
        EXPECT_EQ(StreamBytes(re->GetRoot()->FindObj("Metadata"), true), xmp);
        // An unencrypted output carries no crypt filter, which would mean
        // nothing to a reader there.
        if (o.r == 0) {
          Obj* filter = re->GetRoot()->FindObj("Metadata")->FindObj("Filter");
          EXPECT_TRUE(!filter || filter->Resolve()->IsArray() || filter->Resolve()->IsName());
          const bool crypt = filter && (filter->Resolve()->IsName()
                                            ? std::strcmp(filter->Resolve()->GetName(), "Crypt") == 0
                                            : filter->Resolve()->Size() > 0 && filter->Resolve()->GetAt(0)->IsName() &&
                                                  std::strcmp(filter->Resolve()->GetAt(0)->GetName(), "Crypt") == 0);
          EXPECT_FALSE(crypt);
          EXPECT_EQ(soft.Count("Bad Crypt stm"), 0u);
        }
        // Whether the data lies in the file in the clear follows the saving
        // handler alone.
        const bool clear = o.r == 0 || !o.encrypt_metadata;
        EXPECT_EQ(out.find(stored) != std::string::npos, clear);
      }
    }
  }
}

}  // namespace
}  // namespace zel::SDF
