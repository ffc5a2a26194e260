// Entering and leaving nested content, shared by the element readers: each
// entry pushes one level with its own element, state, resources and base
// matrix; the reader's hooks give the level its source.
#include "PDF/NestedContentReader.h"

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/ColorHelpers.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

// "first applied A, then B" for row-vector PDF matrices.
Matrix2D Then(const Matrix2D& a, const Matrix2D& b) { return b * a; }

// Null when there is no content or its "Resources" is not a dictionary. Callers push the null all
// the same, so the resource stack gains one entry for the new level.
SDF::Obj* ResourcesOf(SDF::Obj* content) {
  SDF::Obj* r = content ? content->FindObj("Resources") : nullptr;
  return r && r->IsDict() ? r : nullptr;
}

}  // namespace

// Finds the level whose state a pattern starts from and copies that state into `state`. A pattern
// defined in a plain form takes the current state of the form's parent: with a page at level 0 and
// the form at level 1, `defining` is 1 and the answer is level 0. When the climb ends at level 0
// without an answer, `state` is left as the caller made it.
void InheritPatternState(Int32 defining, Int32 depth, const std::function<ElementBuilderImpl&(Int32)>& level,
                         GStateImpl& state) {
  // Climb the parent links from the defining level to the level whose state
  // the pattern starts from.
  Int32 i = defining, answer = -1, smask_level = -1;
  while (i < depth && i != 0) {
    ElementBuilderImpl* li = &level(i);
    const NestingKind k = li->m_nesting_kind;
    Int32 p = li->m_parent_level;
    // A usable parent link points to a lower level; any other is replaced by the level just below.
    // A soft mask is remembered here because it supplies a matrix and not a whole state.
    if (p < i) smask_level = k == NestingKind::e_soft_mask ? i : -1;
    else smask_level = -1, p = i - 1;
    if (p < 0) break;
    // A form or soft mask was entered from its parent, so the climb ends there. A pattern links to
    // the level that defined it, so the climb has to look further, at that level's own kind and
    // parent.
    if (k != NestingKind::e_pattern) {
      answer = p;
      break;
    }
    ElementBuilderImpl* lp = &level(p);
    if (lp->m_nesting_kind == NestingKind::e_soft_mask) {
      smask_level = lp->m_parent_level;
      answer = smask_level;
      break;
    }
    smask_level = -1;
    if (lp->m_nesting_kind == NestingKind::e_plain || lp->m_parent_level < 0) {
      answer = lp->m_parent_level;
      break;
    }
    i = lp->m_parent_level;
  }
  if (answer < 0 || answer >= depth) return;
  // In the soft mask case only the base matrix is passed on; colours, alpha and the rest of
  // `state` keep their initial values.
  if (smask_level >= 0 && smask_level < depth) {
    state.SetCTM(level(smask_level).m_base_matrix);
    return;
  }
  ElementBuilderImpl* inh = &level(answer);
  state = *inh->CurrentGState();
  // Content entered as a group starts with full alpha and no soft mask, as FormBeginAsGroup sets
  // it. The parent's state still holds the outer values, so they are cleared here for the pattern
  // too.
  if (level(defining).m_nesting_kind == NestingKind::e_group_form) {
    state.SetCTM(inh->m_base_matrix);
    state.SetFillAlpha(1);
    state.SetStrokeAlpha(1);
    state.SetSoftMask(nullptr);
  }
}

