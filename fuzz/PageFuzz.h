// Page object 3 of a file made in memory, as the fuzz targets use it: drawn
// by the rasterizer, or written the tool's way as an SVG page with its
// shared fonts into a scratch folder of the process, which is emptied after
// each input and removed when the process ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "converter/ConverterState.h"
#include "converter/PageWriter.h"
#include "converter/StyleSheet.h"

namespace zel {
namespace fuzz {

inline const std::filesystem::path& ScratchOutputFolder() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("svg-page-fuzz-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

// Converts page object 3 of `pdf`; a library exception ends the page.
inline void ConvertPageToSvg(const std::string& pdf) {
  try {
    SDF::SDFDoc doc(pdf.data(), pdf.size());
    dravik::ConverterState state;
    state.SetOutput(UString::FromUtf8StdString(ScratchOutputFolder().string()), UString::FromUtf8StdString("p"));
    state.SetMessageFunction([](const char*, void*) {}, nullptr);
    (void)dravik::WriteSvgPage(state, PDF::Page(doc.GetObj(3)), "");
    dravik::WriteSharedFonts(state);
  } catch (const Common::Exception&) {
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchOutputFolder(), ec))
    std::filesystem::remove_all(entry, ec);
}

// Draws page object 3 of `pdf` at 36 dpi; a library exception ends it.
inline void DrawPage(const std::string& pdf) {
  try {
    SDF::SDFDoc doc(pdf.data(), pdf.size());
    PDF::PDFDraw draw(36);
    draw.SetErrorCallback([](const char*, void*) {}, nullptr);
    draw.DrawPage(PDF::Page(doc.GetObj(3)), PDF::PDFDraw::e_bgra);
  } catch (const Common::Exception&) {
  }
}

}  // namespace fuzz
}  // namespace zel
