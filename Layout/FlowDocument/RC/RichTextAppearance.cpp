#include "Layout/FlowDocument/RC/RichTextAppearance.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/TreeWalk.h"
#include "Layout/FlowDocument/impl/LayoutFlowBox.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "Layout/FlowOutput/LineAndCellHelpers.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "PDF/GState.h"
#include "PDF/GlyphBboxCache.h"
#include "PDF/PageIndexCache.h"
#include "PDF/GlyphBoxes.h"
#include "PDF/PDFDoc.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace Layout {

namespace {

using PDF::Annots::FreeTextStyle;
using PDF::Annots::PlainTextPlacement;
using PDF::Annots::PlainTextResult;


Byte ColorByte(double c) {
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  return static_cast<Byte>(c * 255.0);
}

// The exact line height of an element's own style, or of a paragraph's
// style; 0 when it has none above 0.
double OwnLineHeight(const iContentElement& e) {
  if (const iTextStyle* s = e.TextStyle()) {
    if (const iParagraphStyle* p = s->AsParagraphStyle(); p != nullptr && p->GetLineHeightExactly() > 0)
      return p->GetLineHeightExactly();
  }
  const iContentNode* node = e.AsConstNode();
  if (const auto* paragraph = node != nullptr ? dynamic_cast<const iParagraph*>(node) : nullptr) {
    const StyleHandle& link = paragraph->ParagraphStyleLink();
    const iParagraphStyle* p = link.IsEmpty() ? nullptr : link.manager->GetParagraphStyle(link.index);
    if (p != nullptr && p->GetLineHeightExactly() > 0) return p->GetLineHeightExactly();
  }
  return 0;
}

// The first positive exact line height, in document order, of the chain
// from `node` and everything below it; -1 when there is none.
double FirstLineHeight(const iContentElement* node) {
  // Open elements, the next to look at on top: an element's first child
  // goes above its next sibling.
  ConstElementStack open;
  if (node != nullptr) open.Push(node);
  while (!open.IsEmpty()) {
    const iContentElement* e = open.Top();
    open.Pop();
    if (const iContentElement* next = e->NextElement()) open.Push(next);
    const double height = OwnLineHeight(*e);
    if (height > 0) return height;
    if (const iContentNode* n = e->AsConstNode()) {
      const ConstChildRange children(*n);
      if (!children.AtEnd()) open.Push(children.Current());
    }
  }
  return -1;
}

}  // namespace