// Puts the resources' default colour spaces in place of the device spaces for one element. It must
// run after the level's resources are pushed and its state is reset, because it looks names up in
// the former and changes the latter.
void ApplyDefaultColorSpacesTo(ElementBuilderImpl& element, const ContentResources& resources) {
  struct Def {
    const char* name;
    ColorSpace::Type family;
    Int32 comps;
    ColorSpace::Type refused;
  } defs[] = {{"DefaultRGB", ColorSpace::e_device_rgb, 3, ColorSpace::e_lab},
              {"DefaultCMYK", ColorSpace::e_device_cmyk, 4, ColorSpace::e_null},
              {"DefaultGray", ColorSpace::e_device_gray, 1, ColorSpace::e_indexed}};
  // Most content has no colour space resources at all.
  if (!resources.HasCategory("ColorSpace")) return;
  for (const Def& d : defs) {
    SDF::Obj* o = resources.LookupResource("ColorSpace", d.name);
    if (!o) continue;
    // A default space that cannot be made is no valid colour space either:
    // the device space stays.
    ColorSpace cs;
    try {
      cs = ColorSpace(o);
    } catch (const Common::Exception&) {
      continue;
    }
    // The replacement must take the same number of components as the device space, since the
    // content's colour operands are written for that space. A four-component space under
    // "DefaultRGB" is skipped, and device RGB stays.
    if (!cs.IsValid() || cs.GetType() == ColorSpace::e_null || cs.GetComponentNum() != d.comps ||
        cs.GetType() == d.refused)
      continue;
    element.SetDefaultColorSpace(d.family, cs, o);
    // The state's current spaces, stroke first, take the default too.
    GStateImpl& gs = *element.CurrentGState();
    ColorSpace stroke = gs.GetStrokeColorSpace();
    if (ReplaceColorSpaceOfKind(stroke, cs, d.family)) gs.ReplaceStrokeColorSpace(stroke);
    ColorSpace fill = gs.GetFillColorSpace();
    if (ReplaceColorSpaceOfKind(fill, cs, d.family)) gs.ReplaceFillColorSpace(fill);
  }
}

NestedContentReader::NestedContentReader(const char* source_name) : mp_source_name(source_name) {
  m_levels.reserve(3);
}

NestedContentReader::~NestedContentReader() = default;

// The font cache is keyed by dictionary address, which means nothing in another document, so a
// change of document empties it. Setting the same document again keeps the fonts.
void NestedContentReader::SetReaderDoc(SDF::SDFDoc* doc) {
  if (doc != mp_sdfdoc) m_font_cache.clear();
  mp_sdfdoc = doc;
  m_resources.SetDoc(doc);
}

// Brings the reader back to its state before any content was entered. Levels are popped one by one
// so that LevelPopped runs for each, and the nested entry count starts again from zero. The level
// elements stay allocated for reuse by PushLevel.
void NestedContentReader::ResetLevels() {
  while (m_depth > 0) PopLevel();
  for (Level& level : m_levels) level.content = nullptr;
  m_resources.Clear();
  m_resources.ContentStack().clear();
  mp_element = nullptr;
  m_content_end = true;
  m_nested_entries = 0;
}

// Makes the font at the first request for a dictionary and returns the cached one afterwards. The
// reference ends when SetReaderDoc switches to another document; a null dictionary gives a shared
// empty font.
const Font& NestedContentReader::MakeFont(SDF::Obj* font_dict) {
  static const Font kNoFont;
  if (!font_dict) return kNoFont;
  auto it = m_font_cache.find(font_dict);
  if (it == m_font_cache.end()) it = m_font_cache.emplace(font_dict, Font(font_dict)).first;
  return it->second;
}

// Opens level `m_depth` and makes its element current. The caller pushes the level's resources
// first, because the default colour spaces are looked up in them at the end. It sets the nesting
// kind, parent link and base matrix afterwards, since this call resets all three.
void NestedContentReader::PushLevel(const GStateImpl* gs, SDF::Obj* parent_tree, SDF::Obj* content) {
  const size_t at = static_cast<size_t>(m_depth);
  // Growing the vector moves the levels but not the elements they point to, so element pointers
  // and state references held by callers remain valid.
  if (m_levels.size() <= at) m_levels.resize(at + 1);
  Level& level = m_levels[at];
  if (!level.element) level.element = std::make_unique<ElementBuilderImpl>();
  ElementBuilderImpl* elem = level.element.get();
  // Copy the state first: it may live in the element being reused.
  GStateImpl copy = gs ? *gs : GStateImpl();
  level.content = content;
  // The hook runs before the depth is raised, so it sees `at` equal to `m_depth`; in PopLevel it
  // runs before the depth is lowered.
  LevelPushed(at);
  ++m_depth;
  elem->Reset(&copy);
  elem->m_base_matrix = Matrix2D();
  elem->m_nesting_kind = NestingKind::e_plain;
  elem->m_parent_level = -1;
  elem->mp_parent_tree = parent_tree;
  elem->m_measure_text = m_measure_text;
  mp_element = elem;
  ApplyDefaultColorSpacesTo(*elem, m_resources);
}

