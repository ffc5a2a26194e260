// The built element's state machine: the advance step, the graphics-state
// stack and the text operators.
#include "Common/Exception.h"
#include "PDF/ElementBuilderImpl.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

// Clears what the element just delivered left behind, then either starts the next run of the same
// text operator or falls back to e_null. It must run before the next operator, because q and Q
// assert that nothing is ready.
void ElementBuilderImpl::ResetState() {
  if (mp_gs) mp_gs->AccumulatedTransform() = Matrix2D();
  const Int32 leaving = m_element_type;
  // A trailing TJ adjustment outlives marked content elements, so a tag between two show operators
  // does not shift the text. The test relies on the marked content types being consecutive.
  if (leaving < e_marked_content_begin || leaving > e_marked_content_point) m_last_pos_adjust = 0;
  switch (leaving) {
    case e_path:
      // A path that is not ready is still being built, so its points are kept.
      if (m_ready) {
        m_path_types.clear();
        m_points.clear();
        m_clip = false;
        if (m_is_text_obj) {
          // Path operators share the current point with text, so inside a text object it goes back
          // to the line origin.
          m_cur_x = m_line_x;
          m_cur_y = m_line_y;
        }
      }
      break;
    case e_text:
      m_text_matrix_set = false;
      m_path_types.clear();
      m_points.clear();
      m_code_lengths.clear();
      // Zeroed before GetTJRun, which asserts that the adjustment is zero or equal to the carried
      // one.
      m_pos_adjust = 0;
      if (m_tj_count > 0 && m_tj_next < m_tj_count) {
        m_ready = false;
        m_element_type = e_null;
        if (GetTJRun()) return;
      }
      // Numbers after the last string outlive the array: [(A) -50] leaves -50 for the next show
      // operator.
      if (m_pos_adjust != 0) {
        m_last_pos_adjust = m_pos_adjust;
        m_pos_adjust = 0;
      }
      break;
    case e_text_new_line:
      m_text_matrix_set = false;
      // Second half of ShowOnNextLine: the line break has been delivered, and now the string, item
      // 0, follows as an element of its own.
      if (m_text_after_new_line) {
        m_text_after_new_line = false;
        StartRun(0);
        return;
      }
      break;
    case e_inline_image:
      m_inline_data.clear();
      break;
    case e_marked_content_end:
    case e_marked_content_point:
      mp_owned_properties.reset();
      mp_properties = nullptr;
      mp_tag.reset();
      mp_tag_text = nullptr;
      break;
    default:
      break;
  }
  m_ready = false;
  m_element_type = e_null;
}

// Makes one stored item the current text element, starting at the current point. Without
// measuring, the metrics are emptied so that none from an earlier run remain.
void ElementBuilderImpl::StartRun(Int32 item) {
  m_run_item = item;
  m_padded_text.clear();
  m_element_type = e_text;
  m_ready = true;
  m_start_x = m_cur_x;
  m_start_y = m_cur_y;
  if (m_measure_text) {
    UpdateTextMetrics();
  } else {
    m_points.clear();
    m_code_lengths.clear();
    m_text_length = 0;
  }
}

void ElementBuilderImpl::ClearTextOperand(bool is_array) {
  m_text_items.clear();
  m_text_bytes.clear();
  m_text_is_array = is_array;
  // No run is current now, so RunBytes and RunSize cannot reach into the discarded items.
  m_run_item = -1;
}

void ElementBuilderImpl::AddTextString(const Byte* bytes, UInt32 length) {
  // Items keep an offset, not a pointer, because the byte vector may move as later strings are
  // added.
  const UInt32 at = static_cast<UInt32>(m_text_bytes.size());
  if (length) m_text_bytes.insert(m_text_bytes.end(), bytes, bytes + length);
  m_text_items.push_back({TextItem::kString, at, length, 0, 0});
}

void ElementBuilderImpl::AddTextNumber(double adjustment) {
  m_text_items.push_back({TextItem::kNumber, 0, 0, adjustment, 0});
}

void ElementBuilderImpl::AddTextPlacement(double x, double y) {
  m_text_items.push_back({TextItem::kPlacement, 0, 0, x, y});
}