namespace {

// Lays the document out as one page of `width` x `height` with glyphs into
// a new form XObject of `doc`.
SDF::Obj* LayOutForm(SimpleFlowDocument& document, SDF::SDFDoc& doc, double width, double height) {
  // The writer's document handle counts a reference; a document that
  // nobody holds by count (its owner deletes it) keeps one more, so that
  // the handle never deletes it.
  if (doc.GetRefCount() == 0) AddRef(&doc);
  PDF::ElementWriter writer;
  SDF::Obj* form = nullptr;
  {
    PDF::PDFDoc pdf(&doc);
    // The output begins a compressed content stream of the document on
    // the writer when the page starts and ends it with the page; the
    // finished stream is its result.
    PDF::FlowToPDFStream output(pdf, writer, 1, false);
    // The appearance goes into the annotation's document: its producer stays.
    output.SetWriteProducer(false);
    LayoutFlowBox(document, output, width, height, FlowBoxGlyphs::kDraw);
    // A page the layout left open ends here (nothing happens otherwise).
    output.EndPage();
    form = output.GetResult();
  }
  SDF::Obj* s = form != nullptr ? form->Resolve() : nullptr;
  if (s == nullptr || !s->IsStream()) return nullptr;
  SDF::PutName(s, "Type", "XObject");
  SDF::PutName(s, "Subtype", "Form");
  // Glyphs may reach past the page (a widened line, descenders): the form
  // box leaves them room.
  SDF::PutRect(s, "BBox", -width, -height, 2 * width, 2 * height);
  return form;
}

// How far the text of `form`, placed at (dx, dy) in the layout box, moves
// up so that its first line starts at the top of `box` (the text elements
// of the first line: those whose extent across the lines meets that of the
// element before, within a fifth of its height). Zero when no text was
// drawn.
double FirstLineShift(SDF::Obj* form, double dx, double dy, const Common::Rect& box,
                      const PDF::Annots::PlainTextPlacement& placement, double first_line_height, bool centred) {
  SDF::Obj* s = form->Resolve();
  PDF::ElementReader reader;
  SDF::Obj* res = s->FindObj("Resources");
  reader.Begin(s, res != nullptr ? res->Resolve() : nullptr, nullptr, true);
  // Glyph boxes measured while this text is read back, kept with the
  // document for the next appearance in the same fonts.
  SDF::SDFDoc* doc = s->GetDoc();
  PDF::GlyphBboxCache own_cache;
  PDF::GlyphBoxes glyphs(doc ? PDF::GetDocState(*doc).appearance_glyphs : own_cache);
  Common::Rect line;
  Common::Rect previous;
  double size = 0;
  bool seen = false;
  while (PDF::Element* e = reader.Next()) {
    if (e->GetType() != PDF::Element::e_text) continue;
    Common::Rect b;
    if (!e->GetBBox(b)) continue;
    b.Normalize();
    const Common::Matrix2D m = e->GetCTM() * e->GetTextMatrix();
    const double scale = std::sqrt(std::fabs(m.m_a * m.m_d - m.m_b * m.m_c));
    const double s_size = e->GetGState()->GetFontSize() * scale;
    if (!(s_size > 0) || !std::isfinite(s_size) || !std::isfinite(b.y1) || !std::isfinite(b.y2)) continue;
    b = Common::Rect(b.x1 + dx, b.y1 + dy, b.x2 + dx, b.y2 + dy);
    // Whether a run starts a later line is told by its glyphs (baseline to
    // glyph tops), which a font's tall box or deep descent does not blur;
    // a run without measurable glyphs is told by its element box.
    Common::Rect ink, upper;
    if (glyphs.TextLineBox(*e, ink, upper) && std::isfinite(ink.y1) && std::isfinite(ink.y2) && ink.Height() > 0)
      ink = Common::Rect(ink.x1 + dx, ink.y1 + dy, ink.x2 + dx, ink.y2 + dy);
    else
      ink = b;
    if (seen) {
      const double tolerance = ink.Height() / 5;
      if (ink.y1 > previous.y2 - tolerance || ink.y2 < previous.y1 + tolerance) break;
      line = Common::Rect(std::min(line.x1, b.x1), std::min(line.y1, b.y1), std::max(line.x2, b.x2),
                          std::max(line.y2, b.y2));
    } else {
      line = b;
      seen = true;
    }
    size = std::max(size, s_size);
    previous = ink;
    if (centred) break;
  }
  reader.End();
  if (!seen) return 0;
  PDF::Annots::PlainTextPlacement where = placement;
  where.centred = centred;
  return PDF::Annots::NeededShiftDistance(line, size, box, where, first_line_height);
}

class FlowRichText final : public PDF::Annots::iRichTextLayout {
 public:
  FlowRichText(const std::string& rich_text, const FreeTextStyle& style)
      : m_flow(StringRef(rich_text), DescriptorFromFreeTextStyle(style)),
        m_size(style.font_size > 0 && std::isfinite(style.font_size) ? style.font_size : 12),
        m_free_text(style.free_text_mode),
        m_has_contents(!style.contents.Empty()) {}