// A level over no data: to its caller it is an entered content like any
// other (its element and state may be asked for) that ends at once.
void NestedContentReader::PushEmptyLevel(const GStateImpl* gs) {
  // The null entry keeps the resource stack in step with the levels, as End pops one entry when it
  // closes a source.
  m_resources.Push(nullptr);
  PushLevel(gs, nullptr, nullptr);
  AttachEmpty();
  m_content_end = false;
}

// Requires an open level. It leaves the resource stack and `mp_element` alone; End and ResetLevels
// take care of those.
void NestedContentReader::PopLevel() {
  const size_t at = static_cast<size_t>(m_depth - 1);
  m_levels[at].content = nullptr;
  LevelPopped(at);
  --m_depth;
}

// Tells whether `obj` is being read at some open level, which is how content that enters itself is
// caught. Empty levels store null, so a null object must not match.
bool NestedContentReader::IsOpenLevel(SDF::Obj* obj) const {
  if (!obj) return false;
  for (Int32 i = 0; i < m_depth; ++i)
    if (m_levels[static_cast<size_t>(i)].content == obj) return true;
  return false;
}

// Limits both the depth and the total number of entries since ResetLevels. The total does not go
// down when a level closes, so content that opens very many shallow levels is stopped as well.
// Callers still push a level after a refusal, so that the matching End has something to close.
bool NestedContentReader::NestingAllowed() {
  if (m_depth >= kMaxDepth || m_nested_entries >= kMaxNestedEntries) {
    Common::OnSoftAssertion("false", __LINE__, mp_source_name, "NestingAllowed", "Too many nested content levels");
    return false;
  }
  ++m_nested_entries;
  return true;
}

// Turns an index into the resource stack into a level index. The stack may hold one entry more
// than there are levels, and that entry lies at the bottom: with 3 levels and 4 entries, index 1
// gives level 0 and index 0 gives -1.
Int32 NestedContentReader::ConvertResourceId2DisplistId(Int32 index) {
  if (index < 0) return -1;
  const Int32 rs = static_cast<Int32>(m_resources.Size());
  if (m_depth > 0 && (rs == m_depth || rs == m_depth + 1)) {
    const Int32 id = index + m_depth - rs;
    return id < 0 || id >= m_depth ? -1 : id;
  }
  Common::OnSoftAssertion("false", __LINE__, mp_source_name, "ConvertResourceId2DisplistId", "Bad disp list nesting");
  return -1;
}

Element* NestedContentReader::Next() {
  if (!mp_element) return nullptr;
  if (mp_oc) {
    const Int32 t = mp_element->m_element_type;
    // Moving past a returned image or form drops the top optional-content entry. This has to come
    // before the visibility is worked out for the next element.
    if (mp_element->m_ready && (t == Element::e_image || t == Element::e_form)) OCPop();
    mp_element->m_visible = OCVisible();
  }
  mp_element->ResetState();
  for (;;) {
    // Advance may change the current element, so the pointer is tested again in each round.
    if (!mp_element) return nullptr;
    if (mp_element->m_ready) {
      mp_element->m_operator_index = m_operator_count;
      return mp_element;
    }
    if (!Advance()) break;
  }
  // Advance can report the end of the content and still have completed an element in that last
  // step, so it is returned before null is.
  if (mp_element && mp_element->m_ready) {
    mp_element->m_operator_index = m_operator_count;
    return mp_element;
  }
  return nullptr;
}

Element* NestedContentReader::Current() { return mp_element && mp_element->m_ready ? mp_element : nullptr; }

// Closes the innermost level and makes its parent's element current again, so reading goes on
// after the nested content. True means that no level is left, also when none was open.
bool NestedContentReader::End() {
  // After a Type 3 glyph without data the element is already null and its resources are popped.
  // This block is then skipped, and a second pop, which would take the parent's resources, is
  // avoided.
  if (mp_element && CloseInnermostSource()) {
    m_resources.Pop();
    mp_element = nullptr;
  }
  if (m_depth == 0) return true;
  PopLevel();
  if (m_depth == 0) {
    OutermostClosed();
    return true;
  }
  mp_element = &LevelElement(m_depth - 1);
  m_content_end = false;
  return false;
}

