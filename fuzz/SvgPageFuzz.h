// The tool's page conversion for the fuzz targets that write SVG: object 3
// of a file made in memory is written as an SVG page with its shared fonts
// into a scratch folder of the process, which is emptied after each input
// and removed when the process ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Page.h"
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

}  // namespace fuzz
}  // namespace zel
