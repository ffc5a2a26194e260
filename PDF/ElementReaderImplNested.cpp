// Entering nested content: forms, soft-mask groups, tiling patterns and
// Type 3 glyph procedures. Each entry pushes one level with its own
// element, state, resources, base matrix and byte source; End closes it.
#include "Common/Exception.h"
#include "PDF/ElementReaderImpl.h"
#include "SDF/DecodeBudget.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

constexpr const char* kSource = "PDF/ElementReaderImpl";

// "first applied A, then B" for row-vector PDF matrices.
Matrix2D Then(const Matrix2D& a, const Matrix2D& b) { return b * a; }

SDF::Obj* ResourcesOf(SDF::Obj* content, SDF::Obj* fallback) {
  SDF::Obj* r = content ? content->FindObj("Resources") : nullptr;
  if (r && r->IsDict()) return r;
  return fallback;
}

}  // namespace

// A form, pattern, glyph or soft-mask group whose data cannot be decoded
// (filter parameters out of range, say), or that is no stream at all (a
// damaged file), reads as one without content, as undecodable page content
// leaves the page empty: its level opens and ends at once, and the content
// around it is read on.
Filters::Filter::Ptr ElementReaderImpl::OpenNestedData(SDF::Obj* content) {
  try {
    return SDF::OpenContentStream(content);
  } catch (const Common::Exception& e) {
    ReportErrorAndSkip(e.GetMessage());
  }
  return EmptyData();
}

Int32 ElementReaderImpl::ConvertResourceId2DisplistId(Int32 index) {
  if (index < 0) return -1;
  const Int32 rs = static_cast<Int32>(m_resources.Size());
  if (m_depth > 0 && (rs == m_depth || rs == m_depth + 1)) {
    const Int32 id = index + m_depth - rs;
    return id < 0 || id >= m_depth ? -1 : id;
  }
  Common::OnSoftAssertion("false", __LINE__, kSource, "ConvertResourceId2DisplistId", "Bad disp list nesting");
  return -1;
}

void ElementReaderImpl::FormBegin() {
  if (!(mp_element && mp_element->ElementReady() && mp_element->GetType() == Element::e_form &&
        mp_element->GetXObject()))
    throw Common::Exception(
        "mp_element && mp_element->ElementReady() && mp_element->GetType()==Element::e_form && "
        "mp_element->GetXObject()",
        __LINE__, kSource, "FormBegin", "Failed to open a Form XObject");
  ElementBuilderImpl* parent = mp_element;
  SDF::Obj* form = parent->GetXObject();
  m_stream.Commit();
  if (!NestingAllowed()) {
    PushEmptyLevel(parent->CurrentGState());
    return;
  }
  Filters::Filter::Ptr data = OpenNestedData(form);
  if (!data) throw Common::Exception("data", __LINE__, kSource, "FormBegin", "Failed to open a Form XObject");
  m_resources.Push(ResourcesOf(form, nullptr));
  const Matrix2D parent_ctm = parent->GetCTM();
  PushLevel(parent->CurrentGState(), FindStructParentTree(form), form);
  mp_element->m_nesting_kind = NestingKind::e_plain;
  mp_element->m_parent_level = m_depth - 2;
  Matrix2D base = parent_ctm;
  Matrix2D fm;
  if (SDF::ReadMatrix(form->FindObj("Matrix"), fm)) {
    mp_element->m_last_pos_adjust = mp_element->m_pending_adjust = 0;
    mp_element->CurrentGState()->Concat(fm);
    base = Then(fm, parent_ctm);
  }
  mp_element->m_base_matrix = base;
  PushSource(std::move(data));
  m_content_end = false;
}

void ElementReaderImpl::FormBeginAsGroup() {
  FormBegin();
  if (!mp_element) return;
  mp_element->m_nesting_kind = NestingKind::e_group_form;
  GStateImpl& gs = *mp_element->CurrentGState();
  gs.SetFillAlpha(1);
  gs.SetStrokeAlpha(1);
  gs.SetBlendMode(e_bl_normal);
  gs.SetSoftMask(nullptr);
}