// Decodes the form's stream and tries to read a single byte. A missing stream counts as empty, but
// one that holds just white space does not. Elements that are not forms give false.
bool NestedContentReader::IsFormEmpty() {
  if (!mp_element) throw Common::Exception("mp_element", __LINE__, mp_source_name, "IsFormEmpty", "Bad stream");
  if (!mp_element->m_ready || mp_element->m_element_type != Element::e_form) return false;
  SDF::Obj* form = mp_element->GetXObject();
  if (!form) return true;
  Filters::Filter::Ptr f = form->GetDecodedStream();
  if (!f) return true;
  Filters::FilterReader r(*f);
  return r.Get() < 0;
}

Int32 NestedContentReader::ChangesBegin() {
  if (!mp_element) throw Common::Exception("mp_element", __LINE__, mp_source_name, "ChangesBegin", "Bad stream");
  return mp_element->CurrentGState()->ChangesHead();
}

Int32 NestedContentReader::ChangesNext(Int32 attr) {
  if (!mp_element) throw Common::Exception("mp_element", __LINE__, mp_source_name, "ChangesEnd", "Bad stream");
  // An attribute outside 0 to kGStateAttrEnd - 1 gives the end value, so a loop that steps past
  // the end stays there.
  return attr >= 0 && attr < kGStateAttrEnd ? mp_element->CurrentGState()->ChangesNext(attr) : kGStateAttrEnd;
}

bool NestedContentReader::IsChanged(Int32 attr) {
  if (!mp_element) throw Common::Exception("mp_element", __LINE__, mp_source_name, "IsChanged", "Bad stream");
  return mp_element->CurrentGState()->IsChanged(attr);
}

void NestedContentReader::ClearChangeList() {
  if (!mp_element) throw Common::Exception("mp_element", __LINE__, mp_source_name, "ClearChangeList", "Bad stream");
  mp_element->CurrentGState()->ClearChangeList();
}

// Uses the pattern's resource id as a level index and returns the base matrix of the level that
// defined the pattern. A null state or an id outside the open levels gives a default matrix.
Matrix2D NestedContentReader::GetElementBaseMatrix(GState* gs, bool fill) {
  if (!gs) return Matrix2D();
  const Int32 level = fill ? gs->GetFillPattern().GetResourceId() : gs->GetStrokePattern().GetResourceId();
  if (level >= 0 && level < m_depth) return LevelElement(level).m_base_matrix;
  return Matrix2D();
}

// ---- nested content ----

void NestedContentReader::FormBegin() {
  if (!(mp_element && mp_element->ElementReady() && mp_element->GetType() == Element::e_form &&
        mp_element->GetXObject()))
    throw Common::Exception(
        "mp_element && mp_element->ElementReady() && mp_element->GetType()==Element::e_form && "
        "mp_element->GetXObject()",
        __LINE__, mp_source_name, "FormBegin", "Failed to open a Form XObject");
  ElementBuilderImpl* parent = mp_element;
  SDF::Obj* form = parent->GetXObject();
  OnEnterNested();
  if (!NestingAllowed()) {
    // The empty level takes the parent's state, so a caller that asks for it sees the same values
    // as in an entered form.
    PushEmptyLevel(parent->CurrentGState());
    return;
  }
  // Opening comes before any push, so a failure throws with the levels and the resource stack
  // unchanged.
  if (!OpenNested(form, NestedKind::e_form))
    throw Common::Exception("data", __LINE__, mp_source_name, "FormBegin", "Failed to open a Form XObject");
  m_resources.Push(ResourcesOf(form));
  const Matrix2D parent_ctm = parent->GetCTM();
  PushLevel(parent->CurrentGState(), FindStructParentTreeOf(mp_sdfdoc, form), form);
  AttachNested();
  mp_element->m_nesting_kind = NestingKind::e_plain;
  // PushLevel has already raised the depth: for a form entered from level 0 the depth is now 2,
  // and the parent is 0.
  mp_element->m_parent_level = m_depth - 2;
  Matrix2D base = parent_ctm;
  Matrix2D fm;
  if (SDF::ReadMatrix(form->FindObj("Matrix"), fm)) {
    mp_element->m_last_pos_adjust = mp_element->m_pending_adjust = 0;
    mp_element->CurrentGState()->Concat(fm);
    // The base matrix stays fixed while the form's content changes its CTM, and patterns defined
    // in the form are placed by it. With a parent CTM that scales by 2 and a form matrix that
    // moves by (10, 0), the form's origin lands at (20, 0).
    base = Then(fm, parent_ctm);
  }
  mp_element->m_base_matrix = base;
  m_content_end = false;
}

