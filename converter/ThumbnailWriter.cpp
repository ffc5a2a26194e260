#include "converter/ThumbnailWriter.h"

#include <cmath>
#include <exception>

#include "Common/Exception.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "converter/ConverterState.h"
#include "converter/OutputFile.h"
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
  draw.SetRasterizerOption("glyph cells", "true");
}

namespace {
// The reduced copy of the strip a resource entry names (the entry holds
// the strip's indirect object or a reference to it), or null.
SDF::Obj* ReducedCopy(const std::map<SDF::Obj*, SDF::Obj*>& reduced, SDF::Obj* entry) {
  if (!entry) return nullptr;
  for (SDF::Obj* key : {entry, static_cast<SDF::Obj*>(entry->GetOwnerIndirect()), entry->Resolve()}) {
    auto it = key ? reduced.find(key) : reduced.end();
    if (it != reduced.end()) return it->second;
  }
  return nullptr;
}
}  // namespace

PDF::Page ReducedBackgroundPage(ConverterState& state, const PDF::Page& page) {
  SDF::Obj* dict = page.GetSDFObj();
  const std::map<SDF::Obj*, SDF::Obj*>& reduced = state.m_reduced_backgrounds;
  if (reduced.empty() || !dict || !dict->IsDict() || !dict->GetDoc()) return page;
  if (auto known = state.m_reduced_pages.find(dict); known != state.m_reduced_pages.end())
    return known->second ? PDF::Page(known->second) : page;
  SDF::Obj* stand_in = nullptr;
  SDF::Obj* resources = dict->FindObj("Resources");
  resources = resources ? resources->Resolve() : nullptr;
  SDF::Obj* xobjects = resources && resources->IsDict() ? resources->FindObj("XObject") : nullptr;
  xobjects = xobjects ? xobjects->Resolve() : nullptr;
  bool any = false;
  if (xobjects && xobjects->IsDict())
    for (auto it = xobjects->DictBegin(); it != xobjects->DictEnd() && !any; ++it)
      any = ReducedCopy(reduced, it->second) != nullptr;
  if (any) {
    // The page's own entries and resources, the strips' names bound to
    // their reduced copies; the content is the page's.
    SDF::SDFDoc& doc = *dict->GetDoc();
    stand_in = doc.CreateIndirectDict();
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it)
      if (it->second) stand_in->Put(*it->first, it->second->Clone());
    SDF::Obj* res = stand_in->PutNew<SDF::Dict>("Resources");
    for (auto it = resources->DictBegin(); it != resources->DictEnd(); ++it)
      if (it->second && it->second->Resolve() != xobjects) res->Put(*it->first, it->second->Clone());
    SDF::Obj* xo = res->PutNew<SDF::Dict>("XObject");
    for (auto it = xobjects->DictBegin(); it != xobjects->DictEnd(); ++it) {
      if (!it->second) continue;
      if (SDF::Obj* small = ReducedCopy(reduced, it->second)) xo->Put(*it->first, small);
      else xo->Put(*it->first, it->second->Clone());
    }
  }
  state.m_reduced_pages[dict] = stand_in;
  return stand_in ? PDF::Page(stand_in) : page;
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
    // Written as every output file is, so that a link planted at the name
    // is replaced, never written through.
    OutputFile file(path);
    if (!draw.Export(ReducedBackgroundPage(state, page), file.Sink(), "JPG"))
      throw Common::Exception("false", __LINE__, __FILE__, "WriteThumbnail", "The thumbnail drawing was stopped.");
    file.Commit();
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
