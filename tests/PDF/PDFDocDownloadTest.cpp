// A high-level document over a linearized file that arrives in chunks
// from a worker thread: pages by number, page numbers, availability and
// the outline once its section is there.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "PDF/PDFDocDownload.h"
#include "SDF/Downloader.h"
#include "SDF/LinearizedDownload.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFLinarDoc.h"
#include "support/LinearPageWalk.h"
#include "support/PdfBuilder.h"
#include "support/RangeServer.h"

namespace zel::PDF {
namespace {

// Delivers each requested range on one worker thread, in request order.
using Server = testing_support::RangeServer;

// Writes an ordinary three-page file first and lets SDFLinarDoc save it again in the linear
// layout, because LinearizedDownload needs a linearized file to work on.
std::string LinearizedThreePages() {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] >>");
  for (int p = 3; p <= 5; ++p)
    b.Object(p, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(p + 3) + " 0 R >>");
  for (int c = 6; c <= 8; ++c) b.Stream(c, "", std::string(3000, 'x') + " 0 0 m 10 10 l S");
  b.Object(10, "<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>");
  b.Object(11, "<< /Title (Two) /Parent 10 0 R /Dest [4 0 R /Fit] >>");
  const std::string src = b.FinishClassic("/Root 1 0 R");
  auto doc = SDF::SDFLinarDoc::OpenMemory(src.data(), src.size());
  const Byte* buf = nullptr;
  UInt64 size = 0;
  doc->SaveToBuffer(buf, size, SDF::SDFDoc::e_linear_layout);
  // The bytes are copied out because `doc` is gone once this returns.
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(size));
}

TEST(PDFDocDownload, PagesAndOutlineWhileDownloading) {
  const std::string bytes = LinearizedThreePages();
  // The server and the download state need each other: the callback captures the server, and the
  // server gets the state through SetState. That call comes before the Downloader is read from, so
  // that delivered ranges have a state to go to.
  Server server(bytes, {});
  auto state = std::make_shared<SDF::Download::DownloadState>(
      bytes.size(), SDF::Download::Options{512, std::chrono::milliseconds(20000)},
      [&](UInt64 o, UInt64 n) { server.Fetch(o, n); });
  server.SetState(state);
  Filters::Filter::Ptr input = std::make_unique<SDF::Download::Downloader>(state);
  PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(input, false)));
  auto hints = SDF::LinearizedDownload::Open(doc.GetSDFDoc(), *state);
  ASSERT_NE(hints, nullptr);
  PDFDocDownload dl(doc, *hints);
  ASSERT_EQ(dl.GetPageCount(), 3);

  // Asking for the last page first shows that a page does not depend on earlier ones having been
  // requested. It must be available as soon as it is returned, and its object must lead back to
  // the same number.
  for (Int32 n : {3, 1, 2}) {
    SCOPED_TRACE(n);
    Page page = dl.GetPageForDownload(n);
    ASSERT_TRUE(page.IsValid());
    EXPECT_TRUE(dl.IsPageAvailable(page));
    EXPECT_EQ(dl.GetPageNumberForDownload(page.GetSDFObj()), n);
  }
  // Numbers outside 1 to 3 give an invalid page here, not an exception as PDFDoc::GetPage does.
  EXPECT_FALSE(dl.GetPageForDownload(0).IsValid());
  EXPECT_FALSE(dl.GetPageForDownload(4).IsValid());
  EXPECT_EQ(dl.GetPageNumberForDownload(nullptr), 0);

  SDF::Obj* first = nullptr;
  // Null means the outline has not arrived yet, so the test asks up to 2000 times with 1 ms
  // between tries. The limit makes a section that never comes fail on the assert below instead of
  // hanging.
  for (int tries = 0; tries < 2000 && !first; ++tries) {
    first = dl.GetFirstBookmarkObjForDownload();
    if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(first, nullptr);
  SDF::Obj* title = first->FindObj("Title");
  ASSERT_TRUE(title && title->IsString());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(title->GetBuffer()), title->Size()), "Two");
  EXPECT_EQ(dl.GetDestsForDownload(), nullptr);  // the catalog has none
}

}  // namespace
}  // namespace zel::PDF
