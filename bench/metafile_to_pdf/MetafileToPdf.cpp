// Converts EMF and WMF files into one-page PDFs of the picture's frame size:
//   metafile_to_pdf OUT_DIR FILE...   (or: metafile_to_pdf -o OUT.pdf FILE)
// Prints, per file, the CPU milliseconds of reading, converting and saving.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EMF2PDF/EMF2PDF_Base.h"
#include "EMF2PDF/RecordReader.h"
#include "EMF2PDF/WMF2EMF_Converter.h"
#include "Common/UString.h"
#include "PDF/Font/FontConfigSetup.h"
#include "PDF/Page.h"
#include "PDF/PathUtils.h"
#include "SDF/Indirect.h"
#include "SDF/ObjPut.h"
#include "SDF/SDFDoc.h"

using namespace zel;

namespace {

// The frame of EMF bytes in points (hundredths of a millimetre in the header).
bool FrameSize(const std::vector<Byte>& emf, double& w, double& h) {
  EMF::RecordReader r(emf.data(), emf.size());
  // The frame is four 32-bit integers at bytes 24 to 39, left, top, right and bottom, hence the 40
  // bytes. An EMF begins with record type 1, its header.
  if (!r.Has(0, 40) || r.U32(0) != 1) return false;
  // 2540 hundredths of a millimetre make an inch of 72 points: a frame from 0 to 21000 gives 21000
  // / 2540 * 72, about 595.28 points.
  w = (r.I32(32) - r.I32(24)) / 2540.0 * 72;
  h = (r.I32(36) - r.I32(28)) / 2540.0 * 72;
  // The sign is left in w and h, so a frame with swapped edges still passes; a side of half a
  // point or less does not.
  return std::fabs(w) > 0.5 && std::fabs(h) > 0.5;
}

bool Convert(const std::string& in, const std::string& out) {
  std::ifstream f(in, std::ios::binary);
  std::vector<Byte> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<Byte> emf = bytes;
  // The translated EMF serves only to find the frame size; the driver below is given the bytes as
  // read.
  if (PDF::IsWMFData(bytes.data(), static_cast<UInt32>(bytes.size())))
    emf = EMF::WMF2EMF_Converter(bytes.data(), bytes.size()).TranslateToEMF();
  double w = 612, h = 792;
  // FrameSize may have stored a tiny size before it returns false, so the Letter default is set
  // again.
  if (!FrameSize(emf, w, h)) w = 612, h = 792;
  w = std::fabs(w), h = std::fabs(h);
  SDF::SDFDoc doc;
  SDF::Obj* root = doc.CreateIndirectDict();
  SDF::Obj* pages = doc.CreateIndirectDict();
  SDF::Obj* page = doc.CreateIndirectDict();
  SDF::PutName(root, "Type", "Catalog");
  root->Put("Pages", pages);
  SDF::PutName(pages, "Type", "Pages");
  SDF::Obj* kids = SDF::PutArray(pages, "Kids");
  kids->PushBack(page);
  SDF::PutNumber(pages, "Count", 1);
  SDF::PutName(page, "Type", "Page");
  page->Put("Parent", pages);
  SDF::PutRect(page, "MediaBox", 0, 0, w, h);
  SDF::PutDict(page, "Resources");
  doc.GetTrailer()->Put("Root", root);
  EMF::EMF2PDF_Base driver(doc);
  EMF::EMF_ConvertSettings settings;
  // The target is the whole MediaBox, so with the aspect not kept the picture can fill the page in
  // both directions.
  settings.target[0] = 0, settings.target[1] = 0, settings.target[2] = w, settings.target[3] = h;
  settings.keep_aspect = false;
  // The converter reads the WMF test itself.
  driver.ConvertToPage(PDF::Page(page), bytes.data(), bytes.size(), settings);
  doc.SaveToPath(out, SDF::SDFDoc::e_classic_xref);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR FILE... | -o OUT.pdf FILE\n", argv[0]);
    return 2;
  }
  // Fontconfig as library start-up sets it up.
  PDF::StartFontConfigSetup(UString(), {});
  const bool single = std::string(argv[1]) == "-o";
  int status = 0;
  for (int i = single ? 3 : 2; i < argc; ++i) {
    std::string name = argv[i];
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // The input's extension stays in the name: in/a.wmf becomes OUT_DIR/a.wmf.pdf, apart from the
    // output of a.emf.
    const std::string out = single ? std::string(argv[2]) : std::string(argv[1]) + "/" + base + ".pdf";
    const std::clock_t start = std::clock();
    // Caught per file, so that one failure leaves the rest to run; its time is still printed, and
    // the exit status becomes 1.
    try {
      Convert(name, out);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
      status = 1;
    }
    const double ms = 1000.0 * (std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("%s\t%.2f\n", base.c_str(), ms);
  }
  PDF::ShutdownFontConfig();
  return status;
}
