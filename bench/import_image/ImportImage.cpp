// Imports an image file into a one-page PDF whose page (width × height
// points at the image's pixel size) the image fills, and saves it. With
// --raw, makes the image from raw samples instead:
//   import_image [--hint H] [--page N] IMAGE OUT.pdf
//   import_image --raw W H BPC gray|rgb|cmyk|indexed|lab [--hint H] SAMPLES OUT.pdf
// (indexed: a fixed 256-entry palette, entry i = (i, 255 - i, 5i mod 256);
// lab: a D50 white point and the default ranges)
// --dump FILE writes the image stream's data as saved (filters not applied),
// and FILE.globals the data of its JBIG2Globals stream when it has one.
// A hint is a comma-separated list made into an array ("Flate,Level,3"),
// or a bare name after a slash ("/JBIG2"). Exit status 0 on success, 1 on
// a library error (its message on standard error), 2 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/ColorSpace.h"
#include "PDF/Image/Image.h"
#include "SDF/Name.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace zel;

SDF::Obj* MakeHint(SDF::SDFDoc& doc, const std::string& text) {
  if (text.empty()) return nullptr;
  if (text[0] == '/') return doc.CreateIndirectName(text.c_str() + 1);
  SDF::Obj* a = doc.CreateIndirectArray();
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = text.find(',', at);
    const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    if (!part.empty() && end && *end == '\0') {
      SDF::PushBackNumber(a, v);
    } else {
      SDF::PushBackName(a, part.data(), static_cast<UInt32>(part.size()));
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return a;
}

// A catalog with one page of w × h points that draws `image` over it.
void AddPage(SDF::SDFDoc& doc, SDF::Obj* image, double w, double h) {
  SDF::Obj* catalog = doc.CreateIndirectDict();
  SDF::PutName(catalog, "Type", "Catalog");
  SDF::Obj* pages = doc.CreateIndirectDict();
  SDF::PutName(pages, "Type", "Pages");
  SDF::Put(catalog, "Pages", pages);
  SDF::Obj* page = doc.CreateIndirectDict();
  SDF::PutName(page, "Type", "Page");
  SDF::Put(page, "Parent", pages);
  SDF::PutRect(page, "MediaBox", 0, 0, w, h);
  SDF::Obj* kids = SDF::PutArray(pages, "Kids");
  kids->PushBack(page);
  SDF::PutNumber(pages, "Count", 1);
  SDF::Obj* xobjects = SDF::PutDict(SDF::PutDict(page, "Resources"), "XObject");
  SDF::Put(xobjects, "Im0", image);
  char content[128];
  std::snprintf(content, sizeof content, "q %g 0 0 %g 0 0 cm /Im0 Do Q", w, h);
  SDF::Obj* stm = doc.CreateIndirectStream(reinterpret_cast<const Byte*>(content), std::strlen(content));
  SDF::Put(page, "Contents", stm);
  SDF::Put(doc.GetTrailer()->Resolve(), "Root", catalog);
}

// [/Indexed /DeviceRGB 255 lookup] with entry i = (i, 255 - i, 5i mod 256).
PDF::ColorSpace TestPalette(SDF::SDFDoc& doc) {
  SDF::Obj* cs = doc.CreateIndirectArray();
  SDF::PushBackName(cs, "Indexed", 7);
  SDF::PushBackName(cs, "DeviceRGB", 9);
  SDF::PushBackNumber(cs, 255);
  Byte lookup[768];
  for (int i = 0; i < 256; ++i) {
    lookup[3 * i] = static_cast<Byte>(i);
    lookup[3 * i + 1] = static_cast<Byte>(255 - i);
    lookup[3 * i + 2] = static_cast<Byte>(5 * i);
  }
  SDF::PushBackString(cs, lookup, sizeof lookup);
  return PDF::ColorSpace(cs);
}

// [/Lab << /WhitePoint (D50) >>] with the default ranges.
PDF::ColorSpace LabD50(SDF::SDFDoc& doc) {
  SDF::Obj* cs = doc.CreateIndirectArray();
  SDF::PushBackName(cs, "Lab", 3);
  SDF::Obj* wp = SDF::PutArray(SDF::PushBackDict(cs), "WhitePoint");
  for (double v : {0.9642, 1.0, 0.8249}) SDF::PushBackNumber(wp, v);
  return PDF::ColorSpace(cs);
}

int Usage() {
  std::fprintf(stderr,
               "usage: import_image [--hint H] [--page N] IMAGE OUT.pdf\n"
               "       import_image --raw W H BPC gray|rgb|cmyk|indexed|lab [--hint H] SAMPLES OUT.pdf\n");
  return 2;
}

// The whole file in one read of its size (an unreadable file gives no bytes).
std::vector<Byte> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  std::vector<Byte> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::string hint;
  int page_number = -1;
  bool raw = false;
  int w = 0, h = 0, bpc = 0;
  std::string space;
  const char* dump = nullptr;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--hint") && i + 1 < argc) {
      hint = argv[++i];
    } else if (!std::strcmp(argv[i], "--dump") && i + 1 < argc) {
      dump = argv[++i];
    } else if (!std::strcmp(argv[i], "--page") && i + 1 < argc) {
      page_number = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--raw") && i + 4 < argc) {
      raw = true;
      w = std::atoi(argv[++i]);
      h = std::atoi(argv[++i]);
      bpc = std::atoi(argv[++i]);
      space = argv[++i];
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) return Usage();
  try {
    const std::vector<Byte> data = ReadFile(files[0]);
    SDF::SDFDoc doc;
    SDF::Obj* hints = MakeHint(doc, hint);
    SDF::Obj* image = nullptr;
    if (raw) {
      const PDF::ColorSpace cs = space == "rgb"       ? PDF::ColorSpace::CreateDeviceRGB()
                                 : space == "cmyk"    ? PDF::ColorSpace::CreateDeviceCMYK()
                                 : space == "indexed" ? TestPalette(doc)
                                 : space == "lab"     ? LabD50(doc)
                                                      : PDF::ColorSpace::CreateDeviceGray();
      image = PDF::Image(doc, data.data(), data.size(), w, h, bpc, cs, hints).GetSDFObj();
    } else {
      if (page_number >= 0) {
        SDF::Obj* d = doc.CreateIndirectDict();
        SDF::PutNumber(d, "PageNumber", page_number);
        hints = d;
      }
      image = PDF::Image(doc, data.data(), data.size(), hints).GetSDFObj();
    }
    PDF::Image handle(image);
    AddPage(doc, image, handle.GetImageWidth(), handle.GetImageHeight());
    const UInt32 num = image->GetObjNum();
    doc.SaveToPath(files[1], 0);
    const auto write_raw = [](SDF::Obj* stream, const std::string& path) {
      Filters::Filter::Ptr raw = stream->GetRawStream(false);
      std::vector<Byte> bytes;
      Filters::FilterReader r(*raw);
      r.ReadAll(bytes);
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    if (dump) {
      SDF::Obj* saved = doc.GetObj(num)->Resolve();
      write_raw(saved, dump);
      SDF::Obj* parms = saved->FindObj("DecodeParms");
      SDF::Obj* globals = parms && parms->IsDict() ? parms->FindObj("JBIG2Globals") : nullptr;
      if (globals && globals->Resolve()->IsStream()) write_raw(globals->Resolve(), std::string(dump) + ".globals");
    }
  } catch (const Common::Exception& e) {
    std::fprintf(stderr, "%s\n", e.GetMessage());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
