// The PDF content writer on a 200-page text document: paragraphs with bold
// spans, one link per page and a PNG every ten pages are recorded as
// content-handler calls, replayed through the writer in page mode and
// saved. In the same run wkhtmltopdf and LibreOffice convert the same text
// as HTML. Prints CPU milliseconds and kilobytes per page, and the ratios.
//
//   zel_flow_pdf_write [pages] [--keep] [--no-peers]
// With --keep the work folder (our PDF, the peers' and the HTML) stays and
// its path is printed; with --no-peers only our writer runs (for profiles).
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "Layout/Util/TextRecords.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"

namespace {

using namespace zel;

// Reads in binary mode so that font bytes arrive unchanged. A file that can't be opened gives an
// empty string, not an error.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Most significant byte first, the order PNG uses for its numbers: 64 becomes 00 00 00 40.
void Be32(std::string& out, UInt32 v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// The length field counts only the data, while the CRC covers the type and the data, so both go
// into one body before the checksum. The type must have four characters, because exactly four are
// read from it.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Be32(png, static_cast<UInt32>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  Be32(png, static_cast<UInt32>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A 64 x 64 RGB gradient as PNG.
std::string Png() {
  std::string raw;
  for (int y = 0; y < 64; ++y) {
    // PNG puts a filter byte before each row, 0 for unfiltered. The raw size is therefore 64 * (1
    // + 64 * 3) = 12352 bytes.
    raw += '\0';
    for (int x = 0; x < 64; ++x) raw += {static_cast<char>(x * 4), static_cast<char>(y * 4), static_cast<char>(128)};
  }
  // compressBound gives the worst-case size for the buffer. compress then sets n to the size
  // really used, and the resize cuts off the unused rest, which would otherwise end up in the IDAT
  // chunk.
  uLongf n = compressBound(raw.size());
  std::string z(n, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  z.resize(n);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  Be32(ihdr, 64);
  Be32(ihdr, 64);
  // Bit depth 8 and colour type 2 (RGB), then the default compression and filter methods and no
  // interlacing.
  ihdr += {8, 2, 0, 0, 0};
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  return png;
}

const char* const kWords[] = {"flow", "layout", "writes", "every", "page", "of", "the", "document", "with",
                              "glyph", "runs", "and", "links", "into", "content", "streams", "quickly"};

// The order of the members matters: bytes is filled before the constructor body builds the face
// over it, and it is destroyed after the face.
struct Face {
  std::string bytes;
  std::unique_ptr<FT::FreeTypeFace> face;
  Face(FT::FreeTypeLibrary& lib, const char* path) : bytes(Read(path)) {
    face = std::make_unique<FT::FreeTypeFace>(&lib, reinterpret_cast<const Byte*>(bytes.data()),
                                              static_cast<UInt32>(bytes.size()),
                                              FT::FreeTypeFace::SizeAndResolution{12 * 64, 72});
  }
  // Loads each glyph unscaled, so its advance is in font units, and converts it to fortieths of a
  // point at 11 pt: 1024 of 2048 units per em give 220. Positions start at 0 for each run and add
  // up the truncated advances, so the advances sum exactly to the run's width. Each char is looked
  // up as one character, which suits ASCII text only.
  std::vector<Layout::GlyphEntry> Run(const std::string& text) const {
    FT_FaceRec_* ft = face->GetFTFace();
    std::vector<Layout::GlyphEntry> out;
    Int32 x = 0;
    for (char ch : text) {
      const UInt32 gid = FT_Get_Char_Index(ft, static_cast<Byte>(ch));
      FT_Load_Glyph(ft, gid, FT_LOAD_NO_SCALE);
      const Int32 adv = static_cast<Int32>(ft->glyph->advance.x * 11.0 * 40 / ft->units_per_EM);
      out.push_back(Layout::GlyphEntry{x, 0, static_cast<Int32>(gid), adv, static_cast<UInt32>(ch), 0});
      x += adv;
    }
    return out;
  }
};

// Counts user and system time of children that have ended and been waited for. The value is a
// running total, so a caller has to take the difference of two readings.
double ChildrenCpuMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

double SelfCpuMs() { return std::clock() * 1000.0 / CLOCKS_PER_SEC; }

// A negative ms marks a peer without a result; main prints it as n/a and leaves it out of the
// ratios.
struct Peer {
  const char* name;
  double ms = -1;
  double kb = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 200;
  bool keep_files = false, run_peers = true;
  for (int i = 2; i < argc; ++i) {
    keep_files = keep_files || std::string(argv[i]) == "--keep";
    run_peers = run_peers && std::string(argv[i]) != "--no-peers";
  }
  FT::FreeTypeLibrary lib;
  Face regular(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  Face bold(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  const std::string png = Png();
  namespace fs = std::filesystem;
  // The process id keeps the folders of simultaneous runs apart.
  const fs::path dir = fs::temp_directory_path() / ("flow_pdf_write_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  // Record the pages and the same text as HTML.
  std::vector<std::unique_ptr<Layout::ContentBufferSink>> recorded;
  // Owns the glyphs that the recorded views point to, until after the replay. Growing the outer
  // vector moves the inner ones, but their heap buffers stay in place, so earlier pointers remain
  // valid.
  std::vector<std::vector<Layout::GlyphEntry>> keep;
  std::string html = "<html><body style=\"font-family: DejaVu Sans; font-size: 11pt\">";
  Layout::FontDescription req_regular, req_bold;
  req_regular.request.SetFamilyName("DejaVu Sans");
  req_bold.request.SetFamilyName("DejaVu Sans");
  req_bold.request.SetWeightClass(FontSupport::FontRequest::kWeightBold);
  const Int32 metrics[3] = {11 * 40, -3 * 40, 0};
  Layout::ImageRecord image;
  // Points into png, which therefore has to stay unchanged while the recorded pages are in use.
  image.buffer = reinterpret_cast<const Byte*>(png.data());
  image.buffer_size = static_cast<UInt32>(png.size());
  image.width = 72 * 40;
  image.height = 72 * 40;
  for (int p = 0; p < pages; ++p) {
    auto sink = std::make_unique<Layout::ContentBufferSink>();
    sink->BeginPage(612 * 40, 792 * 40);
    Layout::TextStateRecord state;
    state.font_size = 11 * 40;
    sink->SetTextState(state);
    sink->MoveRelative(72 * 40, 72 * 40);
    html += "<p>";
    // Twelve lines fewer at 13 pt free 156 pt, enough for the 72 pt image.
    const int lines = p % 10 == 0 ? 36 : 48;
    for (int l = 0; l < lines; ++l) {
      std::string line;
      // The modulus is the number of entries in kWords. The text depends only on page and line:
      // page 0 starts with "flow", its next line with "every".
      for (int w = 0; w < 11; ++w) line += std::string(kWords[(p * 7 + l * 3 + w) % 17]) + " ";
      // Cuts by characters, not words: the first line gives "of the docum" as its bold part.
      // substr throws if the line is shorter than 42 characters; the shortest one these words can
      // form has 58.
      const std::string head = line.substr(0, 30), mid = line.substr(30, 12), tail = line.substr(42);
      Int32 x = 0;
      // Records one run in one font, then moves on by its width. x collects the widths so that the
      // end of the line can go back by the same amount.
      auto show = [&](const Face& f, const Layout::FontDescription& r, const std::string& text) {
        sink->SetFont(r, metrics, f.face.get());
        keep.push_back(f.Run(text));
        sink->ShowGlyphs(Layout::GlyphRunView{keep.back().data(), static_cast<UInt32>(keep.back().size())});
        Int32 wdt = 0;
        for (const auto& g : keep.back()) wdt += g.advance;
        sink->MoveRelative(wdt, 0);
        x += wdt;
      };
      show(regular, req_regular, head);
      if (l == 5) {
        const std::string url = "{{URL}}https://example.test/page" + std::to_string(p);
        sink->OnTextSignal(Layout::TextView(url.data(), static_cast<UInt32>(url.size())));
      }
      show(bold, req_bold, mid);
      // The link opened after head closes here, so it spans just the bold part, as in the HTML. 11
      // is the length of the marker.
      if (l == 5) sink->OnTextSignal(Layout::TextView("{{URL_END}}", 11));
      show(regular, req_regular, tail);
      sink->MoveRelative(-x, 13 * 40);
      html += head + (l == 5 ? "<a href=\"https://example.test/page" + std::to_string(p) + "\"><b>" + mid + "</b></a>"
                             : "<b>" + mid + "</b>") +
              tail + "\n";
    }
    if (p % 10 == 0) {
      sink->OnImage(image);
      // 96 CSS pixels are 72 pt, the size of the recorded image.
      html += "<img src=\"img.png\" width=\"96\" height=\"96\">";
    }
    html += "</p><div style=\"page-break-after: always\"></div>";
    sink->EndPage();
    recorded.push_back(std::move(sink));
  }
  html += "</body></html>";
  // The temporary streams close at the end of their statements, so both files are complete before
  // a peer reads them.
  std::ofstream(dir / "doc.html") << html;
  std::ofstream(dir / "img.png", std::ios::binary) << png;

  // Our writer: replay and save.
  const double start = SelfCpuMs();
  const std::string ours = (dir / "ours.pdf").string();
  {
    RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
    PDF::PDFDoc pdf(doc);
    PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
    out.BeginDocument();
    for (const auto& sink : recorded) out.AddElements(sink->View());
    out.EndDocument();
    doc->SaveToPath(ours, SDF::SDFDoc::e_prune_unreferenced);
  }
  const double our_ms = SelfCpuMs() - start;
  const double our_kb = fs::file_size(ours) / 1024.0;

  // peers, cmds and outputs share one index and must keep the same order. soffice names its result
  // after the input, hence doc.pdf.
  Peer peers[] = {{"wkhtmltopdf"}, {"soffice"}};
  const std::string cmds[] = {
      "wkhtmltopdf -q --enable-local-file-access '" + (dir / "doc.html").string() + "' '" + (dir / "wk.pdf").string() + "' >/dev/null 2>&1",
      "cd '" + dir.string() + "' && soffice --headless --convert-to pdf doc.html >/dev/null 2>&1"};
  const std::string outputs[] = {(dir / "wk.pdf").string(), (dir / "doc.pdf").string()};
  for (int i = 0; i < (run_peers ? 2 : 0); ++i) {
    // Without this reading the second peer would also be charged for the first. A failed command
    // or an absent output leaves the -1 values.
    const double before = ChildrenCpuMs();
    const int rc = std::system(cmds[i].c_str());
    if (rc == 0 && fs::exists(outputs[i])) {
      peers[i].ms = ChildrenCpuMs() - before;
      peers[i].kb = fs::file_size(outputs[i]) / 1024.0;
    }
  }
  std::printf("%-12s %12s %12s\n", "writer", "CPU ms/page", "KB/page");
  std::printf("%-12s %12.3f %12.2f\n", "ours", our_ms / pages, our_kb / pages);
  // Tracked separately, so the two ratios may refer to different peers. Below 1 means ours needs
  // less: 50 ms against 400 ms prints 0.125. Missing a target doesn't change the exit code.
  double fastest = -1, smallest = -1;
  for (const Peer& p : peers) {
    if (p.ms < 0) {
      std::printf("%-12s %12s %12s\n", p.name, "n/a", "n/a");
      continue;
    }
    std::printf("%-12s %12.3f %12.2f\n", p.name, p.ms / pages, p.kb / pages);
    if (fastest < 0 || p.ms < fastest) fastest = p.ms;
    if (smallest < 0 || p.kb < smallest) smallest = p.kb;
  }
  if (fastest > 0) std::printf("CPU ratio to the faster peer: %.3f (target <= 0.25)\n", our_ms / fastest);
  if (smallest > 0) std::printf("size ratio to the smaller peer: %.3f (target <= 1.0)\n", our_kb / smallest);
  if (keep_files) {
    std::printf("kept %s\n", dir.string().c_str());
  } else {
    fs::remove_all(dir);
  }
  return 0;
}
