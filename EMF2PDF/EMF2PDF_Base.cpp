/*
 * Turns a metafile into a form XObject and, on request, draws it on a page. Convert is the core:
 * it walks the records between Begin and End of the member writer, then completes the form's
 * dictionary. ConvertToPage first translates WMF into EMF and goes through PlaceMetafile, while
 * ConvertMetafileToForm keeps the form for repeated use.
 */
#include "EMF2PDF/EMF2PDF_Base.h"

#include <algorithm>

#include "EMF2PDF/EMF_ConvertBase.h"
#include "EMF2PDF/WMF2EMF_Converter.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"
#include "PDF/GState.h"
#include "PDF/Page.h"
#include "PDF/PathUtils.h"
#include "SDF/ObjPut.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace EMF {

EMF2PDF_Base::EMF2PDF_Base(SDF::SDFDoc& doc)
    : m_doc(doc), m_writer(std::make_shared<PDF::ElementWriter>()), m_fonts(std::make_shared<EMF_FontManager>()) {}

EMF2PDF_Base::~EMF2PDF_Base() = default;

SDF::Obj* EMF2PDF_Base::Convert(SDF::Obj* page, const Byte* data, UInt64 size, EMF_ConvertSettings& settings) {
  // Orders the corners in the caller's own settings before the converter gets them; the BBox sizes
  // below would otherwise turn negative.
  double* t = settings.target;
  if (t[0] > t[2]) std::swap(t[0], t[2]);
  if (t[1] > t[3]) std::swap(t[1], t[3]);
  SDF::Obj* form = nullptr;
  {
    EMF_ConvertBase converter(*m_fonts, *m_writer, m_doc, settings);
    m_writer->Begin(m_doc, true);
    try {
      converter.EnumEMF(data, size);
    } catch (...) {
      // The writer serves later conversions too, so it is ended on failure as well. The page's
      // group is still unchanged at this point.
      m_writer->End();
      throw;
    }
    form = m_writer->End();
  }
  if (page && page->IsDict()) {
    SDF::Obj* g = m_doc.CreateIndirectDict();
    SDF::PutName(g, "CS", "DeviceRGB");
    SDF::PutBool(g, "I", false);
    SDF::PutBool(g, "K", false);
    SDF::PutName(g, "S", "Transparency");
    SDF::PutName(g, "Type", "Group");
    page->Put("Group", g);
  }
  SDF::PutName(form, "Type", "XObject");
  SDF::PutName(form, "Subtype", "Form");
  // The form's box starts at 0, 0: a target of 100, 200, 300, 500 gives 0 0 200 300, and the
  // position comes from the placement matrix.
  SDF::PutRect(form, "BBox", 0, 0, t[2] - t[0], t[3] - t[1]);
  return form;
}

SDF::Obj* EMF2PDF_Base::ConvertToPage(const PDF::Page& page, const Byte* data, UInt64 size,
                                      EMF_ConvertSettings& settings) {
  std::vector<Byte> emf;
  // The size test must precede the cast, which would cut a longer size short; such data is taken
  // as EMF.
  if (data && size <= 0xFFFFFFFFu && PDF::IsWMFData(data, static_cast<UInt32>(size))) {
    emf = WMF2EMF_Converter(data, size).TranslateToEMF();
    data = emf.data(), size = emf.size();
    settings.source_was_wmf = true;
  }
  const double* t = settings.target;
  // Convert has not ordered the corners yet, so min picks the lower ones.
  return PlaceMetafile(*this, page, data, size, settings, std::min(t[0], t[2]), std::min(t[1], t[3]));
}

SDF::Obj* PlaceMetafile(EMF2PDF_Base& converter, const PDF::Page& page, const Byte* data, UInt64 size,
                        EMF_ConvertSettings& settings, double x, double y) {
  SDF::Obj* form = converter.Convert(page.GetSDFObj(), data, size, settings);
  PDF::ElementBuilder builder;
  PDF::Element* e = builder.CreateFormWithMatrix(form, Common::Matrix2D(1, 0, 0, 1, x, y));
  PDF::ElementWriter writer;
  writer.Begin(page, PDF::ElementWriter::e_overlay, true, true, nullptr);
  writer.WriteElementInGroup(e);
  writer.End();
  return form;
}

PDF::ElementBuilder& ConvertMetafileToForm(PDF::ElementBuilder& builder, SDF::SDFDoc& doc, SDF::Obj* page,
                                           const Byte* data, UInt32 size, SDF::Obj*& cached_form, bool is_wmf,
                                           double scale, std::vector<Byte>& translated) {
  if (is_wmf) {
    translated = WMF2EMF_Converter(data, size).TranslateToEMF();
    data = translated.data();
    size = static_cast<UInt32>(translated.size());
  }
  if (!cached_form) {
    EMF2PDF_Base driver(doc);
    EMF_ConvertSettings settings;
    settings.target[0] = 0, settings.target[1] = 0, settings.target[2] = 1, settings.target[3] = 1;
    settings.keep_aspect = false;
    settings.fit_resolution = 0;
    settings.reserved = nullptr;
    settings.source_was_wmf = is_wmf;
    settings.scale = scale;
    // A throw here leaves cached_form null and builder as it was, so a later call tries again.
    // Once a form is cached, page and scale have no effect.
    cached_form = driver.Convert(page, data, size, settings);
  }
  builder.Reset();
  builder.CreateForm(cached_form);
  return builder;
}

}  // namespace EMF
}  // namespace zel