// The outer alpha, blend mode and soft mask apply to the finished group, so its content must start
// without them or they would take effect twice. The group kind tells InheritPatternState to clear
// the alpha and mask for patterns defined inside.
void NestedContentReader::FormBeginAsGroup() {
  FormBegin();
  if (!mp_element) return;
  mp_element->m_nesting_kind = NestingKind::e_group_form;
  GStateImpl& gs = *mp_element->CurrentGState();
  gs.SetFillAlpha(1);
  gs.SetStrokeAlpha(1);
  gs.SetBlendMode(e_bl_normal);
  gs.SetSoftMask(nullptr);
}

void NestedContentReader::SoftMaskBegin(bool ignore_transform) {
  if (!(mp_element && mp_element->ElementReady()))
    throw Common::Exception("mp_element && mp_element->ElementReady()", __LINE__, mp_source_name, "SoftMaskBegin",
                            "Bad stream");
  GStateImpl& outer = *mp_element->CurrentGState();
  ISoftMask* smask = outer.GetSoftMask();
  if (!smask) throw Common::Exception("smask", __LINE__, mp_source_name, "SoftMaskBegin", "Failed to open a Soft Mask.");
  SDF::Obj* mask_dict = smask->GetSDFObj();
  SDF::Obj* group = mask_dict->FindObj("G");
  OnEnterNested();
  // The level is recorded under the mask dictionary, not its group, so this test catches a mask
  // that is used again inside its own content.
  if (!NestingAllowed() || IsOpenLevel(mask_dict)) {
    PushEmptyLevel(nullptr);
    return;
  }
  if (!OpenNested(group, NestedKind::e_soft_mask))
    throw Common::Exception("data", __LINE__, mp_source_name, "SoftMaskBegin", "Failed to open a Soft Mask.");
  Matrix2D transform;
  if (!ignore_transform) {
    Matrix2D gm;
    // The mask is placed by the matrix stored with it, not by the CTM in force now. The group's
    // own matrix applies before it, and `ignore_transform` drops both.
    transform = outer.GetSoftMaskTransform();
    if (SDF::ReadMatrix(group ? group->FindObj("Matrix") : nullptr, gm)) transform = Then(gm, transform);
  }
  const ColorSpace fill_cs = outer.GetFillColorSpace(), stroke_cs = outer.GetStrokeColorSpace();
  const ColorPt fill = outer.GetFillColor(), stroke = outer.GetStrokeColor();
  m_resources.Push(ResourcesOf(group));
  // A null state starts the mask from initial values, so of the outer state just the colours and
  // colour spaces taken above are carried over.
  PushLevel(nullptr, FindStructParentTreeOf(mp_sdfdoc, group), mask_dict);
  AttachNested();
  mp_element->m_nesting_kind = NestingKind::e_soft_mask;
  mp_element->m_parent_level = m_depth - 2;
  GStateImpl& gs = *mp_element->CurrentGState();
  gs.SetCTM(transform);
  mp_element->m_base_matrix = transform;
  if (fill_cs.IsValid()) gs.SetFillColorSpace(fill_cs);
  gs.SetFillColor(fill);
  if (stroke_cs.IsValid()) gs.SetStrokeColorSpace(stroke_cs);
  gs.SetStrokeColor(stroke);
  m_content_end = false;
}

