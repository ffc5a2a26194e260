// Converts a page whose content stream is the input into an SVG file, the
// way the tool does: the page's resources hold a composite and a standard
// font, a Type 3 font, images with and without masks, a form, tiling and
// shading patterns, a soft mask and colour spaces, and the page carries a
// link, so the text, path, image, pattern and font writers all see hostile
// content. Each written file is removed again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Common/Exception.h"
#include "FuzzSupport.h"
#include "Common/UString.h"
#include "PDF/Page.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "converter/ConverterState.h"
#include "converter/PageWriter.h"
#include "converter/StyleSheet.h"

namespace {

using namespace zel;

// One output folder per fuzzing process, removed when the process ends.
struct ScratchFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("svg-page-fuzz-" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::filesystem::path& OutputFolder() {
  static const ScratchFolder folder;
  return folder.path;
}

void DiscardText(const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string pdf = fuzz::HostilePagePdf(content);
  try {
    SDF::SDFDoc doc(pdf.data(), pdf.size());
    dravik::ConverterState state;
    state.SetOutput(UString::FromUtf8StdString(OutputFolder().string()), UString::FromUtf8StdString("p"));
    state.SetMessageFunction(DiscardText, nullptr);
    const std::string written = dravik::WriteSvgPage(state, PDF::Page(doc.GetObj(3)), "");
    dravik::WriteSharedFonts(state);
    (void)written;
  } catch (const Common::Exception&) {
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(OutputFolder(), ec)) std::filesystem::remove_all(entry, ec);
  return 0;
}
