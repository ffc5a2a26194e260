/*
 * Passes the inner reader's elements on and numbers those at counted levels, counting the content
 * of forms the caller skips so that skipping does not shift later numbers. A stack of levels
 * mirrors the nesting on the inner reader: the begin methods push, End pops, and Next numbers only
 * while the top level is counted. A form handed out but not entered stays pending until the next
 * read or End on its level, so each begin needs its matching End.
 */
#include "PDF/Render/FlattenNumberingReader.h"

#include <string>

#include "Common/Exception.h"
#include "PDF/Element.h"
#include "PDF/Render/GroupRender.h"

namespace zel {
namespace PDF {

void FlattenNumberingReader::Reset() {
  m_levels.clear();
  m_open_forms.clear();
  m_position = 0;
  m_current = -1;
  m_pending = nullptr;
  m_pending_level = 0;
}

void FlattenNumberingReader::Begin(SDF::Obj* page, IOCContext* oc) {
  Reset();
  m_inner.Begin(page, oc);
  // Pushed only after the inner begin succeeded: if that throws, no level is open and Next numbers
  // nothing.
  m_levels.push_back(Level{true, false, false, false, nullptr});
}

void FlattenNumberingReader::Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) {
  Reset();
  m_inner.Begin(stream, resources, oc, ignore_matrix);
  m_levels.push_back(Level{true, false, false, false, nullptr});
}

size_t FlattenNumberingReader::FormDepth() const noexcept {
  size_t n = 0;
  for (const Level& l : m_levels) n += l.is_form;
  return n;
}

bool FlattenNumberingReader::CountableForm(Element& element, size_t depth, SDF::Obj*& form) {
  form = nullptr;
  if (depth >= kMaxFormDepth) return false;
  if (element.GetType() != Element::e_form || !element.IsOCVisible()) return false;
  SDF::Obj* f = element.GetXObject();
  if (f == nullptr || IsTransparencyGroup(f) || m_open_forms.count(f) != 0) return false;
  form = f;
  return true;
}

Element* FlattenNumberingReader::Next() {
  // Has to come before the inner reader moves on, since a form is entered from the current
  // element.
  SkipPending();
  Element* e = m_inner.Next();
  m_current = -1;
  if (m_levels.empty()) return e;
  Level& top = m_levels.back();
  if (e == nullptr) {
    top.finished = true;
    return nullptr;
  }
  if (top.counted) {
    // A form takes its number before its content: form 4 with three plain elements gives them 5 to
    // 7 and its next sibling 8, entered by the caller or not.
    m_current = m_position++;
    SDF::Obj* form = nullptr;
    if (CountableForm(*e, FormDepth(), form)) {
      m_pending = form;
      m_pending_level = m_levels.size();
    }
    if (m_listener) m_listener->Numbered(static_cast<UInt32>(m_current), *e);
  }
  return e;
}

void FlattenNumberingReader::SkipPending() {
  // On another level the caller is inside a pattern, mask or glyph; the form waits until its own
  // level is read again.
  if (m_pending == nullptr || m_pending_level != m_levels.size()) return;
  SDF::Obj* form = m_pending;
  m_pending = nullptr;
  CountForm(form);
}

void FlattenNumberingReader::CountForm(SDF::Obj* form) {
  // The forms entered here, innermost last; each is counted to its end.
  std::vector<SDF::Obj*> open;
  const auto leave = [&] {
    m_inner.End();
    m_open_forms.erase(open.back());
    open.pop_back();
  };
  try {
    // Recorded only once the inner reader has entered the form, so the cleanup never ends one that
    // was not begun.
    m_inner.FormBegin();
    open.push_back(form);
    m_open_forms.insert(form);
    while (!open.empty()) {
      Element* e = m_inner.Next();
      if (e == nullptr) {
        leave();
        continue;
      }
      if (m_listener) m_listener->Skipped(m_position, *e);
      ++m_position;
      SDF::Obj* nested = nullptr;
      // Forms entered here have no entry in m_levels, so they are added: one opened by the caller
      // and two here make a depth of 3.
      if (CountableForm(*e, FormDepth() + open.size(), nested)) {
        m_inner.FormBegin();
        open.push_back(nested);
        m_open_forms.insert(nested);
      }
    }
  } catch (const Common::Exception& ex) {
    // An error ends the count of this form only; leaving the open ones puts the inner reader back
    // on the caller's level.
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "SkipForm", ex.GetMessage());
    while (!open.empty()) leave();
  }
}

void FlattenNumberingReader::CountRest() {
  try {
    while (Element* e = m_inner.Next()) {
      if (m_listener) m_listener->Skipped(m_position, *e);
      ++m_position;
      SDF::Obj* form = nullptr;
      if (CountableForm(*e, FormDepth(), form)) CountForm(form);
    }
  } catch (const Common::Exception& ex) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "SkipForm", ex.GetMessage());
  }
}

void FlattenNumberingReader::FormBegin() {
  m_pending = nullptr;
  bool counted = false;
  SDF::Obj* form = nullptr;
  // Judged before the inner reader enters the form, while Current is still the form element.
  if (Counting()) {
    Element* current = m_inner.Current();
    counted = current != nullptr && CountableForm(*current, FormDepth(), form);
  }
  m_inner.FormBegin();
  m_levels.push_back(Level{counted, true, counted, false, counted ? form : nullptr});
  if (counted) m_open_forms.insert(form);
}

void FlattenNumberingReader::PushUncounted(bool is_form) {
  m_levels.push_back(Level{false, is_form, false, false, nullptr});
}

void FlattenNumberingReader::FormBeginAsGroup() {
  m_pending = nullptr;
  m_inner.FormBeginAsGroup();
  PushUncounted(true);
}

void FlattenNumberingReader::SoftMaskBegin(bool ignore_transform) {
  m_inner.SoftMaskBegin(ignore_transform);
  PushUncounted(false);
}

void FlattenNumberingReader::PatternBegin(GState* gs, bool fill, bool ignore_matrix) {
  m_inner.PatternBegin(gs, fill, ignore_matrix);
  PushUncounted(false);
}

void FlattenNumberingReader::Type3FontBegin(UInt32 char_code, double x, double y, SDF::Obj* fallback_resources) {
  m_inner.Type3FontBegin(char_code, x, y, fallback_resources);
  PushUncounted(false);
}

bool FlattenNumberingReader::End() {
  if (m_levels.size() > 1) {
    const Level top = m_levels.back();
    if (top.counted_form) {
      // The skipped form precedes the unread rest in the content, so it is counted first. The form
      // being left stays in m_open_forms until both are done, so a reference to itself in there is
      // not entered.
      SkipPending();
      if (!top.finished) CountRest();
      m_open_forms.erase(top.form);
    }
    if (m_pending_level == m_levels.size()) m_pending = nullptr;
    m_levels.pop_back();
  } else {
    // The page ends; the count stays readable until the next begin.
    m_levels.clear();
    m_open_forms.clear();
    m_pending = nullptr;
  }
  m_current = -1;
  return m_inner.End();
}

}  // namespace PDF
}  // namespace zel
