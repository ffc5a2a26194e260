// Windows metafiles (EMF, and WMF through a translation into EMF) become
// PDF Form XObjects that draw the picture into the settings' target box
// (the unit square for pictures of flow documents).
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "EMF2PDF/EMF_ConvertSettings.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {
class ElementBuilder;
class ElementWriter;
class Page;
}  // namespace PDF
namespace EMF {

struct EMF_FontManager;

class EMF2PDF_Base {
 public:
  explicit EMF2PDF_Base(SDF::SDFDoc& doc);
  virtual ~EMF2PDF_Base();
  EMF2PDF_Base(const EMF2PDF_Base&) = delete;
  EMF2PDF_Base& operator=(const EMF2PDF_Base&) = delete;

  // Converts EMF bytes into a new form XObject. The page (or null) gets a
  // new transparency /Group (RGB, not isolated, not knockout), replacing one
  // it had, since the form's blending is drawn for that group. A header that fails throws; a walk
  // that stops early still yields the form drawn so far.
  virtual SDF::Obj* Convert(SDF::Obj* page, const Byte* data, UInt64 size, EMF_ConvertSettings& settings);
  // Converts an EMF or WMF file's bytes and appends the form, placed at the
  // target box's first corner, to the page's content (PlaceMetafile).
  virtual SDF::Obj* ConvertToPage(const PDF::Page& page, const Byte* data, UInt64 size,
                                  EMF_ConvertSettings& settings);

 private:
  SDF::SDFDoc& m_doc;
  std::shared_ptr<PDF::ElementWriter> m_writer;
  std::shared_ptr<EMF_FontManager> m_fonts;
};

// Converts EMF bytes with `converter` into a form for the page and draws it
// over the page's content, translated by (x, y), between q and Q. Answers the
// form; a failing conversion throws and leaves the page's content as it was.
SDF::Obj* PlaceMetafile(EMF2PDF_Base& converter, const PDF::Page& page, const Byte* data, UInt64 size,
                        EMF_ConvertSettings& settings, double x, double y);

// The entry of flow-document pictures: translates WMF bytes into `translated`
// (on every call with `is_wmf`), converts once into `cached_form` when that
// is null, and leaves `builder` holding a form element of the cached form.
PDF::ElementBuilder& ConvertMetafileToForm(PDF::ElementBuilder& builder, SDF::SDFDoc& doc, SDF::Obj* page,
                                           const Byte* data, UInt32 size, SDF::Obj*& cached_form, bool is_wmf,
                                           double scale, std::vector<Byte>& translated);

}  // namespace EMF
}  // namespace zel
