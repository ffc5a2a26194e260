#include "converter/ThumbnailWriter.h"

#include <cmath>
#include <exception>

#include "Common/Exception.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFDraw.h"
#include "converter/ConverterState.h"
#include "converter/XmlText.h"

namespace zel {
namespace dravik {

bool ThumbnailSize(double width_pt, double height_pt, Int32 size, bool keep_proportions, Int32& width,
                   Int32& height) {
  width = height = 0;
  if (size <= 0) return false;
  if (!keep_proportions) {
    width = height = size;
    return true;
  }
  // Whole points, held to a range where the arithmetic stays exact.
  const auto whole = [](double v) { return std::isfinite(v) ? std::trunc(std::fabs(std::min(v, 1e9))) : 0.0; };
  const double w = whole(width_pt), h = whole(height_pt);
  const double m = std::max(w, h);
  if (m <= 0) return false;
  const double tw = std::ceil(w / m * size), th = std::ceil(h / m * size);
  if (tw < 1 || th < 1) return false;
  width = static_cast<Int32>(tw);
  height = static_cast<Int32>(th);
  return true;
}

void PrepareThumbnailDraw(PDF::PDFDraw& draw, Int32 width, Int32 height) {
  draw.SetImageSize(width, height, true, false);
  draw.SetRasterizerOption("threads", "1");
}

std::string WriteThumbnail(ConverterState& state, const PDF::Page& page, const std::string& suffix, Int32 size,
                           bool keep_proportions) {
  try {
    const std::string file_name = state.GetPrefixBytes() + suffix + "_thumb.jpg";
    const std::string path = state.OutputPath(file_name);
    Int32 width = 0, height = 0;
    if (!ThumbnailSize(page.GetPageWidth(PDF::Page::e_crop), page.GetPageHeight(PDF::Page::e_crop), size,
                       keep_proportions, width, height))
      throw Common::Exception("width > 0 && height > 0", __LINE__, __FILE__, "WriteThumbnail",
                              "The page is too small for a thumbnail.");
    PDF::PDFDraw& draw = state.GetDraw();
    PrepareThumbnailDraw(draw, width, height);
    draw.ExportToFile(page, path, "JPG");
    state.RecordThumbnail(page.GetIndex(), FileNameUrl(file_name), width, height);
    return path;
  } catch (const Common::Exception& e) {
    state.Report(std::string("Error: ") + e.GetMessage());
  } catch (const std::exception& e) {
    state.Report(std::string("Error: ") + e.what());
  } catch (...) {
    state.Report("Error: Unknown Exception");
  }
  return std::string();
}

}  // namespace dravik
}  // namespace zel
