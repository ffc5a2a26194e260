// The element walk: reads page, form, pattern-cell and appearance content
// through the state's element reader and hands each element to its writer,
// mirroring the PDF graphics-state nesting with nested SVG groups. Each
// nesting level keeps the count of groups it opened on the group-count
// stack so that they are all closed again when the level ends.
#include <cmath>

#include "Common/Exception.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "PDF/Rect.h"
#include "PDF/Shading.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "converter/StyleRecord.h"

namespace zel {
namespace dravik {

namespace {

// Forms nested deeper than this are not entered (their content is lost
// rather than the stack).
constexpr std::size_t kMaxFormDepth = 64;

void AddToTopCount(ConverterState& state) {
  if (state.m_group_count_stack.empty()) state.m_group_count_stack.push_back(0);
  ++state.m_group_count_stack.back();
}

StyleRecord& CurrentStyle(ConverterState& state) {
  if (!state.mp_current_style) state.PushStyle();
  return *state.mp_current_style;
}

bool IsTransparencyGroup(SDF::Obj* form) {
  SDF::Obj* group = form ? form->FindObj("Group") : nullptr;
  if (!group || !group->IsDict()) return false;
  SDF::Obj* s = group->FindObj("S");
  return s && s->IsName() && std::string(s->GetName()) == "Transparency";
}

void WriteForm(ConverterState& state, PDF::Element& element, std::set<SDF::Obj*>& forms_in_progress);

}  // namespace

bool IsVisible(PDF::Element& element) {
  const PDF::Element::Type type = element.GetType();
  if (type == PDF::Element::e_group_begin || type == PDF::Element::e_group_end) return true;
  return element.IsOCVisible();
}

void CloseLevel(ConverterState& state) {
  if (state.m_group_count_stack.empty()) return;
  const Int32 count = state.m_group_count_stack.back();
  state.m_group_count_stack.pop_back();
  for (Int32 i = 0; i < count; ++i) state.Writer().WriteString("</g>\n");
}

void WriteTransformGroup(ConverterState& state, PDF::Element& element, bool skip_style_update) {
  if (!skip_style_update) UpdateStrokeStyle(CurrentStyle(state), state.m_reader, element, state.m_stroke_classes);
  if (!state.m_reader.IsChanged(PDF::kTransform)) return;
  // The transformation added since the change list was last cleared: the
  // groups nest, so together they compose to the element's full matrix.
  const Common::Matrix2D m = element.GetGState()->GetTransform();
  if (ConverterState::IsIdentity(m)) return;
  state.WriteFormatted("<g id=\"xfrm%d\"", ++state.m_group_counter);
  state.WriteTransform(m);
  state.Writer().WriteString(">\n");
  AddToTopCount(state);
}

void WalkElements(ConverterState& state, std::set<SDF::Obj*>& forms_in_progress) {
  PDF::ElementReader& reader = state.m_reader;
  // Saved states opened by this content stream; a restore without a save
  // of its own must not close the levels of the enclosing content.
  Int32 open_saves = 0;
  while (PDF::Element* e = reader.Next()) {
    PDF::Element& element = *e;
    switch (element.GetType()) {
      case PDF::Element::e_path:
        WriteTransformGroup(state, element, false);
        if (IsVisible(element)) WritePath(state, element, false, nullptr);
        break;
      case PDF::Element::e_text_begin:
        WriteTransformGroup(state, element, false);
        if (IsVisible(element)) ConvertTextObject(state, element);
        break;
      case PDF::Element::e_image:
      case PDF::Element::e_inline_image:
        WriteTransformGroup(state, element, false);
        if (IsVisible(element)) WriteImageElement(state, element);
        break;
      case PDF::Element::e_shading: {
        WriteTransformGroup(state, element, false);
        PDF::Shading shading = element.GetShading();
        const Common::Matrix2D ctm = element.GetCTM();
        if (IsVisible(element)) WriteShading(state, shading, 0, nullptr, &ctm);
        break;
      }
      case PDF::Element::e_form: {
        SDF::Obj* form = element.GetXObject();
        if (form && forms_in_progress.count(form)) return;  // the form draws itself
        WriteForm(state, element, forms_in_progress);
        break;
      }
      case PDF::Element::e_group_begin:
        WriteTransformGroup(state, element, false);
        state.WriteFormatted("<g id=\"q%d\"", ++state.m_group_counter);
        UpdateStrokeStyle(CurrentStyle(state), reader, element, state.m_stroke_classes);
        WriteClassAttribute(CurrentStyle(state), state.Writer(), state.m_fill_class_flag, true, true);
        state.Writer().WriteString(">\n");
        state.m_group_count_stack.push_back(1);
        state.PushStyle();
        ++open_saves;
        break;
      case PDF::Element::e_group_end:
        if (open_saves > 0) {
          --open_saves;
          CloseLevel(state);
          state.PopStyle();
        }
        break;
      case PDF::Element::e_marked_content_begin:
        WriteTransformGroup(state, element, false);
        continue;
      case PDF::Element::e_marked_content_end:
        WriteTransformGroup(state, element, true);
        continue;
      default:
        continue;
    }
    reader.ClearChangeList();
  }
}

namespace {

void WriteForm(ConverterState& state, PDF::Element& element, std::set<SDF::Obj*>& forms_in_progress) {
  PDF::ElementReader& reader = state.m_reader;
  SDF::Obj* form = element.GetXObject();
  const double opacity = element.GetGState()->GetFillAlpha();
  const bool visible = IsVisible(element);
  WriteTransformGroup(state, element, false);
  reader.ClearChangeList();
  if (!form || forms_in_progress.size() >= kMaxFormDepth) return;
  forms_in_progress.insert(form);
  reader.FormBegin();
  // The reader reports the form matrix as a change of the transformation;
  // the form group below writes it, so it must not be written twice.
  reader.ClearChangeList();

  state.m_group_count_stack.push_back(0);
  const std::size_t depth = state.m_group_count_stack.size();
  const std::size_t styles = state.m_style_stack.size();
  if (visible) {
    const bool transparency = IsTransparencyGroup(form);
    double b[4];
    const bool clip = ReadNumberArray(form->FindObj("BBox"), b, 4);
    if (clip) {
      Common::Rect box(b[0], b[1], b[2], b[3]);
      box.Normalize();
      state.WriteFormatted(
          "<clipPath id=\"clp%d\" clip-rule=\"nonzero\">\n<rect x=\"%.4g\" y=\"%.4g\" width=\"%.4g\" "
          "height=\"%.4g\"/>\n</clipPath>\n",
          ++state.m_clip_counter, box.x1, box.y1, box.Width(), box.Height());
    }
    const Common::Matrix2D matrix = MatrixFromArray(form->FindObj("Matrix"));
    if (clip || !ConverterState::IsIdentity(matrix) || transparency) {
      state.WriteFormatted("<g id=\"frm%d\"", ++state.m_group_counter);
      state.WriteTransform(matrix);
      if (clip) state.WriteFormatted(" clip-path=\"url(#clp%d)\"", state.m_clip_counter);
      if (transparency && !Common::AlmostEqual(opacity, 1)) {
        state.Writer().WriteString(" style=\"fill-opacity:");
        state.Writer().WriteDouble(opacity);
        state.Writer().WriteString(";\"");
      }
      state.Writer().WriteString(">\n");
      AddToTopCount(state);
    }
    WalkElements(state, forms_in_progress);
  }
  while (state.m_group_count_stack.size() >= depth) CloseLevel(state);
  // Saved states the form left open end with it.
  while (state.m_style_stack.size() > styles && state.m_style_stack.size() > 1) state.PopStyle();
  reader.End();
  reader.ClearChangeList();
  forms_in_progress.erase(form);
}

}  // namespace

}  // namespace dravik
}  // namespace zel