void ElementBuilderImpl::AddTextOtherArray() { m_text_items.push_back({TextItem::kOtherArray, 0, 0, 0, 0}); }

void ElementBuilderImpl::AddTextBadItem() { m_text_items.push_back({TextItem::kBad, 0, 0, 0, 0}); }

// Copies the operand into m_text_items and m_text_bytes, so the object may be released afterwards.
// Anything not taken as an array becomes exactly one string, possibly empty, which guarantees
// ShowString its item 0.
void ElementBuilderImpl::LoadTextOperand(SDF::Obj* obj, bool as_array) {
  const bool is_array = as_array && obj && obj->IsArray();
  ClearTextOperand(is_array);
  if (!is_array) {
    if (obj && obj->IsString()) AddTextString(obj->GetBuffer(), obj->Size());
    else AddTextString(nullptr, 0);
    return;
  }
  for (UInt32 i = 0; i < obj->Size(); ++i) {
    SDF::Obj* item = obj->GetAt(i);
    if (item && item->IsString()) {
      AddTextString(item->GetBuffer(), item->Size());
    } else if (item && item->IsNumber()) {
      AddTextNumber(item->GetNumber());
    } else if (item && item->IsArray() && (item->Size() == 2 || item->Size() == 3) && item->GetAt(0) &&
               item->GetAt(0)->IsNumber() && item->GetAt(1) && item->GetAt(1)->IsNumber()) {
      // An inner array of two or three entries led by two numbers places the run: [10 20] gives x
      // 10 and y 20. A third entry is ignored.
      AddTextPlacement(item->GetAt(0)->GetNumber(), item->GetAt(1)->GetNumber());
    } else if (item && item->IsArray()) {
      AddTextOtherArray();
    } else {
      AddTextBadItem();
    }
  }
}

// Null covers no current run, a non-string item and an empty string alike. The pointer holds only
// until the operand is next loaded or extended.
const Byte* ElementBuilderImpl::RunBytes() const {
  if (m_run_item < 0 || static_cast<size_t>(m_run_item) >= m_text_items.size()) return nullptr;
  const TextItem& t = m_text_items[static_cast<size_t>(m_run_item)];
  return t.kind == TextItem::kString && t.length ? m_text_bytes.data() + t.offset : nullptr;
}

UInt32 ElementBuilderImpl::RunSize() const {
  if (m_run_item < 0 || static_cast<size_t>(m_run_item) >= m_text_items.size()) return 0;
  const TextItem& t = m_text_items[static_cast<size_t>(m_run_item)];
  return t.kind == TextItem::kString ? t.length : 0;
}

bool ElementBuilderImpl::q() {
  ZEL_SOFT_ASSERT(!m_ready && m_element_type == e_null, "Bad content stream");
  // Past the deepest nesting real content reaches, a save does nothing and
  // yields no group, nor does the Q that closes it: a few kilobytes of
  // compressed "q q q ..." would otherwise make every reader and every
  // consumer of groups hold a copy of its state per operator, gigabytes.
  if (m_states.size() >= kMaxSavedStates) {
    ++m_unsaved_groups;
    return true;
  }
  PushState();
  m_element_type = e_group_begin;
  m_ready = true;
  return false;
}

bool ElementBuilderImpl::Q() {
  ZEL_SOFT_ASSERT(!m_ready && m_element_type == e_null, "Bad content stream");
  // Skipped saves are always the innermost ones, so their Qs have to be used up before a real
  // state is popped.
  if (m_unsaved_groups > 0) {
    --m_unsaved_groups;
    return true;
  }
  // The bottom state is never popped, so a surplus Q is ignored.
  if (m_states.size() < 2) return true;
  m_pool.push_back(std::move(m_states.back()));
  m_states.pop_back();
  // mp_gs is a plain pointer to the top state and must follow every pop.
  mp_gs = m_states.back().get();
  m_element_type = e_group_end;
  m_ready = true;
  return false;
}