  PlainTextResult Write(PDF::ElementWriter& writer, PDF::ElementBuilder& builder, SDF::SDFDoc& doc,
                        const Common::Rect& box_in, const PlainTextPlacement& placement) override {
    PlainTextResult result;
    result.top_aligned = m_flow.StartsAtTop();
    result.vertically_centred = m_flow.IsVerticallyCentred();
    SimpleFlowDocument& document = *m_flow.GetDocument();
    iContentNode* root = document.GetCurrentSection();
    // The first line's size: the largest run of a centred text, else the style's.
    double f = m_size;
    if (result.vertically_centred && root != nullptr && root->ConstFirstChild() != nullptr) {
      const double largest = MaxRunFontSize(root);
      if (largest > 0) f = largest;
    }
    result.first_line_height = root != nullptr ? FirstLineHeight(root->ConstFirstChild()) : -1;
    Common::Rect box = box_in;
    box.Normalize();
    const double e = m_free_text && result.top_aligned ? f : 0;
    double width = box.Width();
    const double height = box.Height() + e;
    double tx = 0;
    const double ty = 0.2 * f - e;
    if (m_has_contents || box.Height() < 2 * f) {
      width += f / 2;
      const iParagraphStyle& first = document.GetStyleManager()->GetDefaultParagraphStyle();
      if (first.GetJustification() == 3) tx -= f / 4;
      else if (first.GetJustification() == 2) tx -= f / 2;
    }
    if (!(width > 0) || !(height > 0)) return result;
    // The page goes into a form of its own, which is read back to find
    // where the first line's glyphs landed before the form is placed.
    SDF::Obj* form = LayOutForm(document, doc, width, height);
    if (form == nullptr) return result;
    // The page's lower-left corner goes to the box's, moved so that the
    // first line's text starts at the top of the box; the placement then
    // turns and moves it into the appearance.
    const double dx = box.x1 + tx, dy = box.y1 + ty;
    double shift = 0;
    if (placement.adjust_vertical) {
      shift = FirstLineShift(form, dx, dy, box, placement, result.first_line_height, result.vertically_centred);
      if (!(std::fabs(shift) >= 1 && box.Height() > -shift)) shift = 0;
    }
    Common::Matrix2D matrix = placement.matrix;
    matrix.Concat(Common::Matrix2D(1, 0, 0, 1, dx, dy + shift));
    builder.Reset();
    writer.WriteElement(builder.CreateGroupBegin());
    builder.Reset();
    writer.WriteElement(builder.CreateFormWithMatrix(form, matrix));
    builder.Reset();
    writer.WriteElement(builder.CreateGroupEnd());
    builder.Reset();
    return result;
  }

 private:
  RC2Flow m_flow;
  double m_size;
  bool m_free_text;
  bool m_has_contents;
};

std::unique_ptr<PDF::Annots::iRichTextLayout> Reader(const std::string& rich_text, const FreeTextStyle& style) {
  return ReadRichTextAppearance(rich_text, style);
}

}  // namespace

TextAppearanceDescriptor DescriptorFromFreeTextStyle(const FreeTextStyle& style) {
  TextAppearanceDescriptor d;
  d.default_style = style.default_style;
  SetTextAppearanceRecord(d, StringRef(style.font_name.data(), static_cast<UInt32>(style.font_name.size())),
                          style.font_size, style.char_spacing, style.leading, style.horizontal_scale);
  d.use_da_color = style.color_given;
  d.use_da_font = style.font_given;
  d.use_da_size = style.size_given;
  if (style.descriptor_font) {
    d.has_font_descriptor = true;
    d.descriptor_family = style.descriptor_font->family;
    d.descriptor_font_name = style.descriptor_font->name;
    d.descriptor_weight = style.descriptor_font->weight;
    d.descriptor_italic = style.descriptor_font->italic;
  }
  const ColorPt& c = style.text_color;
  d.color = 0xFF000000u | (UInt32{ColorByte(c.Get(0))} << 16) | (UInt32{ColorByte(c.Get(1))} << 8) |
            ColorByte(c.Get(2));
  d.contents = style.contents.ConvertToUtf8();
  d.quadding = style.alignment;
  d.opacity = std::isfinite(style.opacity) ? style.opacity : 1.0;
  return d;
}

std::unique_ptr<PDF::Annots::iRichTextLayout> ReadRichTextAppearance(const std::string& rich_text,
                                                                     const FreeTextStyle& style) {
  return std::make_unique<FlowRichText>(rich_text, style);
}

bool InstallRichTextAppearances() noexcept {
  PDF::Annots::SetRichTextReader(&Reader);
  return true;
}

double MaxRunFontSize(const iContentElement* node) {
  double largest = 0;
  ConstElementStack open;
  if (node != nullptr) open.Push(node);
  while (!open.IsEmpty()) {
    const iContentElement* e = open.Top();
    open.Pop();
    if (IsOfKind(e->TypeMask(), TypeMask::kTextRun)) {
      if (const iTextStyle* s = e->TextStyle()) largest = std::fmax(largest, s->GetFontSize());
    }
    if (const iContentNode* n = e->AsConstNode()) {
      for (ConstChildRange r(*n); !r.AtEnd(); r.Advance()) open.Push(r.Current());
    }
  }
  return largest;
}

}  // namespace Layout
}  // namespace zel
