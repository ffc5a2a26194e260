/*
 * Holds a complete graphics state by value and records which attribute kinds were set since the
 * last clear. A setter calls Mark, which links the kind in at the head of m_links, and stores the
 * value; the colour, colour-space and rendering-intent setters first give way to the colour lock.
 * Concat moves m_ctm and m_accumulated together, so that SetTransform can later take the
 * accumulated part out and put another matrix in its place. The copy operations share CopyValues
 * and differ in what they do with the change list, which the value comparisons ignore.
 */
#include "PDF/GStateImpl.h"

#include <cmath>
#include <limits>

namespace zel {
namespace PDF {

// m_links has no initializer of its own, so the clear has to run before the first Mark or
// IsChanged reads a link byte.
GStateImpl::GStateImpl() : m_stroke_cs(ColorSpace::CreateDeviceGray()), m_fill_cs(ColorSpace::CreateDeviceGray()) {
  ClearChangeList();
}

// CopyValues leaves out the two patterns and the links, so they are copied here one by one. Taking
// over the links makes the copy report the same changes as its source.
GStateImpl::GStateImpl(const GStateImpl& other) : GState() {
  CopyValues(other);
  m_stroke_pattern = other.m_stroke_pattern;
  m_fill_pattern = other.m_fill_pattern;
  m_links = other.m_links;
}

GStateImpl& GStateImpl::operator=(const GStateImpl& other) {
  if (this == &other) return *this;
  CopyValues(other);
  m_stroke_pattern = other.m_stroke_pattern;
  m_fill_pattern = other.m_fill_pattern;
  m_links = other.m_links;
  return *this;
}

GStateImpl::~GStateImpl() = default;

namespace {
// A colour copy: two inline points (nearly every state's) move their four
// slots without a call.
inline void CopyColor(ColorPt& to, const ColorPt& from) {
  // Only when both points are inline do four slots hold the whole colour. If either uses the heap,
  // the assignment operator has to do the copying.
  if (!to.UsesHeap() && !from.UsesHeap()) {
    const double* c = from.Data();
    to.Set(c[0], c[1], c[2], c[3]);
  } else {
    to = from;
  }
}
}  // namespace

// The one list of fields behind the copy constructor, the assignment and MergeFrom: a new
// attribute left out here is lost in all three. Patterns and change list are left to the callers,
// since MergeFrom treats the list differently.
void GStateImpl::CopyValues(const GStateImpl& o) {
  m_ctm = o.m_ctm;
  m_accumulated = o.m_accumulated;
  m_soft_mask_transform = o.m_soft_mask_transform;
  mp_stroke_cs_operand = o.mp_stroke_cs_operand;
  CopyColor(m_stroke_color, o.m_stroke_color);
  m_stroke_cs = o.m_stroke_cs;
  mp_fill_cs_operand = o.mp_fill_cs_operand;
  CopyColor(m_fill_color, o.m_fill_color);
  m_fill_cs = o.m_fill_cs;
  m_rendering_intent = o.m_rendering_intent;
  m_flatness = o.m_flatness;
  m_line_cap = o.m_line_cap;
  m_line_join = o.m_line_join;
  m_line_width = o.m_line_width;
  m_miter_limit = o.m_miter_limit;
  m_dash_phase = o.m_dash_phase;
  mp_dash = o.mp_dash;
  m_text_render_mode = o.m_text_render_mode;
  m_char_spacing = o.m_char_spacing;
  m_word_spacing = o.m_word_spacing;
  m_horizontal_scale = o.m_horizontal_scale;
  m_leading = o.m_leading;
  m_font = o.m_font;
  m_font_size = o.m_font_size;
  m_text_rise = o.m_text_rise;
  m_text_knockout = o.m_text_knockout;
  m_blend_mode = o.m_blend_mode;
  m_fill_alpha = o.m_fill_alpha;
  m_stroke_alpha = o.m_stroke_alpha;
  m_alpha_is_shape = o.m_alpha_is_shape;
  m_soft_mask = o.m_soft_mask;
  m_stroke_overprint = o.m_stroke_overprint;
  m_fill_overprint = o.m_fill_overprint;
  m_overprint_mode = o.m_overprint_mode;
  m_stroke_adjust = o.m_stroke_adjust;
  m_smoothness = o.m_smoothness;
  mp_transfer = o.mp_transfer;
  mp_black_generation = o.mp_black_generation;
  mp_undercolor_removal = o.mp_undercolor_removal;
  mp_halftone = o.mp_halftone;
  // Two empty vectors, the usual case outside Type 3 glyphs, skip the assignment.
  if (!m_type3_metrics.empty() || !o.m_type3_metrics.empty()) m_type3_metrics = o.m_type3_metrics;
  m_color_lock = o.m_color_lock;
}

void GStateImpl::MergeFrom(const GStateImpl& other) {
  if (this == &other) return;
  // Saved first because CopyValues overwrites m_accumulated with the source's.
  const Matrix2D acc = m_accumulated;
  CopyValues(other);
  m_stroke_pattern = other.m_stroke_pattern;
  m_fill_pattern = other.m_fill_pattern;
  // The source's transformation applies after this one's.
  m_accumulated = acc;
  m_accumulated.Concat(other.m_accumulated);
  // Mark does nothing for a kind already listed and puts a new one at the head. With 6 listed here
  // and 4, 6 and 9 in the source, the list afterwards runs 9, 4, 6.
  for (Int32 k = 0; k < kGStateAttrEnd; ++k)
    if (other.m_links[static_cast<size_t>(k)] != kGStateAttrNotIn) Mark(k);
}

namespace {

bool IsDeviceFamily(ColorSpace::Type t) noexcept {
  return t == ColorSpace::e_device_gray || t == ColorSpace::e_device_rgb || t == ColorSpace::e_device_cmyk;
}

// The same space, or two device spaces of one family; patterns never.
bool SameSpaceNoPattern(const ColorSpace& a, const ColorSpace& b) {
  // Two null spaces count as the same, a null and a real one do not. Past these two lines both
  // handles are valid and GetType can be asked.
  if (a.IsValid() != b.IsValid()) return false;
  if (!a.IsValid()) return true;
  const ColorSpace::Type t = a.GetType();
  // Tested before IsSame, so that even one shared pattern space compares unequal: the pattern
  // objects themselves are not compared by SameColorValues, and equal spaces would hide a
  // different pattern.
  if (t == ColorSpace::e_pattern) return false;
  if (a.IsSame(b)) return true;
  return IsDeviceFamily(t) && b.GetType() == t;
}

bool SameSlots(const ColorPt& a, const ColorPt& b) noexcept {
  // The slots are all that is compared, so a colour kept on the heap is reported as different
  // rather than judged by part of its components.
  if (a.UsesHeap() || b.UsesHeap()) return false;
  const double* x = a.Data();
  const double* y = b.Data();
  return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
}

}  // namespace

bool GStateImpl::SameExtGStateValues(const GStateImpl& o) const {
  // Functions, halftone and soft mask are compared by object address; two separate objects with
  // equal contents count as different.
  return m_fill_alpha == o.m_fill_alpha && m_stroke_alpha == o.m_stroke_alpha && m_smoothness == o.m_smoothness &&
         m_blend_mode == o.m_blend_mode && m_overprint_mode == o.m_overprint_mode &&
         m_text_knockout == o.m_text_knockout && m_alpha_is_shape == o.m_alpha_is_shape &&
         m_stroke_overprint == o.m_stroke_overprint && m_fill_overprint == o.m_fill_overprint &&
         m_stroke_adjust == o.m_stroke_adjust && mp_transfer == o.mp_transfer &&
         mp_black_generation == o.mp_black_generation && mp_undercolor_removal == o.mp_undercolor_removal &&
         mp_halftone == o.mp_halftone && m_soft_mask.GetSDFObj() == o.m_soft_mask.GetSDFObj();
}

bool GStateImpl::SameColorValues(const GStateImpl& o) const {
  // The plain number comparisons come first, so states with different colours are told apart
  // without looking at the spaces.
  return SameSlots(m_fill_color, o.m_fill_color) && SameSlots(m_stroke_color, o.m_stroke_color) &&
         SameSpaceNoPattern(m_fill_cs, o.m_fill_cs) && SameSpaceNoPattern(m_stroke_cs, o.m_stroke_cs);
}

bool GStateImpl::SameLineValues(const GStateImpl& o) const {
  if (!(m_line_width == o.m_line_width && m_flatness == o.m_flatness && m_miter_limit == o.m_miter_limit &&
        m_dash_phase == o.m_dash_phase && m_line_cap == o.m_line_cap && m_line_join == o.m_line_join))
    return false;
  // Copied states share one dash vector, and equal pointers settle the matter at once. Otherwise a
  // null pointer and an empty vector both mean a solid line: null against empty gives a == b ==
  // false and passes, while null against {3, 2} fails.
  if (mp_dash != o.mp_dash) {
    const bool a = mp_dash && !mp_dash->empty();
    const bool b = o.mp_dash && !o.mp_dash->empty();
    if (a != b || (a && *mp_dash != *o.mp_dash)) return false;
  }
  return m_type3_metrics == o.m_type3_metrics;
}

bool GStateImpl::SameTextValues(const GStateImpl& o) const noexcept {
  return m_font_size == o.m_font_size && m_char_spacing == o.m_char_spacing && m_word_spacing == o.m_word_spacing &&
         m_horizontal_scale == o.m_horizontal_scale && m_leading == o.m_leading && m_text_rise == o.m_text_rise &&
         m_text_render_mode == o.m_text_render_mode && m_font.IsSame(o.m_font);
}

// The spaces become default-constructed handles, not the DeviceGray a new state starts with.
// Colours, patterns, font size and soft mask keep their values.
void GStateImpl::ResetFont() {
  m_stroke_cs = ColorSpace();
  m_fill_cs = ColorSpace();
  mp_stroke_cs_operand.reset();
  mp_fill_cs_operand.reset();
  mp_dash.reset();
  m_type3_metrics.clear();
  m_font = Font();
}

Matrix2D& GStateImpl::GetTransform() {
  // A getter that can write: while kTransform is not listed, whatever m_accumulated holds is
  // replaced by the identity. Changes made through the returned reference neither mark the kind
  // nor reach m_ctm.
  if (!IsChanged(kTransform)) m_accumulated = Matrix2D();
  return m_accumulated;
}

void GStateImpl::GetDashArray(std::vector<double>& out) {
  // Without a dash vector the caller gets an empty array, not its old contents.
  out.clear();
  if (mp_dash) out = *mp_dash;
}

void GStateImpl::SetTransform(double a, double b, double c, double d, double h, double v) {
  Mark(kTransform);
  // Undo the accumulated part, then apply the new one (row-vector order:
  // the new matrix acts first).
  const Matrix2D inv = m_accumulated.Inverse();
  // Relies on m_ctm still containing m_accumulated. With a base of 1 and an accumulated scale of 2
  // the CTM is 2; setting a scale of 3 gives 2 * 0.5 * 3 = 3, where a plain Concat would give 6.
  m_ctm.Concat(inv);
  m_accumulated = Matrix2D(a, b, c, d, h, v);
  m_ctm.Concat(m_accumulated);
}

// m_ctm is left alone, so what was accumulated so far becomes part of the base that a later
// SetTransform keeps.
void GStateImpl::ResetTransform() {
  Mark(kTransform);
  m_accumulated = Matrix2D();
}

void GStateImpl::Concat(const Matrix2D& m) {
  Mark(kTransform);
  // Both matrices take the same factor; SetTransform could not undo the accumulated part if one of
  // them missed it.
  m_ctm.Concat(m);
  m_accumulated.Concat(m);
}

void GStateImpl::Concat(double a, double b, double c, double d, double h, double v) {
  Concat(Matrix2D(a, b, c, d, h, v));
}

// Choosing a space also resets the colour to that space's initial one, which is why two kinds are
// marked.
void GStateImpl::SetStrokeColorSpace(const ColorSpace& cs) {
  if (m_color_lock) return;
  Mark(kStrokeColorSpace);
  m_stroke_cs = cs;
  Mark(kStrokeColor);
  // InitColor works on a copy, so m_stroke_color is written only after the call has returned.
  ColorPt c = m_stroke_color;
  cs.InitColor(c);  // "NULL ColorSpace" for a null space; the colour stays
  m_stroke_color = c;
}

// Follows the same steps as the stroke version, on the fill fields and kinds.
void GStateImpl::SetFillColorSpace(const ColorSpace& cs) {
  if (m_color_lock) return;
  Mark(kFillColorSpace);
  m_fill_cs = cs;
  Mark(kFillColor);
  ColorPt c = m_fill_color;
  cs.InitColor(c);
  m_fill_color = c;
}

namespace {
bool IsDeviceSpace(const ColorSpace& cs) {
  // A null space answers false, which sends SetStrokeSpaceAndColor and SetFillSpaceAndColor down
  // the full route, where InitColor deals with it.
  if (!cs.IsValid()) return false;
  const ColorSpace::Type t = cs.GetType();
  return t == ColorSpace::e_device_gray || t == ColorSpace::e_device_rgb || t == ColorSpace::e_device_cmyk;
}
}  // namespace

void GStateImpl::SetStrokeSpaceAndColor(const ColorSpace& cs, const ColorPt& c) {
  // Tested here because the device path writes the fields directly and not through the setters
  // that check the lock.
  if (m_color_lock) return;
  if (!IsDeviceSpace(cs)) {
    SetStrokeColorSpace(cs);
    SetStrokeColor(c);
    return;
  }
  // Marks the same kinds in the same order as the two separate setters, so the change list comes
  // out alike on both routes.
  Mark(kStrokeColorSpace);
  m_stroke_cs = cs;
  Mark(kStrokeColor);
  CopyColor(m_stroke_color, c);
}

void GStateImpl::SetFillSpaceAndColor(const ColorSpace& cs, const ColorPt& c) {
  if (m_color_lock) return;
  if (!IsDeviceSpace(cs)) {
    SetFillColorSpace(cs);
    SetFillColor(c);
    return;
  }
  Mark(kFillColorSpace);
  m_fill_cs = cs;
  Mark(kFillColor);
  CopyColor(m_fill_color, c);
}

void GStateImpl::SetStrokeColor(const ColorPt& c) {
  if (m_color_lock) return;
  Mark(kStrokeColor);
  m_stroke_color = c;
}

void GStateImpl::SetStrokeColor(const IPatternColor& p) {
  if (m_color_lock) return;
  Mark(kStrokeColor);
  // The caller may hand back the reference it got from GetStrokePattern; then there is nothing to
  // rebuild, but the kind is still marked. The numeric colour is not touched.
  if (&p != &m_stroke_pattern) m_stroke_pattern = PatternColor(p.GetSDFObj(), p.GetResourceId());
}

void GStateImpl::SetStrokeColor(const IPatternColor& p, const ColorPt& c) {
  if (m_color_lock) return;
  // The inner call already marks kStrokeColor, so the colour that goes with the pattern is stored
  // directly.
  SetStrokeColor(p);
  m_stroke_color = c;
}

void GStateImpl::SetFillColor(const ColorPt& c) {
  if (m_color_lock) return;
  Mark(kFillColor);
  m_fill_color = c;
}

void GStateImpl::SetFillColor(const IPatternColor& p) {
  if (m_color_lock) return;
  Mark(kFillColor);
  // As for the stroke: the state's own pattern passed back in is marked but not rebuilt.
  if (&p != &m_fill_pattern) m_fill_pattern = PatternColor(p.GetSDFObj(), p.GetResourceId());
}

void GStateImpl::SetFillColor(const IPatternColor& p, const ColorPt& c) {
  if (m_color_lock) return;
  SetFillColor(p);
  m_fill_color = c;
}

// The generated setters mark without comparing, so setting a line width of 1.0 on a new state
// lists kLineWidth although the value stays the same. They check neither the range nor the colour
// lock.
#define ZEL_GS_SETTER(Func, Type, Field, Kind) \
  void GStateImpl::Func(Type v) {              \
    Mark(Kind);                                \
    Field = v;                                 \
  }

ZEL_GS_SETTER(SetFlatness, double, m_flatness, kFlatness)
ZEL_GS_SETTER(SetLineCap, Int32, m_line_cap, kLineCap)
ZEL_GS_SETTER(SetLineJoin, Int32, m_line_join, kLineJoin)
ZEL_GS_SETTER(SetLineWidth, double, m_line_width, kLineWidth)
ZEL_GS_SETTER(SetMiterLimit, double, m_miter_limit, kMiterLimit)
ZEL_GS_SETTER(SetCharSpacing, double, m_char_spacing, kCharSpacing)
ZEL_GS_SETTER(SetWordSpacing, double, m_word_spacing, kWordSpacing)
ZEL_GS_SETTER(SetHorizontalScale, double, m_horizontal_scale, kHorizontalScale)
ZEL_GS_SETTER(SetLeading, double, m_leading, kLeading)
ZEL_GS_SETTER(SetTextRenderMode, Int32, m_text_render_mode, kTextRenderMode)
ZEL_GS_SETTER(SetTextRise, double, m_text_rise, kTextRise)
ZEL_GS_SETTER(SetTextKnockout, bool, m_text_knockout, kTextKnockout)
ZEL_GS_SETTER(SetBlendMode, Int32, m_blend_mode, kBlendMode)
ZEL_GS_SETTER(SetFillAlpha, double, m_fill_alpha, kFillAlpha)
ZEL_GS_SETTER(SetStrokeAlpha, double, m_stroke_alpha, kStrokeAlpha)
ZEL_GS_SETTER(SetAlphaIsShape, bool, m_alpha_is_shape, kAlphaIsShape)
ZEL_GS_SETTER(SetStrokeOverprint, bool, m_stroke_overprint, kStrokeOverprint)
ZEL_GS_SETTER(SetFillOverprint, bool, m_fill_overprint, kFillOverprint)
ZEL_GS_SETTER(SetStrokeAdjust, bool, m_stroke_adjust, kStrokeAdjust)
ZEL_GS_SETTER(SetSmoothness, double, m_smoothness, kSmoothness)
ZEL_GS_SETTER(SetBlackGeneration, SDF::Obj*, mp_black_generation, kBlackGeneration)
ZEL_GS_SETTER(SetUndercolorRemoval, SDF::Obj*, mp_undercolor_removal, kUndercolorRemoval)
ZEL_GS_SETTER(SetTransfer, SDF::Obj*, mp_transfer, kTransfer)
ZEL_GS_SETTER(SetHalftone, SDF::Obj*, mp_halftone, kHalftone)

#undef ZEL_GS_SETTER

void GStateImpl::SetOverprintMode(Int32 v) {
  // Written out by hand because the field is an Int8 and needs the cast; values from -128 to 127
  // survive it.
  Mark(kOverprintMode);
  m_overprint_mode = static_cast<Int8>(v);
}

void GStateImpl::SetRenderingIntent(Int32 v) {
  // The rendering intent obeys the colour lock, which the macro-made setters do not look at.
  if (m_color_lock) return;
  Mark(kRenderingIntent);
  m_rendering_intent = v;
}

void GStateImpl::SetDashPattern(const std::vector<double>& dashes, double phase) {
  for (double d : dashes) {
    // Negative beyond rounding noise: the whole call is ignored.
    const double ulp = std::nextafter(std::max(std::fabs(d), 0.0), std::numeric_limits<double>::infinity()) -
                       std::max(std::fabs(d), 0.0);
    // Runs over the whole array before anything is marked or stored, so a rejected call leaves the
    // old dash and phase. NaN needs its own test because d < -ulp is false for it.
    if (d < -ulp || std::isnan(d)) return;
  }
  Mark(kDashPattern);
  // A new constant vector replaces the old one instead of being edited in place, so states that
  // share the old one keep their dashes.
  mp_dash = std::make_shared<const std::vector<double>>(dashes);
  m_dash_phase = phase;
}

void GStateImpl::SetFont(const Font& font, double size) {
  // Font and size are stored together and listed under kFont alone; kFontSize is not marked here.
  Mark(kFont);
  m_font = font;
  m_font_size = size;
}

void GStateImpl::SetType3GlyphMetrics(const std::vector<double>& m) {
  Mark(kType3GlyphMetrics);
  m_type3_metrics.clear();
  // Two numbers are the operands of d0, six those of d1. Any other count leaves the metrics empty,
  // with the kind still marked.
  if (m.size() == 2 || m.size() == 6) m_type3_metrics = m;
}

void GStateImpl::SetSoftMask(const ISoftMask* mask) {
  Mark(kSoftMask);
  m_soft_mask = SoftMask(mask ? mask->GetSDFObj() : nullptr);
  // Back to the all-zero matrix of a new state, so a mask's transform has to be written through
  // GetSoftMaskTransform after this call, not before it.
  m_soft_mask_transform.SetZero();
}

// The transformation accumulated since the list was cleared starts again
// too: a state copied before its next change (a form's level entered
// right after the clear) then reports only what is concatenated to it.
void GStateImpl::ClearChangeList() {
  // The fill also overwrites the head byte, so the head is set after it; a head of 38 would send a
  // walk of the list past the array. Marking 6 and then 4 afterwards gives head 4, link 4 to 6 and
  // link 6 to 37, the end.
  m_links.fill(kGStateAttrNotIn), m_links[kGStateAttrEnd] = kGStateAttrEnd;
  m_accumulated = Matrix2D();
}

}  // namespace PDF
}  // namespace zel
