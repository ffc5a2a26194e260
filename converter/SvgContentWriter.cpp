/*
 * Turns the callbacks of the element walk into SVG groups and elements, with all position and
 * style state kept in the shared converter state. The walk is expected to call Prepare ahead of an
 * element's own callback, so that the line style and any transform group are in place before
 * something is drawn. Group levels and style records form two stacks that saves and restores move
 * in step. Forms recurse: Form walks the nested content with this writer, or with the page writer
 * when inside a pattern cell.
 */
#include "converter/SvgContentWriter.h"

#include <exception>
#include <string>

#include "Common/Exception.h"
#include "PDF/Element.h"
#include "PDF/FormXObj.h"
#include "PDF/GState.h"
#include "PDF/Rect.h"
#include "PDF/Shading.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "converter/GroupLevel.h"
#include "converter/OutputCheckpoint.h"
#include "converter/StyleRecord.h"
#include "converter/TextWriter.h"

namespace zel {
namespace dravik {

SvgContentWriter::SvgContentWriter(ConverterState& state) : m_state(state) {}

SvgContentWriter::~SvgContentWriter() = default;

void SvgContentWriter::Prepare(PDF::Element& element) {
  ConverterState& state = m_state;
  // Done before the early returns below, since line-style changes must be taken up even when the
  // transformation is unchanged.
  if (element.GetType() != PDF::Element::e_marked_content_end)
    UpdateStrokeStyle(state.CurrentStyle(), state.m_reader, element, state.m_page.stroke_classes);
  if (!state.m_reader.IsChanged(PDF::kTransform)) return;
  // The transformation added since the change list was last cleared: the
  // groups nest, so together they compose to the element's full matrix.
  const Common::Matrix2D m = element.GetGState()->GetTransform();
  if (ConverterState::IsIdentity(m)) return;
  state.m_page.groups.OpenTransform(state, m);
}

void SvgContentWriter::Path(PDF::Element& path) { WritePath(m_state, path, false, nullptr); }

void SvgContentWriter::Image(PDF::Element& image) { WriteImageElement(m_state, image); }

void SvgContentWriter::Shading(PDF::Element& element) {
  m_state.m_page.groups.BeginContent(m_state);
  OutputCheckpoint checkpoint(m_state);
  // The checkpoint is taken after BeginContent, so a rollback removes only the shading's own
  // output. If the rollback fails, the exception goes on to the caller rather than leaving a
  // partial shading in the page.
  try {
    PDF::Shading shading = element.GetShading();
    const Common::Matrix2D ctm = element.GetCTM();
    WriteShading(m_state, shading, 0, nullptr, &ctm);
  } catch (const std::exception& e) {
    // A shading that cannot be read or evaluated is left out.
    if (!checkpoint.RollBack()) throw;
    ReportSkipped(m_state, "a shading", &e);
  }
}

void SvgContentWriter::TextBegin(PDF::Element&) {
  // One writer serves every text object of the content in turn.
  if (mp_text)
    mp_text->Begin();
  else
    mp_text = std::make_unique<TextObjectWriter>(m_state);
  m_in_text = true;
}

// Outside a text object this returns false without touching the text writer, which may not exist
// yet.
bool SvgContentWriter::TextRun(PDF::Element& run) { return m_in_text && mp_text->Run(run); }

void SvgContentWriter::TextEnd(PDF::Element* text_end) {
  if (!m_in_text) return;
  mp_text->End(text_end);
  m_in_text = false;
}

void SvgContentWriter::SaveState(PDF::Element& element) {
  ConverterState& state = m_state;
  UpdateStrokeStyle(state.CurrentStyle(), state.m_reader, element, state.m_page.stroke_classes);
  const StyleRecord& record = state.CurrentStyle();
  // The classes come from the record in force before the save; the push must follow, or the group
  // would take those of the new record.
  AppendClassAttribute(record, state.m_page.groups.PushSaveLevel(), state.m_fill_class_flag, true, true);
  state.PushStyle();
}

void SvgContentWriter::RestoreState(PDF::Element&) {
  m_state.m_page.groups.CloseLevel(m_state);
  m_state.PopStyle();
}

void SvgContentWriter::Form(PDF::Element& element, const PDF::FormLevel& level, PDF::NestedContent& content) {
  ConverterState& state = m_state;
  // Nothing below closes this level explicitly; it ends with the scope, on the early returns too.
  GroupLevel group(state);
  if (!level.visible) return;
  SDF::Obj* form = level.form;
  const double opacity = element.GetGState()->GetFillAlpha();
  bool isolated = false, knockout = false;
  const bool transparency = PDF::FormXObj(form).GetGroupAttributes(isolated, knockout);
  PDF::Rect box;
  const bool clip = PDF::FormXObj(form).ReadBBox(box);
  // Corners may come in either order: x from 100 to 0 becomes 0 to 100, so the width is not
  // negative.
  box.Normalize();
  const Common::Matrix2D& matrix = level.matrix;
  const bool transparency_style = transparency && !Common::AlmostEqual(opacity, 1);
  // A transparency group keeps its wrapper even at opacity 1, where no style is written.
  if (!clip && ConverterState::IsIdentity(matrix) && !transparency) {
    content.Walk(FormContentWriter());
    return;
  }
  state.m_page.groups.BeginContent(state);
  if (clip) {
    state.WriteFormatted(
        "<clipPath id=\"clp%d\" clip-rule=\"nonzero\">\n<rect x=\"%.4g\" y=\"%.4g\" width=\"%.4g\" "
        "height=\"%.4g\"/>\n</clipPath>\n",
        ++state.m_page.clip_counter, box.x1, box.y1, box.Width(), box.Height());
  }
  if (group.OpenGroup(matrix)) {
    state.WriteFormatted("<g id=\"frm%d\"", ++state.m_page.group_counter);
    state.WriteTransform(matrix);
    // Written before the content is walked, because nested forms advance the counter. The box is
    // in form space, which matches the transform on this same element.
    if (clip) state.WriteFormatted(" clip-path=\"url(#clp%d)\"", state.m_page.clip_counter);
    if (transparency_style) {
      state.Writer().WriteString(" style=\"fill-opacity:");
      state.Writer().WriteDouble(opacity);
      state.Writer().WriteString(";\"");
    }
    state.Writer().WriteString(">\n");
  }
  content.Walk(FormContentWriter());
}

SvgCellWriter::SvgCellWriter(ConverterState& state, const ColorPt* uncolored_color)
    : SvgContentWriter(state), mp_color(uncolored_color), m_page_writer(state) {}

void SvgCellWriter::Path(PDF::Element& path) { WritePath(m_state, path, true, mp_color); }

void SvgCellWriter::SaveState(PDF::Element& element) {
  ConverterState& state = m_state;
  StyleRecord& record = state.PushStyle();
  // Unlike the base class, the line style goes into the record just pushed, leaving the outer one
  // untouched.
  UpdateStrokeStyle(record, state.m_reader, element, state.m_page.stroke_classes);
  AppendClassAttribute(record, state.m_page.groups.PushSaveLevel(), state.m_fill_class_flag, true, true);
}

}  // namespace dravik
}  // namespace zel