bool ElementBuilderImpl::BT() {
  ZEL_SOFT_ASSERT(m_is_text_obj == false, "Text objects can't nest");
  m_is_text_obj = true;
  m_text_matrix = Matrix2D();
  m_cur_x = m_cur_y = 0;
  m_line_x = m_line_y = 0;
  m_nl_dx = m_nl_dy = 0;
  m_text_length = 0;
  // Drops TJ items left from an earlier operator, so ResetState does not resume them here.
  m_tj_count = m_tj_next = 0;
  m_element_type = e_text_begin;
  m_ready = true;
  return false;
}

bool ElementBuilderImpl::ET() {
  m_is_text_obj = false;
  m_element_type = e_text_end;
  m_ready = true;
  return false;
}

bool ElementBuilderImpl::SetTextFont(const Font& font, double size) {
  // The adjustment counts thousandths of the font size, so it is rescaled to keep its distance:
  // -50 at size 12 becomes -100 at size 6. This must precede SetFont, which replaces the old size;
  // size 0 is left out to avoid dividing by it.
  if (m_last_pos_adjust != 0 && size != 0) m_last_pos_adjust = m_last_pos_adjust * mp_gs->GetFontSize() / size;
  mp_gs->SetFont(font, size);
  return true;
}

bool ElementBuilderImpl::Tj(SDF::Obj* str, bool owned) {
  // Holds an owned operand until return, which is long enough as its bytes are copied.
  SDF::ObjPtr hold(owned ? str : nullptr);
  LoadTextOperand(str, false);
  return ShowString();
}

bool ElementBuilderImpl::ShowString() {
  ZEL_SOFT_ASSERT(m_is_text_obj && !m_ready, "Bad text object");
  m_tj_count = m_tj_next = 0;
  if (!mp_gs->HasFont()) return false;
  m_length_override = 0;
  // Both leftover adjustments go into this run and are cleared below, so they count once.
  m_pos_adjust = m_last_pos_adjust + m_pending_adjust;
  StartRun(0);
  m_pending_adjust = 0;
  m_last_pos_adjust = 0;
  return false;
}

bool ElementBuilderImpl::TJ(SDF::Obj* array, bool owned) {
  SDF::ObjPtr hold(owned ? array : nullptr);
  LoadTextOperand(array, true);
  // An operand that is not an array was loaded as a single string; dropping it makes TJ show
  // nothing.
  if (!m_text_is_array) m_text_items.clear();
  return ShowArray();
}

bool ElementBuilderImpl::ShowArray() {
  ZEL_SOFT_ASSERT(m_is_text_obj, "text showing operators can appear only within text object");
  m_run_details = false;
  m_tj_next = 0;
  m_tj_count = static_cast<Int32>(m_text_items.size());
  m_pos_adjust = m_last_pos_adjust;
  // GetTJRun answers whether a run started, while operators return false when an element is ready,
  // hence the negation.
  return !GetTJRun();
}

// Consumes items up to the next string and starts a run there. For [-20 (A) 30 (B)] the first call
// adds -20 and starts A; once A is done, ResetState clears the sum and calls again, which adds 30
// and starts B. False means the array is used up or no font is set.
bool ElementBuilderImpl::GetTJRun() {
  ZEL_SOFT_ASSERT(m_is_text_obj, "text showing operators can appear only within text object");
  if (!mp_gs->HasFont()) {
    m_tj_count = m_tj_next = 0;
    return false;
  }
  ZEL_SOFT_ASSERT(m_pos_adjust == 0 || m_pos_adjust == m_last_pos_adjust,
                  "m_pos_adjust not zero or ending TJ adjustment");
  m_pos_adjust += m_pending_adjust;
  m_pending_adjust = 0;
  m_run_offset_set = false;
  bool changed = m_pos_adjust != 0;
  while (m_tj_next < m_tj_count && static_cast<size_t>(m_tj_next) < m_text_items.size()) {
    // Advanced before the item is handled, so the next call resumes after it.
    const Int32 index = m_tj_next++;
    const TextItem& item = m_text_items[static_cast<size_t>(index)];
    switch (item.kind) {
      case TextItem::kString:
        StartRun(index);
        return true;
      case TextItem::kNumber:
        mp_gs->Mark(kPosAdjust);
        m_pos_adjust += item.x;
        changed = true;
        break;
      case TextItem::kPlacement:
        // A placement discards the numbers before it; numbers after it add up afresh.
        m_pos_adjust = 0;
        m_run_offset[0] = item.x;
        m_run_offset[1] = item.y;
        m_run_offset_set = true;
        changed = true;
        break;
      case TextItem::kOtherArray:
        break;
      case TextItem::kBad:
        ZEL_SOFT_ASSERT(false, "Bad TJ");
        break;
    }
  }
  m_tj_count = m_tj_next = 0;
  m_run_details = false;
  // Keeps what followed the last string for the next operator; if nothing was adjusted, the
  // carried value stays.
  if (changed) m_last_pos_adjust = m_pos_adjust;
  m_run_item = -1;
  m_padded_text.clear();
  return false;
}

