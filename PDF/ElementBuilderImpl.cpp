// The element side of the built element: its queries, setters and life.
#include "PDF/ElementBuilderImpl.h"

#include <cstring>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/ColorHelpers.h"
#include "PDF/Image/Image.h"
#include "PDF/TextMeasure.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/Str.h"

namespace zel {
namespace PDF {

// The current state pointer stays null until the first Reset pushes a state, so a Reset must come
// before calls that read the state, such as GetCTM.
ElementBuilderImpl::ElementBuilderImpl() {
  // The path and inline-image storage grows to what is written (and keeps
  // its size across Reset): most builders hold a few short paths.
  m_states.reserve(4);
  m_pool.reserve(4);
}

ElementBuilderImpl::~ElementBuilderImpl() = default;

// Every state on the stack goes back to the pool with its font dropped, then one is pushed again
// and overwritten with the new values. `gs` must not be one of this builder's own stacked states,
// because their fonts are reset before the copy is taken.
void ElementBuilderImpl::Reset(const GStateImpl* gs) {
  // Pool entries from m_pool_clean upward may still hold resources. With 3 entries and a clean
  // count of 2, just entry 2 is reset here.
  for (size_t i = m_pool_clean; i < m_pool.size(); ++i) m_pool[i]->ResetFont();
  while (!m_states.empty()) {
    m_states.back()->ResetFont();
    m_pool.push_back(std::move(m_states.back()));
    m_states.pop_back();
  }
  // The whole pool is clean at this point. The count has to be set before PushState, which takes
  // an entry out and lowers it again.
  m_pool_clean = m_pool.size();
  m_unsaved_groups = 0;
  PushState();
  // PushState leaves old values in a recycled state when the stack was empty, so the assignment is
  // needed in both branches, also for a null `gs`.
  if (gs) *mp_gs = *gs;
  else *mp_gs = GStateImpl();
  m_element_type = e_null;
  m_ready = false;
  m_visible = true;
  m_operator_index = 0;
  m_is_text_obj = false;
  m_text_after_new_line = false;
  m_pos_adjust = 0;
  m_last_pos_adjust = 0;
  m_pending_adjust = 0;
  ClearTextOperand();
  m_padded_text.clear();
  m_tj_count = m_tj_next = 0;
  m_run_details = false;
  m_text_matrix_set = false;
  m_clip = m_stroke = m_fill = false;
  m_inline_data.clear();
  m_path_types.clear();
  m_points.clear();
  m_code_lengths.clear();
  // The plain pointer is cleared before its owner frees the dictionary, so it never points at a
  // freed object.
  mp_properties = nullptr;
  mp_owned_properties.reset();
  mp_parent_tree = nullptr;
  // The device spaces stay as they are until a default space replaces one.
  if (m_default_cs_in_use || !m_default_cs[2].IsValid()) {
    // The slot order CMYK, RGB, gray must match SetDefaultColorSpace, GetDefaultColorSpace and
    // ApplyDefaultColorSpace. Gray is filled last here, so a valid gray slot tells a later Reset
    // that the other two were filled as well.
    m_default_cs[0] = ColorSpace::CreateDeviceCMYK();
    m_default_cs[1] = ColorSpace::CreateDeviceRGB();
    m_default_cs[2] = ColorSpace::CreateDeviceGray();
    mp_default_cs_obj[0] = mp_default_cs_obj[1] = mp_default_cs_obj[2] = nullptr;
  }
  m_default_cs_in_use = false;
  m_reader_flag = false;
  m_compat_depth = 0;
  m_base_matrix = Matrix2D();
}

// Makes a new top of stack, from the pool when it has an entry and from the heap otherwise. Above
// an existing state the new one starts as a copy of it; as the first state it may hold stale
// values, which Reset overwrites.
void ElementBuilderImpl::PushState() {
  if (!m_pool.empty()) {
    m_states.push_back(std::move(m_pool.back()));
    m_pool.pop_back();
    // Entries are taken from the back, so the clean count can end up past the end: 3 entries, all
    // clean, become 2, and the count must drop to 2. Otherwise a state popped later would be taken
    // for clean and keep its font through Reset.
    if (m_pool_clean > m_pool.size()) m_pool_clean = m_pool.size();
    // The recycled state is already on the stack, so the state to copy is the one below it, at
    // size - 2.
    if (m_states.size() > 1) *m_states.back() = *m_states[m_states.size() - 2];
  } else if (m_states.empty()) {
    m_states.push_back(std::make_unique<GStateImpl>());
  } else {
    m_states.push_back(std::make_unique<GStateImpl>(*m_states.back()));
  }
  // The states live on the heap, so this pointer stays good when the vector moves its elements to
  // grow.
  mp_gs = m_states.back().get();
}

// A family other than CMYK or RGB lands in the gray slot. With a null `obj` the space is stored
// and GetDefaultColorSpace returns it, but ApplyDefaultColorSpace skips the slot.
void ElementBuilderImpl::SetDefaultColorSpace(ColorSpace::Type family, const ColorSpace& cs, SDF::Obj* obj) {
  const int i = family == ColorSpace::e_device_cmyk ? 0 : family == ColorSpace::e_device_rgb ? 1 : 2;
  m_default_cs[i] = cs;
  mp_default_cs_obj[i] = obj;
  m_default_cs_in_use = true;
}

const ColorSpace& ElementBuilderImpl::GetDefaultColorSpace(ColorSpace::Type family) const {
  const int i = family == ColorSpace::e_device_cmyk ? 0 : family == ColorSpace::e_device_rgb ? 1 : 2;
  return m_default_cs[i];
}

void ElementBuilderImpl::ApplyDefaultColorSpace(ColorSpace& cs) {
  if (!m_default_cs_in_use || !cs.IsValid()) return;
  // Slot order of the defaults; one replacement at most, one level deep.
  static constexpr ColorSpace::Type kFamilies[3] = {ColorSpace::e_device_cmyk, ColorSpace::e_device_rgb,
                                                    ColorSpace::e_device_gray};
  for (int s = 0; s < 3; ++s)
    if (mp_default_cs_obj[s] && ReplaceColorSpaceOfKind(cs, m_default_cs[s], kFamilies[s])) return;
}

// --- image queries ---

namespace {
// A missing key, a null dictionary and a value that is no number all give 0, which
// GetImageDataSize takes as an image without data.
Int32 IntOf(SDF::Obj* d, const char* key) {
  SDF::Obj* v = d ? d->FindObj(key) : nullptr;
  return v && v->IsNumber() ? SDF::SaturateToInt32(v->GetNumber()) : 0;
}
}  // namespace

Filters::Filter::Ptr ElementBuilderImpl::GetImageData() {
  if (m_element_type == e_inline_image)
    return std::make_unique<Filters::ExtBufInputFilter>(m_inline_data.data(), m_inline_data.size());
  if (m_element_type == e_image && mp_xobject) return mp_xobject->GetDecodedStream();
  return nullptr;
}

Int32 ElementBuilderImpl::GetImageDataSize() {
  if (m_element_type == e_inline_image) return static_cast<Int32>(m_inline_data.size());
  if (m_element_type != e_image || !mp_xobject) return 0;
  const Int64 w = GetImageWidth(), h = GetImageHeight(), bpc = GetBitsPerComponent(), n = GetComponentNum();
  if (w <= 0 || h <= 0 || bpc <= 0 || n <= 0) return 0;
  // Rows are padded to whole bytes. A width of 10 with 1 bit and 3 components needs 30 bits, so
  // (30 + 7) / 8 = 4 bytes a row, and 5 rows give 20. The 64-bit operands let a large size be
  // clamped below instead of wrapping in 32 bits.
  const Int64 size = h * ((w * bpc * n + 7) / 8);
  return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<Int32>(size);
}

ColorSpace ElementBuilderImpl::GetImageColorSpace() {
  ColorSpace cs;
  if (m_element_type == e_inline_image) {
    SDF::Obj* o = mp_inline_cs_ref ? mp_inline_cs_ref : mp_inline_cs.get();
    if (o) cs = ColorSpace(o);
  } else if (m_element_type == e_image) {
    cs = Image(mp_xobject).GetImageColorSpace();
  }
  if (cs.IsValid()) {
    ApplyDefaultColorSpace(cs);
    return cs;
  }
  // Without a valid space, a one-bit image still counts as gray, through the slot that may hold a
  // default replacement. Inline masks come here too, since they report 1 bit. For an element that
  // is no image the depth is 0, so the call throws.
  if (GetBitsPerComponent() == 1) return m_default_cs[2];
  throw Common::Exception("false", __LINE__, "PDF/ElementBuilderImplImage", "GetImageColorSpace", "Bad cs");
}

Int32 ElementBuilderImpl::GetImageWidth() {
  if (m_element_type == e_inline_image) return m_inline_width;
  return m_element_type == e_image ? IntOf(mp_xobject, "Width") : 0;
}

Int32 ElementBuilderImpl::GetImageHeight() {
  if (m_element_type == e_inline_image) return m_inline_height;
  return m_element_type == e_image ? IntOf(mp_xobject, "Height") : 0;
}

SDF::Obj* ElementBuilderImpl::GetDecodeArray() {
  if (m_element_type == e_inline_image) return mp_inline_decode.get();
  if (m_element_type != e_image || !mp_xobject) return nullptr;
  Image img(mp_xobject);
  // A JPX image that is no mask and names no ColorSpace takes its colours from its own data, so
  // its Decode entry is not reported.
  if (!img.IsImageMask() && img.IsJPX() && !mp_xobject->FindObj("ColorSpace")) return nullptr;
  return mp_xobject->FindObj("Decode");
}

Int32 ElementBuilderImpl::GetBitsPerComponent() {
  if (m_element_type == e_inline_image) return m_inline_mask ? 1 : m_inline_bpc;
  return m_element_type == e_image ? Image(mp_xobject).GetBitsPerComponent() : 0;
}

Int32 ElementBuilderImpl::GetComponentNum() {
  if (m_element_type == e_inline_image) return m_inline_comps;
  if (m_element_type != e_image) return 0;
  ColorSpace cs = Image(mp_xobject).GetImageColorSpace();
  // An image without a valid space, such as a mask, counts as one component, so that
  // GetImageDataSize can still work out its size.
  return cs.IsValid() ? cs.GetComponentNum() : 1;
}

bool ElementBuilderImpl::IsImageMask() {
  if (m_element_type == e_inline_image) return m_inline_mask;
  return m_element_type == e_image && Image(mp_xobject).IsImageMask();
}

bool ElementBuilderImpl::IsImageInterpolate() {
  if (m_element_type == e_inline_image) return m_inline_interpolate;
  return m_element_type == e_image && Image(mp_xobject).IsImageInterpolate();
}

SDF::Obj* ElementBuilderImpl::GetMask() {
  return m_element_type == e_image && mp_xobject ? mp_xobject->FindObj("Mask") : nullptr;
}

SDF::Obj* ElementBuilderImpl::GetSoftMask() {
  return m_element_type == e_image && mp_xobject ? mp_xobject->FindObj("SMask") : nullptr;
}

Int32 ElementBuilderImpl::GetImageRenderingIntent() {
  if (m_element_type == e_inline_image) return m_inline_intent;
  SDF::Obj* in = m_element_type == e_image && mp_xobject ? mp_xobject->FindObj("Intent") : nullptr;
  // An image without its own Intent follows the graphics state, and relative colorimetric applies
  // when there is no state yet. An Intent that is not a name gives e_other_intent.
  if (!in) return mp_gs ? mp_gs->GetRenderingIntent() : e_relative_colorimetric;
  return in->IsName() ? RenderingIntentFromName(in->GetName()) : e_other_intent;
}

Byte* ElementBuilderImpl::SetInlineImage(Int32 width, Int32 height, Int32 bpc, Int32 comps, SDF::Obj* cs,
                                         SDF::ObjPtr owned_cs, SDF::ObjPtr decode, bool mask, bool interpolate,
                                         Int32 intent, UInt32 size) {
  m_element_type = e_inline_image;
  m_ready = true;
  m_inline_width = width;
  m_inline_height = height;
  m_inline_bpc = bpc;
  m_inline_comps = comps;
  // GetImageColorSpace looks at the borrowed space first and at the owned one when this is null,
  // so both are set for every image and nothing remains from the last.
  mp_inline_cs_ref = cs;
  mp_inline_cs = std::move(owned_cs);
  mp_inline_decode = std::move(decode);
  m_inline_mask = mask;
  m_inline_interpolate = interpolate;
  m_inline_intent = intent;
  // Zero-filled, so an image whose data ends early never shows the bytes
  // of an earlier one.
  m_inline_data.assign(size, 0);
  // The caller fills the buffer through this pointer, which is good until the inline data is next
  // assigned. Its length is `size`, not a value worked out from the width and height.
  return m_inline_data.data();
}

// --- element queries ---

bool ElementBuilderImpl::NextRun() {
  if (!HasMoreRuns()) return false;
  ResetState();
  return HasMoreRuns();
}

SDF::Obj* ElementBuilderImpl::GetParentStructElement() {
  // The MCID is the index into the parent tree array. The negative test has to come before the
  // cast to unsigned, where -1 would turn into a huge index. With an array of 3 entries, MCID 2 is
  // the last that can be found.
  const Int32 mcid = GetStructMCID();
  if (!mp_parent_tree || mcid < 0 || !mp_parent_tree->IsArray()) return nullptr;
  if (static_cast<UInt32>(mcid) >= mp_parent_tree->Size()) return nullptr;
  SDF::Obj* s = mp_parent_tree->GetAt(static_cast<UInt32>(mcid));
  return s && (s->IsDict() || s->IsArray()) ? s : nullptr;
}

Int32 ElementBuilderImpl::GetStructMCID() {
  SDF::Obj* id = mp_properties && mp_properties->IsDict() ? mp_properties->FindObj("MCID") : nullptr;
  // -1 stands for no marked-content id: no property dictionary, no MCID entry, or one that is not
  // a number.
  return id && id->IsNumber() ? SDF::SaturateToInt32(id->GetNumber()) : -1;
}

bool ElementBuilderImpl::IsClippingPath() {
  if (m_element_type == e_path) return m_clip;
  // Text takes its answer from the render mode and not from the path flags. Modes 4 to 7 add the
  // glyphs to the clip: mode 6 answers true here and in IsStroked and IsFilled, mode 7 here alone,
  // and mode 3 in none of the three.
  if (m_element_type == e_text) return mp_gs->GetTextRenderMode() >= 4 && mp_gs->GetTextRenderMode() <= 7;
  return false;
}

bool ElementBuilderImpl::IsStroked() {
  if (m_element_type == e_path) return m_stroke;
  if (m_element_type == e_text) {
    const Int32 r = mp_gs->GetTextRenderMode();
    return r == 1 || r == 2 || r == 5 || r == 6;
  }
  return false;
}

bool ElementBuilderImpl::IsFilled() {
  if (m_element_type == e_path) return m_fill;
  if (m_element_type == e_text) {
    const Int32 r = mp_gs->GetTextRenderMode();
    return r == 0 || r == 2 || r == 4 || r == 6;
  }
  return false;
}

// `count` is the number of doubles, two to a point, and a negative one empties the path. The array
// also holds the character positions of a text run, and `points` must not point into it, since
// assign cannot read from the vector it replaces.
void ElementBuilderImpl::SetPathPoints(const double* points, Int32 count) {
  m_points.assign(points, points + std::max(count, 0));
}

void ElementBuilderImpl::SetPathTypes(const Byte* types, Int32 count) {
  m_path_types.assign(types, types + std::max(count, 0));
}

SDF::Obj* ElementBuilderImpl::GetXObject() {
  return (m_element_type == e_image || m_element_type == e_shading || m_element_type == e_form) ? mp_xobject
                                                                                                : nullptr;
}

void ElementBuilderImpl::SetXObject(SDF::Obj* xobject) {
  if (!(xobject && (m_element_type == e_image || m_element_type == e_form)))
    throw Common::Exception("xobject && (m_element_type == e_image || m_element_type == e_form)", __LINE__,
                            __FILE__, "SetXObject", "Bad xobj");
  // CreateFromXObject leaves type and readiness alone when it passes an object over, so they are
  // cleared first; a refused object then leaves an empty element, not the old kind without its
  // object. An accepted one may turn an image into a form or the reverse.
  m_ready = false;
  m_element_type = e_null;
  CreateFromXObject(xobject);
}

const Byte* ElementBuilderImpl::GetTextData() {
  ZEL_SOFT_ASSERT(m_element_type == e_text, "Bad text object");
  // The padded copy exists when the last code of the run was cut short. GetTextDataSize makes the
  // same choice, so pointer and size belong together.
  if (!m_padded_text.empty()) return m_padded_text.data();
  return RunBytes();
}

Int32 ElementBuilderImpl::GetTextDataSize() {
  ZEL_SOFT_ASSERT(m_element_type == e_text && m_run_item >= 0, "Bad text object");
  if (!m_padded_text.empty()) return static_cast<Int32>(m_padded_text.size());
  return static_cast<Int32>(RunSize());
}

Matrix2D ElementBuilderImpl::GetTextMatrix() {
  ZEL_SOFT_ASSERT(m_element_type == e_text || m_element_type == e_text_new_line, "Bad text object");
  return m_text_matrix;
}

CharCodeIterator ElementBuilderImpl::GetCharIterator() {
  if (m_element_type != e_text) return CharCodeIterator();
  const Int32* lengths = m_code_lengths.empty() ? nullptr : m_code_lengths.data();
  if (m_padded_text.empty() && m_run_item >= 0 && static_cast<size_t>(m_run_item) < m_text_items.size()) {
    // A run's own string, read in place: asked once for every run.
    const TextItem& t = m_text_items[static_cast<size_t>(m_run_item)];
    // An item that is no string gives the iterator a null pointer and a length of 0.
    const bool text = t.kind == TextItem::kString;
    return ElementAlgo::MakeIterator(m_points.data(), static_cast<Int32>(m_points.size()), lengths,
                                     text && t.length ? m_text_bytes.data() + t.offset : nullptr,
                                     text ? static_cast<Int32>(t.length) : 0);
  }
  return ElementAlgo::MakeIterator(m_points.data(), static_cast<Int32>(m_points.size()),
                                   m_code_lengths.empty() ? nullptr : m_code_lengths.data(), GetTextData(),
                                   GetTextDataSize());
}

double ElementBuilderImpl::GetTextLength() {
  ZEL_SOFT_ASSERT(m_element_type == e_text, "Bad text object");
  if (m_run_details && m_length_override > 0) return m_length_override;
  return m_text_length;
}

double ElementBuilderImpl::GetPosAdjustment() {
  ZEL_SOFT_ASSERT(m_element_type == e_text, "Bad text object");
  return m_pos_adjust;
}

void ElementBuilderImpl::GetNewTextLineOffset(double& x, double& y) {
  ZEL_SOFT_ASSERT(m_element_type == e_text || m_element_type == e_text_new_line, "Bad text object");
  x = m_nl_dx;
  y = m_nl_dy;
}

// Replaces the bytes of the current run without measuring them; UpdateTextMetrics must follow
// before positions, end point and length fit the new text.
void ElementBuilderImpl::SetTextData(const Byte* bytes, Int32 length) {
  length = std::max(length, 0);
  // A copy first: the bytes may be the element's own.
  const std::vector<Byte> copy = bytes ? std::vector<Byte>(bytes, bytes + length) : std::vector<Byte>();
  bytes = copy.data();
  length = static_cast<Int32>(copy.size());
  if (m_text_is_array) {
    // The string item just shown takes the new bytes.
    if (m_tj_next > 0 && static_cast<size_t>(m_tj_next) <= m_text_items.size()) {
      // m_tj_next is already one past the item being shown, hence the - 1.
      TextItem& item = m_text_items[static_cast<size_t>(m_tj_next - 1)];
      if (item.kind == TextItem::kString) {
        // The new bytes go to the end of the shared buffer, because a longer string in the old
        // place would run over the next item's. With 12 bytes stored, an 8-byte replacement gets
        // offset 12 and length 8, and the other offsets stay valid.
        const UInt32 at = static_cast<UInt32>(m_text_bytes.size());
        if (length) m_text_bytes.insert(m_text_bytes.end(), bytes, bytes + length);
        item.offset = at;
        item.length = static_cast<UInt32>(length);
      }
    }
    return;
  }
  ClearTextOperand();
  AddTextString(bytes, static_cast<UInt32>(length));
  // The operand now holds a single string, item 0. The padded copy has to go as well, or
  // GetTextData would keep returning the old text.
  m_run_item = 0;
  m_padded_text.clear();
}

void ElementBuilderImpl::SetTextMatrix(double a, double b, double c, double d, double h, double v) {
  m_text_matrix = Matrix2D(a, b, c, d, h, v);
  m_text_matrix_set = true;
}

// Measures the current run from the start point under the current state, and stores character
// positions, code lengths, end point and total length. The positions overwrite m_points.
void ElementBuilderImpl::UpdateTextMetrics() {
  m_padded_text.clear();
  const Byte* data = RunBytes();
  const UInt32 size = RunSize();
  ElementAlgo::TextMeasure tm;
  // The measure fills the element's own arrays, which keep their room from
  // run to run.
  try {
    ElementAlgo::MeasureText(*mp_gs, data, size, m_start_x, m_start_y, m_pos_adjust, m_points, m_code_lengths, tm);
  } catch (...) {
    // A measure that fails leaves the run without characters.
    m_points.clear();
    m_code_lengths.clear();
    throw;
  }
  m_cur_x = tm.end_x;
  m_cur_y = tm.end_y;
  m_text_length = tm.length;
  // With two-byte codes and a string of 5 bytes, 6 are consumed, so the copy holds the 5 bytes and
  // one zero.
  if (tm.consumed > size) {
    // A last code cut short: keep a zero-padded copy so iteration never
    // reads past the string.
    m_padded_text.assign(data, data + size);
    m_padded_text.resize(tm.consumed, 0);
  }
}

Shading ElementBuilderImpl::GetShading() {
  Shading sh(m_element_type == e_shading ? mp_xobject : nullptr);
  if (m_default_cs_in_use && sh.IsValid()) {
    ColorSpace cs = sh.GetColorSpace();
    // The replacement happens in the local `cs`, so it has to be set on the shading again. An
    // element of another kind gives a shading over a null object and skips this step.
    ApplyDefaultColorSpace(cs);
    sh.SetColorSpace(cs);
  }
  return sh;
}

FormXObj ElementBuilderImpl::GetFormXObj() {
  if (m_element_type != e_form)
    throw Common::Exception("m_element_type == e_form", __LINE__, __FILE__, "GetFormXObj", "Not an e_form");
  return FormXObj(mp_xobject);
}

void ElementBuilderImpl::SetShading(SDF::Obj* shading) {
  mp_xobject = shading;
  m_element_type = e_shading;
  m_ready = true;
}

// Resetting both owners frees what the previous mark owned, even when the new tag and properties
// are borrowed. Queries read the plain pointers, so they need not know who owns the objects; a
// borrowed object must outlive its use here.
void ElementBuilderImpl::SetMarkedContent(Type kind, SDF::Obj* tag, SDF::Obj* props, bool props_owned,
                                          bool tag_owned) {
  mp_tag.reset(tag_owned ? tag : nullptr);
  mp_tag_text = tag;
  mp_owned_properties.reset(props_owned ? props : nullptr);
  mp_properties = props;
  m_element_type = kind;
  m_ready = true;
}

void ElementBuilderImpl::EndMarkedContent() {
  mp_tag.reset();
  mp_tag_text = nullptr;
  mp_owned_properties.reset();
  // With the properties gone, GetStructMCID answers -1 for the end element.
  mp_properties = nullptr;
  m_element_type = e_marked_content_end;
  m_ready = true;
}

// Answers false when the object became an image or form element that is ready, and true when it
// was passed over. In the second case mp_xobject is null, while type and readiness keep their
// former values.
bool ElementBuilderImpl::CreateFromXObject(SDF::Obj* xobject) {
  mp_xobject = xobject;
  if (!xobject || !(xobject->IsDict() || xobject->IsStream())) {
    mp_xobject = nullptr;
    return true;
  }
  SDF::Obj* st = xobject->FindObj("Subtype");
  std::string type;
  if (st && st->IsName()) {
    type = st->GetName();
  } else if (!st) {
    // Without a Subtype, a BitsPerComponent entry marks an image and anything else is taken as a
    // form. The result is written into the object itself, so later lookups find it. A Subtype that
    // is not a name leaves `type` empty, and the object is passed over.
    type = xobject->FindObj("BitsPerComponent") ? "Image" : "Form";
    xobject->PutNew<SDF::Name>("Subtype", type.c_str());
  }
  if (type == "Image") {
    m_element_type = e_image;
    m_ready = true;
    return false;
  }
  if (type == "Form") {
    SDF::Obj* s2 = xobject->FindObj("Subtype2");
    // A form whose Subtype2 is PS holds PostScript, not page content, so no element is made for
    // it.
    if (s2 && s2->IsName() && !std::strcmp(s2->GetName(), "PS")) {
      mp_xobject = nullptr;
      return true;
    }
    m_element_type = e_form;
    m_ready = true;
    return false;
  }
  mp_xobject = nullptr;
  return true;
}

}  // namespace PDF
}  // namespace zel
