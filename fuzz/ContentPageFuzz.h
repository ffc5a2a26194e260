// The page of the content-reading fuzz targets and the walk that enters
// every nested level its elements lead to.
#pragma once

#include <string>

#include "Common/Exception.h"
#include "FuzzSupport.h"
#include "PDF/Element.h"
#include "PDF/Font.h"
#include "PDF/IElementReader.h"

namespace zel {
namespace fuzz {

// A one-page file (the page is object 3) whose content is `content`; its
// resources hold a font, a Type 3 font, an image, a form, a tiling pattern,
// a soft mask and colour spaces, the halves of the content serving as the
// glyph and the pattern cell.
inline std::string ContentPagePdf(const std::string& content) {
  std::string pdf = "%PDF-1.7\n";
  pdf += PdfObj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf += PdfObj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf += PdfObj(3,
             "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R /T3 6 0 R >> "
             "/XObject << /Im0 8 0 R /Fm0 9 0 R >> /Pattern << /P0 10 0 R >> /ExtGState << /G0 11 0 R >> "
             "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /DefaultRGB [/CalRGB << >>] >> "
             "/Properties << /OC0 << /Type /OCMD >> >> >> >>");
  pdf += PdfStreamObj(4, "", content);
  pdf += PdfObj(5, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts "
                "[<< /Subtype /CIDFontType2 /W [0 [500 600] 10 20 700] >>] >>");
  pdf += PdfObj(6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/CharProcs << /a 7 0 R >> /Encoding << /Differences [65 /a] >> /Resources 3 0 R >>");
  pdf += PdfStreamObj(7, "", content.substr(0, content.size() / 2));
  pdf += PdfStreamObj(8, "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", "abcd");
  pdf += PdfStreamObj(9, "/Subtype /Form /BBox [0 0 1 1] /Matrix [1 0 0 1 2 2] /Resources 3 0 R", content);
  pdf += PdfStreamObj(10, "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources 3 0 R",
                   content.substr(content.size() / 2));
  pdf += PdfObj(11, "<< /SMask << /S /Luminosity /G 9 0 R >> /BM [/Foo /Multiply] /CA 2 /Font [5 0 R 12] >>");
  pdf += "trailer\n<< /Root 1 0 R /Size 12 >>\n%%EOF\n";
  return pdf;
}

// Reads every element, entering Type 3 glyphs, forms, patterns and soft
// masks down to depth 6, within `budget` elements.
inline void WalkNested(PDF::IPDFElementReader& r, int depth, int& budget) {
  while (PDF::Element* e = r.Next()) {
    if (--budget < 0) return;
    Common::Rect box;
    e->GetBBox(box);
    const PDF::Element::Type t = e->GetType();
    if (depth > 6) continue;
    if (t == PDF::Element::e_text) {
      e->GetTextString();
      PDF::Font f = e->GetGState()->GetFont();
      PDF::CharCodeIterator it = e->GetCharIterator();
      if (f.IsValid() && f.GetType() == PDF::Font::e_Type3 && it != e->GetCharIteratorEnd()) {
        r.Type3FontBegin(static_cast<UInt32>(it.char_code) & 0xFF, it.x, it.y, nullptr);
        WalkNested(r, depth + 1, budget);
        r.End();
      }
    } else if (t == PDF::Element::e_form) {
      r.FormBegin();
      WalkNested(r, depth + 1, budget);
      r.End();
    } else if (t == PDF::Element::e_path && e->GetGState()->GetFillPattern().GetType() <= 1) {
      r.PatternBegin(e->GetGState(), true, false);
      WalkNested(r, depth + 1, budget);
      r.End();
    } else if (e->GetGState()->GetSoftMask()) {
      r.SoftMaskBegin(false);
      WalkNested(r, depth + 1, budget);
      r.End();
    } else if (t == PDF::Element::e_inline_image || t == PDF::Element::e_image) {
      e->GetImageDataSize();
      try {
        e->GetImageColorSpace();
      } catch (const Common::Exception&) {
      }
    }
  }
}

}  // namespace fuzz
}  // namespace zel