bool ElementBuilderImpl::Quote(SDF::Obj* str, bool owned) {
  SDF::ObjPtr hold(owned ? str : nullptr);
  LoadTextOperand(str, false);
  return ShowOnNextLine();
}

bool ElementBuilderImpl::ShowOnNextLine() {
  m_tj_count = m_tj_next = 0;
  m_length_override = 0;
  // One operator yields two elements: TStar delivers the line break now, and ResetState sees this
  // flag and then starts the string.
  m_text_after_new_line = true;
  m_pos_adjust = 0;
  ZEL_SOFT_ASSERT(m_is_text_obj, "Bad text object");
  return TStar();
}

bool ElementBuilderImpl::DoubleQuote(double word_spacing, double char_spacing, SDF::Obj* str, bool owned) {
  // Both spacings stay in the state after this string.
  mp_gs->SetWordSpacing(word_spacing);
  mp_gs->SetCharSpacing(char_spacing);
  return Quote(str, owned);
}

bool ElementBuilderImpl::TStar() {
  const double leading = mp_gs->GetLeading();
  m_nl_dx = 0;
  m_nl_dy = -leading;
  m_pending_adjust = 0;
  m_element_type = e_text_new_line;
  m_ready = true;
  m_cur_x = m_line_x;
  // Moves from the line origin, not from where the last text ended: line y 700 with leading 14
  // gives 686.
  m_line_y -= leading;
  m_cur_y = m_line_y;
  return false;
}

bool ElementBuilderImpl::Td(double dx, double dy) {
  ZEL_SOFT_ASSERT(m_is_text_obj, "Bad text object");
  m_nl_dx = dx;
  m_nl_dy = dy;
  m_pending_adjust = 0;
  m_element_type = e_text_new_line;
  m_ready = true;
  // Offsets add up from line to line: from origin (10, 0), Td(5, -12) leads to (15, -12).
  m_line_x += dx;
  m_line_y += dy;
  m_cur_x = m_line_x;
  m_cur_y = m_line_y;
  return false;
}

bool ElementBuilderImpl::TD(double dx, double dy) {
  // TD(0, -12) sets leading 12, so a following TStar moves down by the same 12.
  mp_gs->SetLeading(-dy);
  return Td(dx, dy);
}

bool ElementBuilderImpl::Tm(double a, double b, double c, double d, double e, double f) {
  ZEL_SOFT_ASSERT(m_is_text_obj, "Bad text object");
  // Replaces the matrix instead of multiplying it, so the line origin restarts at zero and carried
  // adjustments lapse.
  m_text_matrix = Matrix2D(a, b, c, d, e, f);
  m_text_matrix_set = true;
  m_cur_x = m_cur_y = 0;
  m_line_x = m_line_y = 0;
  m_last_pos_adjust = 0;
  m_pending_adjust = 0;
  return true;
}

bool ElementBuilderImpl::d0(double wx, double wy) {
  mp_gs->SetType3GlyphMetrics({wx, wy});
  return true;
}

bool ElementBuilderImpl::d1(double wx, double wy, double llx, double lly, double urx, double ury) {
  mp_gs->SetType3GlyphMetrics({wx, wy, llx, lly, urx, ury});
  // From here on SetDeviceColor leaves the state's colours unchanged.
  mp_gs->SetColorLock(true);
  return true;
}

}  // namespace PDF
}  // namespace zel