void ElementReaderImpl::SoftMaskBegin(bool ignore_transform) {
  if (!(mp_element && mp_element->ElementReady()))
    throw Common::Exception("mp_element && mp_element->ElementReady()", __LINE__, kSource, "SoftMaskBegin", "Bad stream");
  GStateImpl& outer = *mp_element->CurrentGState();
  ISoftMask* smask = outer.GetSoftMask();
  if (!smask) throw Common::Exception("smask", __LINE__, kSource, "SoftMaskBegin", "Failed to open a Soft Mask.");
  SDF::Obj* mask_dict = smask->GetSDFObj();
  SDF::Obj* group = mask_dict->FindObj("G");
  m_stream.Commit();
  if (!NestingAllowed() || IsOpenLevel(mask_dict)) {
    PushEmptyLevel(nullptr);
    return;
  }
  Filters::Filter::Ptr data = OpenNestedData(group);
  if (!data) throw Common::Exception("data", __LINE__, kSource, "SoftMaskBegin", "Failed to open a Soft Mask.");
  Matrix2D transform;
  if (!ignore_transform) {
    Matrix2D gm;
    transform = outer.GetSoftMaskTransform();
    if (SDF::ReadMatrix(group->FindObj("Matrix"), gm)) transform = Then(gm, transform);
  }
  const ColorSpace fill_cs = outer.GetFillColorSpace(), stroke_cs = outer.GetStrokeColorSpace();
  const ColorPt fill = outer.GetFillColor(), stroke = outer.GetStrokeColor();
  m_resources.Push(ResourcesOf(group, nullptr));
  PushLevel(nullptr, FindStructParentTree(group), mask_dict);
  mp_element->m_nesting_kind = NestingKind::e_soft_mask;
  mp_element->m_parent_level = m_depth - 2;
  GStateImpl& gs = *mp_element->CurrentGState();
  gs.SetCTM(transform);
  mp_element->m_base_matrix = transform;
  if (fill_cs.IsValid()) gs.SetFillColorSpace(fill_cs);
  gs.SetFillColor(fill);
  if (stroke_cs.IsValid()) gs.SetStrokeColorSpace(stroke_cs);
  gs.SetStrokeColor(stroke);
  PushSource(std::move(data));
  m_content_end = false;
}

void ElementReaderImpl::PatternBegin(GState* gs_in, bool fill, bool ignore_matrix) {
  if (!gs_in) throw Common::Exception("gs", __LINE__, kSource, "PatternBegin", "Failed to open a Pattern.");
  PatternColor pattern = fill ? gs_in->GetFillPattern() : gs_in->GetStrokePattern();
  if (!pattern.GetSDFObj())
    throw Common::Exception("pattern.GetSDFObj()", __LINE__, kSource, "PatternBegin", "Failed to open a Pattern.");
  SDF::Obj* pat = pattern.GetSDFObj();
  m_stream.Commit();
  if (!NestingAllowed() || IsOpenLevel(pat)) {
    PushEmptyLevel(nullptr);
    return;
  }
  // A shading pattern has no content to enter: that is the caller's error.
  Filters::Filter::Ptr data =
      pattern.GetType() == PatternColor::e_shading ? pat->GetDecodedStream() : OpenNestedData(pat);
  if (!data) throw Common::Exception("data", __LINE__, kSource, "PatternBegin", "Failed to open a Pattern.");
  // Side colour for uncoloured patterns, taken before the state may move.
  ColorSpace side_cs = fill ? gs_in->GetFillColorSpace() : gs_in->GetStrokeColorSpace();
  const ColorPt side_color = fill ? gs_in->GetFillColor() : gs_in->GetStrokeColor();

  Int32 defining = pattern.GetResourceId();
  GStateImpl state;
  if (defining < 0 || defining >= m_depth) {
    Common::OnSoftAssertion("false", __LINE__, kSource, "PatternBegin", "Bad disp list nesting");
    defining = 0;
  } else if (defining != 0 && m_depth >= 2) {
    InheritPatternState(defining, m_depth, [this](Int32 i) -> ElementBuilderImpl& { return LevelElement(i); }, state);
  }
  const Matrix2D defining_base = LevelElement(defining).m_base_matrix;
  m_resources.Push(ResourcesOf(pat, nullptr));
  PushLevel(&state, nullptr, pat);
  mp_element->m_parent_level = defining;
  mp_element->m_nesting_kind = NestingKind::e_pattern;
  GStateImpl& gs = *mp_element->CurrentGState();
  Matrix2D base;
  if (!ignore_matrix) {
    base = defining_base;
    Matrix2D pm;
    if (SDF::ReadMatrix(pat->FindObj("Matrix"), pm)) {
      mp_element->m_last_pos_adjust = mp_element->m_pending_adjust = 0;
      base = Then(pm, base);
    }
  }
  gs.SetCTM(base);
  mp_element->m_base_matrix = base;
  PushSource(std::move(data));
  m_content_end = false;
  if (pattern.GetType() == PatternColor::e_uncolored_tiling_pattern && side_cs.IsValid()) {
    ColorSpace under = side_cs.GetType() == ColorSpace::e_pattern ? side_cs.GetBaseColorSpace() : ColorSpace();
    if (under.IsValid()) {
      gs.SetFillColorSpace(under);
      gs.SetStrokeColorSpace(under);
      gs.SetFillColor(side_color);
      gs.SetStrokeColor(side_color);
    }
  }
}

