// One item of page content: a path, a text run, an image, a shading, a form,
// a text-object or graphics-state boundary, or a marked-content mark. The
// reader yields elements, the builder makes them, the writer writes them.
//
// Path data is two parallel arrays: segment codes (1 move, 2 line, 3 cubic,
// 4 quadratic, 5 rectangle x y w h, 6 close; 0 is skipped) and the doubles
// they consume. A text run keeps its raw string bytes and, once measured,
// one glyph position per character in the points array.
#pragma once

#include <memory>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "PDF/ColorSpace.h"
#include "PDF/FormXObj.h"
#include "PDF/GState.h"
#include "PDF/Image/ImageBase.h"
#include "PDF/Shading.h"
#include "SDF/ElementCursor.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {


// One character of a text run and what is needed to reach the next one.
struct CharCodeIterator {
  Int32 remaining = 0;
  const double* position = nullptr;
  const Int32* lengths = nullptr;
  const Byte* data = nullptr;
  Int32 data_size = 0;
  Int32 char_code = 0;
  double x = 0;
  double y = 0;
  const Byte* char_data = nullptr;
  Int32 bytes = 0;

  // Loads x, y, char_data, bytes and char_code for the current character.
  inline void Load() noexcept;
  inline CharCodeIterator& operator++() noexcept;
  bool operator==(const CharCodeIterator& o) const noexcept {
    return SDF::CursorEquals({remaining, data}, {o.remaining, o.data});
  }
  bool operator!=(const CharCodeIterator& o) const noexcept { return !(*this == o); }
};

// The code of a character from its bytes and byte count.
Int32 DecodeCharCode(const Byte* b, Int32 n) noexcept;

// Inline: a run's characters are stepped through once for every character
// of every page, mostly one byte each.
void CharCodeIterator::Load() noexcept {
  x = position[0];
  y = position[1];
  char_data = data;
  bytes = lengths ? *lengths : 1;
  char_code = bytes == 1 ? data[0] : DecodeCharCode(data, bytes);
}

CharCodeIterator& CharCodeIterator::operator++() noexcept {
  const bool last = remaining == 1;
  --remaining;
  position += 2;
  data += lengths ? *lengths : 1;
  if (lengths) ++lengths;
  if (!last && remaining > 0) Load();
  return *this;
}

class Element : public ImageBase {
 public:
  enum Type : Int32 {
    e_null = 0,
    e_path = 1,
    e_text_begin = 2,
    e_text = 3,
    e_text_new_line = 4,
    e_text_end = 5,
    e_image = 6,
    e_inline_image = 7,
    e_shading = 8,
    e_form = 9,
    e_group_begin = 10,
    e_group_end = 11,
    e_marked_content_begin = 12,
    e_marked_content_end = 13,
    e_marked_content_point = 14,
  };

  virtual Type GetType() = 0;
  virtual bool HasMoreRuns() = 0;
  virtual bool NextRun() = 0;
  virtual GState* GetGState() = 0;
  virtual Matrix2D GetCTM() = 0;
  virtual bool GetBBox(Common::Rect& box) = 0;
  // The structure element holding this element's marked content, or null.
  virtual SDF::Obj* GetParentStructElement() = 0;
  virtual Int32 GetStructMCID() = 0;
  virtual bool IsOCVisible() = 0;
  virtual bool IsClippingPath() = 0;
  virtual bool IsStroked() = 0;
  virtual bool IsFilled() = 0;
  virtual bool IsWindingFill() = 0;
  virtual bool IsClipWindingFill() = 0;
  virtual const Byte* GetPathTypes() = 0;
  virtual Int32 GetPathTypesCount() = 0;
  virtual const double* GetPathPoints() = 0;
  virtual Int32 GetPathPointCount() = 0;
  virtual void SetPathClip(bool v) = 0;
  virtual void SetPathStroke(bool v) = 0;
  virtual void SetPathFill(bool v) = 0;
  virtual void SetWindingFill(bool v) = 0;
  virtual void SetClipWindingFill(bool v) = 0;
  virtual void SetPathPoints(const double* points, Int32 count) = 0;
  virtual void SetPathTypes(const Byte* types, Int32 count) = 0;
  virtual SDF::Obj* GetXObject() = 0;
  virtual void SetXObject(SDF::Obj* xobject) = 0;
  virtual UString GetTextString() = 0;
  virtual const Byte* GetTextData() = 0;
  virtual Int32 GetTextDataSize() = 0;
  virtual Matrix2D GetTextMatrix() = 0;
  virtual CharCodeIterator GetCharIterator() = 0;
  virtual CharCodeIterator GetCharIteratorEnd() = 0;
  virtual double GetTextLength() = 0;
  virtual double GetPosAdjustment() = 0;
  virtual const double* GetRunOffset() = 0;
  virtual SDF::Obj* GetRunString() = 0;
  virtual void GetNewTextLineOffset(double& x, double& y) = 0;
  virtual bool HasTextMatrix() = 0;
  virtual void SetTextData(const Byte* bytes, Int32 length) = 0;
  virtual void SetTextData(const UString& text);
  virtual void SetTextMatrix(double a, double b, double c, double d, double h, double v) = 0;
  virtual void SetTextMatrix(const Matrix2D& m) { SetTextMatrix(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v); }
  virtual void SetPosAdjustment(double v) = 0;
  virtual void GetTextEndPoint(double& x, double& y) = 0;
  virtual void GetTextStartPoint(double& x, double& y) = 0;
  virtual void UpdateTextMetrics() = 0;
  virtual void SetNewTextLineOffset(double x, double y) = 0;
  virtual Shading GetShading() = 0;
  virtual SDF::Obj* GetMCPropertyDict() = 0;
  virtual SDF::Obj* GetMCTag() = 0;
  virtual SDF::Obj* GetObj() = 0;
  virtual UInt32 GetOperatorIndex() = 0;
  virtual FormXObj GetFormXObj() = 0;
  virtual void SetPendingPosAdjustment(double v) = 0;

  // The flattener's two classifications.
  bool AddsToClip();
  bool IsPainted();
};

// Shared algorithms over any element.
namespace ElementAlgo {

// The bounding box in the page's space, as every element computes it.
bool ComputeBBox(Element& e, Common::Rect& box);
// The box of path data, optionally grown for a stroke of `gs`, then
// transformed by `ctm`; false when the path has none.
bool PathBBox(const Byte* types, Int32 ntypes, const double* pts, Int32 npts, bool stroked, GState& gs,
              const Matrix2D& ctm, Common::Rect& box);
// The Unicode text of a run through the font's mapping.
UString TextString(Element& e);
// Output of the text-metrics computation.
struct TextMetrics {
  std::vector<double> positions;
  std::vector<Int32> lengths;
  double end_x = 0, end_y = 0;
  double length = 0;
  UInt32 consumed = 0;
};
// Measures the run `data` starting at (x, y) under the text state of `gs`
// with position adjustment `adj`.
void ComputeTextMetrics(GState& gs, const Byte* data, UInt32 size, double x, double y, double adj,
                        TextMetrics& out);
// An iterator over positions, lengths and data.
CharCodeIterator MakeIterator(const double* positions, Int32 npositions_doubles, const Int32* lengths,
                              const Byte* data, Int32 data_size);

}  // namespace ElementAlgo

}  // namespace PDF
}  // namespace zel