void NestedContentReader::PatternBegin(GState* gs_in, bool fill, bool ignore_matrix) {
  if (!gs_in) throw Common::Exception("gs", __LINE__, mp_source_name, "PatternBegin", "Failed to open a Pattern.");
  PatternColor pattern = fill ? gs_in->GetFillPattern() : gs_in->GetStrokePattern();
  if (!pattern.GetSDFObj())
    throw Common::Exception("pattern.GetSDFObj()", __LINE__, mp_source_name, "PatternBegin",
                            "Failed to open a Pattern.");
  SDF::Obj* pat = pattern.GetSDFObj();
  OnEnterNested();
  if (!NestingAllowed() || IsOpenLevel(pat)) {
    PushEmptyLevel(nullptr);
    return;
  }
  // A shading pattern has no content to enter: that is the caller's error.
  const NestedKind kind =
      pattern.GetType() == PatternColor::e_shading ? NestedKind::e_shading_pattern : NestedKind::e_pattern;
  if (!OpenNested(pat, kind))
    throw Common::Exception("data", __LINE__, mp_source_name, "PatternBegin", "Failed to open a Pattern.");
  // Side colour for uncoloured patterns, taken before the state may move.
  ColorSpace side_cs = fill ? gs_in->GetFillColorSpace() : gs_in->GetStrokeColorSpace();
  const ColorPt side_color = fill ? gs_in->GetFillColor() : gs_in->GetStrokeColor();

  Int32 defining = pattern.GetResourceId();
  GStateImpl state;
  // An id that names no open level falls back to level 0 with an initial state. Level 0 itself has
  // no parent to inherit from, so it also keeps the initial state.
  if (defining < 0 || defining >= m_depth) {
    Common::OnSoftAssertion("false", __LINE__, mp_source_name, "PatternBegin", "Bad disp list nesting");
    defining = 0;
  } else if (defining != 0 && m_depth >= 2) {
    InheritPatternState(defining, m_depth, [this](Int32 i) -> ElementBuilderImpl& { return LevelElement(i); }, state);
  }
  // A pattern matrix is relative to the content that defines the pattern, not to the CTM at the
  // time of painting. If a page scales by 2 and then paints with a pattern moved by (5, 0), the
  // pattern's origin is at (5, 0), not (10, 0).
  const Matrix2D defining_base = LevelElement(defining).m_base_matrix;
  m_resources.Push(ResourcesOf(pat));
  PushLevel(&state, nullptr, pat);
  AttachNested();
  // The link goes to the defining level, which need not be the one below: a pattern defined on the
  // page and painted from a form at level 1 opens level 2 with parent 0. InheritPatternState
  // climbs by these links.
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
  // The matrix replaces the inherited CTM, whereas a form's matrix is concatenated to it.
  gs.SetCTM(base);
  mp_element->m_base_matrix = base;
  m_content_end = false;
  if (pattern.GetType() == PatternColor::e_uncolored_tiling_pattern && side_cs.IsValid()) {
    // An uncoloured pattern gets its colour from the painting state, whose pattern space names the
    // underlying space for the components. Without a valid underlying space the colours stay as
    // inherited.
    ColorSpace under = side_cs.GetType() == ColorSpace::e_pattern ? side_cs.GetBaseColorSpace() : ColorSpace();
    if (under.IsValid()) {
      gs.SetFillColorSpace(under);
      gs.SetStrokeColorSpace(under);
      gs.SetFillColor(side_color);
      gs.SetStrokeColor(side_color);
    }
  }
}