void ElementReaderImpl::Type3FontBegin(UInt32 char_code, double x, double y, SDF::Obj* fallback) {
  if (!(mp_element && mp_element->GetType() == Element::e_text))
    throw Common::Exception("mp_element && mp_element->GetType()==Element::e_text", __LINE__, kSource,
                            "Type3FontBegin", "Bad stream");
  ElementBuilderImpl* text = mp_element;
  GStateImpl& ts = *text->CurrentGState();
  Font font = ts.GetFont();
  SDF::Obj* glyph = font.IsValid() && font.GetType() == Font::e_Type3 && char_code < 256
                        ? font.GetType3GlyphStream(char_code)
                        : nullptr;
  SDF::Obj* res = font.IsValid() ? font.GetResourceDict() : nullptr;
  if (!res) res = fallback;
  const bool has_loop = glyph && IsOpenLevel(glyph);
  const bool allowed = NestingAllowed();
  // Glyph placement: font matrix, then size and scaling, then the glyph's
  // position, then the text matrix.
  Matrix2D m = font.IsValid() ? font.GetType3FontMatrix() : Matrix2D();
  m = Then(m, Matrix2D(ts.GetFontSize() * ts.GetHorizontalScale() / 100, 0, 0, ts.GetFontSize(), 0, 0));
  m = Then(m, Matrix2D(1, 0, 0, 1, x, y));
  m = Then(m, text->GetTextMatrix());
  m_stream.Commit();
  Filters::Filter::Ptr data;
  if (glyph && !has_loop && allowed) data = OpenNestedData(glyph);
  m_resources.Push(res);
  PushLevel(&ts, nullptr, data ? glyph : nullptr);
  mp_element->m_nesting_kind = NestingKind::e_plain;
  mp_element->m_parent_level = m_depth - 2;
  mp_element->m_last_pos_adjust = mp_element->m_pending_adjust = 0;
  GStateImpl& gs = *mp_element->CurrentGState();
  gs.Concat(m);
  mp_element->m_base_matrix = mp_element->m_base_matrix * m;
  if (data) {
    PushSource(std::move(data));
    m_content_end = false;
    const ColorSpace fill_cs = gs.GetFillColorSpace();
    if (fill_cs.IsValid()) {
      gs.SetStrokeColorSpace(fill_cs);
      if (fill_cs.GetType() == ColorSpace::e_pattern) gs.SetStrokeColor(gs.GetFillPattern(), gs.GetFillColor());
      else gs.SetStrokeColor(gs.GetFillColor());
    }
    return;
  }
  if (has_loop)
    Common::OnSoftAssertion("!has_loop", __LINE__, kSource, "Type3FontBegin", "Recursive Type3 Fonts are Invalid.");
  m_resources.Pop();
  mp_element = nullptr;
  m_content_end = true;
}

GState* ElementReaderImpl::Type3FontBegin_4SVG(SDF::Obj* glyph_stream, SDF::Obj* font_dict, SDF::Obj* fallback) {
  if (!(font_dict && glyph_stream)) throw Common::Exception("font && glyph_stream", __LINE__, kSource, "Type3FontBegin_4SVG", "%s", "");
  SDF::Obj* res = font_dict->FindObj("Resources");
  if (!res || !res->IsDict()) res = fallback;
  if (!NestingAllowed() || IsOpenLevel(glyph_stream)) {
    if (mp_element) m_stream.Commit();
    m_resources.Push(res);
    PushLevel(mp_element ? mp_element->CurrentGState() : nullptr, nullptr, nullptr);
    GState* gs = mp_element->CurrentGState();
    m_resources.Pop();
    mp_element = nullptr;
    m_content_end = true;
    return gs;
  }
  Filters::Filter::Ptr data = OpenNestedData(glyph_stream);
  if (mp_element) m_stream.Commit();
  const Int32 kind = mp_element ? -1 : 3;
  m_resources.Push(res);
  if (mp_element) {
    GStateImpl copy = *mp_element->CurrentGState();
    copy.SetCTM(Matrix2D());
    copy.AccumulatedTransform() = Matrix2D();
    PushLevel(&copy, nullptr, glyph_stream);
  } else {
    PushLevel(nullptr, nullptr, glyph_stream);
  }
  (void)kind;
  PushSource(std::move(data));
  m_content_end = false;
  return mp_element->CurrentGState();
}

}  // namespace PDF
}  // namespace zel
