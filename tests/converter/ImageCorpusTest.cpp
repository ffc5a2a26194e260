// The image writer over every image of the corpus (page content and forms):
// no crash, few failures, and every PNG written decodes.
#include <gtest/gtest.h>

#include <png.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "PDF/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestDocs.h"
#include "SDF/SDFDoc.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "support/TempDir.h"

namespace zel {
namespace dravik {
namespace {

// Totals for the whole corpus. One instance serves every document, and its address is the user
// pointer handed back to Count.
struct Counts {
  unsigned long long images = 0, failures = 0;
};

// The state calls this once per message, so failures counts messages: a picture that gives two
// messages counts twice.
void Count(const char* text, void* user) {
  ++static_cast<Counts*>(user)->failures;
  if (std::getenv("ZEL_CORPUS_VERBOSE")) std::printf("  %s\n", text);
}

// Forms are read through the same reader. FormBegin moves it into the form's content, the
// recursive call drains that until Next gives null, and End goes back to the content around it.
void WalkImages(ConverterState& state, PDF::ElementReader& r, Counts& c, int depth) {
  while (PDF::Element* e = r.Next()) {
    const PDF::Element::Type t = e->GetType();
    if (t == PDF::Element::e_image || t == PDF::Element::e_inline_image) {
      ++c.images;
      WriteImageElement(state, *e);
    } else if (t == PDF::Element::e_form && depth < 8) {
      // Forms are entered at depths 0 to 7 only, which bounds a form that draws itself.
      r.FormBegin();
      WalkImages(state, r, c, depth + 1);
      r.End();
    }
  }
}

// Reading only the header would miss damaged rows, so the pixels are decoded too. The format stays
// as the header gives it, and the buffer size follows from that.
bool DecodesAsPng(const std::filesystem::path& p) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, p.c_str())) return false;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr) != 0;
}

TEST(ImageCorpus, EveryImageConvertsOrIsReported) {
  const std::string root = PDF::test::CorpusPath("");
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "corpus not present";
  const auto start = std::chrono::steady_clock::now();
  Counts counts;
  unsigned long long pngs = 0, bad_pngs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".pdf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every document writes with the same prefix "c", so each gets its own folder to keep names
    // from colliding.
    testing_support::TempDir dir;
    std::set<std::string> written;  // the files the document's table lists
    try {
      PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
      ConverterState state;
      state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("c"));
      state.SetMessageFunction(Count, &counts);
      // The state's reader: pattern cells of stencil masks continue in it.
      PDF::ElementReader& reader = state.m_reader;
      for (PDF::PageIterator it = doc.PageBegin(), end = doc.PageEnd(); it != end; ++it) {
        state.m_page.images.clear();
        // The filter lives for one page only. The inner catch lets damaged pages also reach the
        // flush and detach below, before the filter goes away.
        Filters::MemoryFilter body(4096, false);
        state.Writer().AttachFilter(&body);
        try {
          reader.Begin(*it);
          WalkImages(state, reader, counts, 0);
          while (!reader.End()) {
          }
        } catch (const Common::Exception&) {
          // Damaged content: the content tests count these.
        }
        state.Writer().Flush();
        state.Writer().AttachFilter(nullptr);
      }
      // Objects may share a file name, hence a set. It is filled after the last page, when the
      // table is complete.
      for (const auto& [object, name] : state.m_image_files) written.insert(name);
    } catch (const Common::Exception&) {
      continue;  // unreadable file
    }
    for (const auto& f : std::filesystem::directory_iterator(dir.Path())) {
      // Nothing else is left: no temporary file of a failed picture.
      EXPECT_EQ(written.count(f.path().filename().string()), 1u) << f.path();
      // JPEG files are checked against the table but not decoded.
      if (f.path().extension() != ".png") continue;
      ++pngs;
      if (!DecodesAsPng(f.path())) ++bad_pngs;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("images: %llu, reported failures: %llu, PNG files: %llu (%llu not decodable), %.1f s\n", counts.images,
              counts.failures, pngs, bad_pngs, seconds);
  // These two floors keep the check for bad files from passing merely because nothing was
  // converted.
  EXPECT_GT(counts.images, 50u);
  EXPECT_GT(pngs, 20u);
  EXPECT_EQ(bad_pngs, 0u);
  // Fewer than one report per 20 images: 100 images allow 4 reports, not 5.
  EXPECT_LT(counts.failures * 20, counts.images);
  EXPECT_LT(seconds, 600.0);
}

}  // namespace
}  // namespace dravik
}  // namespace zel