// Enters the glyph procedure of one character. A missing or recursive glyph, or one past the
// nesting limits, does not throw: a level is pushed but no element is current, and the caller
// still closes it with End.
void NestedContentReader::Type3FontBegin(UInt32 char_code, double x, double y, SDF::Obj* fallback) {
  if (!(mp_element && mp_element->GetType() == Element::e_text))
    throw Common::Exception("mp_element && mp_element->GetType()==Element::e_text", __LINE__, mp_source_name,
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
  // With a font matrix scale of 0.001, size 10 and horizontal scale 100, a glyph width of 500
  // becomes 0.5 and then 5 text units; a horizontal scale of 50 would make it 2.5.
  m = Then(m, Matrix2D(ts.GetFontSize() * ts.GetHorizontalScale() / 100, 0, 0, ts.GetFontSize(), 0, 0));
  m = Then(m, Matrix2D(1, 0, 0, 1, x, y));
  m = Then(m, text->GetTextMatrix());
  OnEnterNested();
  const bool has_data = glyph && !has_loop && allowed && OpenNested(glyph, NestedKind::e_type3);
  m_resources.Push(res);
  // Without data the level stores null, so a refused glyph is not recorded as open a second time.
  PushLevel(&ts, nullptr, has_data ? glyph : nullptr);
  if (has_data) AttachNested();
  mp_element->m_nesting_kind = NestingKind::e_plain;
  mp_element->m_parent_level = m_depth - 2;
  mp_element->m_last_pos_adjust = mp_element->m_pending_adjust = 0;
  GStateImpl& gs = *mp_element->CurrentGState();
  gs.Concat(m);
  mp_element->m_base_matrix = mp_element->m_base_matrix * m;
  if (has_data) {
    m_content_end = false;
    // Text is painted with the fill colour, so strokes inside the glyph must use it as well. A
    // pattern fill passes on both the pattern and its underlying colour.
    const ColorSpace fill_cs = gs.GetFillColorSpace();
    if (fill_cs.IsValid()) {
      gs.SetStrokeColorSpace(fill_cs);
      if (fill_cs.GetType() == ColorSpace::e_pattern) gs.SetStrokeColor(gs.GetFillPattern(), gs.GetFillColor());
      else gs.SetStrokeColor(gs.GetFillColor());
    }
    return;
  }
  if (has_loop)
    Common::OnSoftAssertion("!has_loop", __LINE__, mp_source_name, "Type3FontBegin",
                            "Recursive Type3 Fonts are Invalid.");
  // Undoes the resource push at once; the cleared element tells End to pop just the level.
  m_resources.Pop();
  mp_element = nullptr;
  m_content_end = true;
}

// ---- optional content ----

void NestedContentReader::OCReset() {
  m_oc_stack.clear();
  m_oc_in_effect = false;
  m_oc_visible = mp_oc ? mp_oc->GetBaseVisibility() : true;
}

void NestedContentReader::OCRestore(OCState state) {
  mp_oc = state.oc;
  m_oc_stack = std::move(state.stack);
  m_oc_visible = state.visible;
  m_oc_in_effect = state.in_effect;
}

// Adds an entry for a null membership too, so that each push has its pop. Under a hidden entry the
// membership is not evaluated, because nested content cannot become visible again. With an empty
// stack it is evaluated even when the base visibility is off, so a group can show content there.
void NestedContentReader::OCPush(SDF::Obj* membership) {
  if (!mp_oc) return;
  bool has = false;
  if (membership && (m_oc_visible || m_oc_stack.empty())) {
    bool vis = m_oc_visible;
    has = mp_oc->Evaluate(membership, vis);
    if (has) m_oc_visible = vis;
  } else if (membership) {
    has = true;
  }
  if (has) m_oc_in_effect = true;
  m_oc_stack.push_back({has, m_oc_visible});
}

void NestedContentReader::OCPop() {
  if (!mp_oc) return;
  if (!m_oc_stack.empty()) m_oc_stack.pop_back();
  if (m_oc_stack.empty()) {
    m_oc_in_effect = false;
    m_oc_visible = mp_oc->GetBaseVisibility();
    return;
  }
  m_oc_in_effect = false;
  // The popped entry may have been the last with a membership, so the flag is worked out again
  // from those that remain.
  for (const OCEntry& e : m_oc_stack) m_oc_in_effect = m_oc_in_effect || e.has_membership;
  // Visible content has no hidden entry beneath it, so only the hidden state needs restoring.
  // Popping a hidden entry from above a visible one makes the content visible again.
  if (!m_oc_visible) m_oc_visible = m_oc_stack.back().visible;
}

bool NestedContentReader::OCVisible() {
  if (!mp_oc) return true;
  // The drawing mode counts just where a membership is in effect: mode 0 uses the evaluated
  // visibility, mode 1 shows the content and other modes hide it. Elsewhere the base visibility
  // decides.
  if (m_oc_in_effect) {
    const Int32 mode = mp_oc->GetDrawingMode();
    return mode == 0 ? m_oc_visible : mode == 1;
  }
  return mp_oc->GetBaseVisibility();
}

}  // namespace PDF
}  // namespace zel
