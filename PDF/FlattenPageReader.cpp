#include "PDF/FlattenPageReader.h"

#include "Common/Exception.h"
#include "PDF/Render/FlattenVerdicts.h"
#include "PDF/Render/GroupRender.h"

namespace zel {
namespace PDF {

namespace {
// Hidden from the background render: the element stays vector or shows nowhere.
bool IsHidden(Byte v) noexcept { return v == FlattenVerdict::kKeep || v == FlattenVerdict::kInvisible; }
}  // namespace

FlattenPageReader::FlattenPageReader(ReaderFactory cache_reader) : HybridReader(std::move(cache_reader)) {}

void FlattenPageReader::Push(bool counting, SDF::Obj* form) {
  Level l;
  l.counting = counting;
  l.form = form;
  m_levels.push_back(l);
  if (form) {
    m_in_progress.insert(form);
    ++m_counted_forms;
  }
}

void FlattenPageReader::Begin(SDF::Obj* page, IOCContext* oc) {
  m_levels.clear();
  m_in_progress.clear();
  m_counted_forms = 0;
  m_position = 0;
  m_returned = 0;
  m_last_index = -1;
  m_pending_form = false;
  Push(true, nullptr);
  HybridReader::Begin(page, oc);
}

void FlattenPageReader::Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) {
  Push(false, nullptr);
  HybridReader::Begin(stream, resources, oc, ignore_matrix);
}

bool FlattenPageReader::NumbersForm(SDF::Obj* form, bool visible) const {
  return Counting() && form && visible && !IsTransparencyGroup(form) && !m_in_progress.count(form) &&
         m_counted_forms < kMaxFormDepth;
}

Element* FlattenPageReader::NextRaw() {
  if (!m_levels.empty() && m_levels.back().exhausted) return nullptr;
  Element* e = HybridReader::Next();
  if (!e && !m_levels.empty()) m_levels.back().exhausted = true;
  return e;
}

Element* FlattenPageReader::Next() {
  if (m_pending_form) {
    m_pending_form = false;
    if (Element* form = Current()) SkipForm(*form);
  }
  for (;;) {
    // A band's view ends at the page level once nothing later reaches it.
    if (m_stop != kNoStop && m_levels.size() == 1 && m_position >= m_stop) {
      m_last_index = -1;
      return nullptr;
    }
    Element* e = NextRaw();
    m_last_index = -1;
    if (!e) return nullptr;
    if (!Counting()) {
      ++m_returned;
      return e;
    }
    const UInt32 index = m_position++;
    m_last_index = static_cast<Int32>(index);
    const bool is_form = e->GetType() == Element::e_form;
    const Byte v = mp_verdicts && index < m_length ? mp_verdicts[index] : FlattenVerdict::kUnjudged;
    const bool skipped = m_levels.size() == 1 && index < m_skip_length && mp_skip[index] != 0;
    if ((m_hide && IsHidden(v)) || skipped) {
      if (is_form) SkipForm(*e);
      continue;
    }
    m_pending_form = is_form && NumbersForm(e->GetXObject(), e->IsOCVisible());
    ++m_returned;
    return e;
  }
}

void FlattenPageReader::FormBegin() {
  Element* e = Current();
  SDF::Obj* form = e ? e->GetXObject() : nullptr;
  const bool counting = m_pending_form && NumbersForm(form, true);
  m_pending_form = false;
  HybridReader::FormBegin();
  Push(counting, counting ? form : nullptr);
}

void FlattenPageReader::FormBeginAsGroup() {
  m_pending_form = false;
  HybridReader::FormBeginAsGroup();
  Push(false, nullptr);
}

void FlattenPageReader::SoftMaskBegin(bool ignore_transform) {
  m_pending_form = false;
  HybridReader::SoftMaskBegin(ignore_transform);
  Push(false, nullptr);
}

void FlattenPageReader::PatternBegin(GState* gs, bool fill, bool ignore_matrix) {
  m_pending_form = false;
  HybridReader::PatternBegin(gs, fill, ignore_matrix);
  Push(false, nullptr);
}

void FlattenPageReader::Type3FontBegin(UInt32 char_code, double x, double y, SDF::Obj* fallback_resources) {
  m_pending_form = false;
  HybridReader::Type3FontBegin(char_code, x, y, fallback_resources);
  Push(false, nullptr);
}

bool FlattenPageReader::End() {
  if (!m_levels.empty()) {
    // A numbered form left early still has the rest of its elements counted.
    if (m_levels.size() > 1 && m_levels.back().counting && m_levels.back().form) {
      const bool hide = m_hide;
      const UInt64 returned = m_returned;
      m_hide = false;
      try {
        while (Next()) {
        }
      } catch (const Common::Exception& e) {
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "SkipForm", e.GetMessage());
      }
      m_hide = hide;
      m_returned = returned;
    }
    m_pending_form = false;
    const Level l = m_levels.back();
    if (m_levels.size() > 1) m_levels.pop_back();
    if (l.form) {
      m_in_progress.erase(l.form);
      --m_counted_forms;
    }
  }
  m_last_index = -1;
  return HybridReader::End();
}

void FlattenPageReader::SkipForm(Element& form) {
  m_pending_form = false;
  if (!NumbersForm(form.GetXObject(), form.IsOCVisible())) return;
  m_pending_form = true;  // lets FormBegin number the level
  try {
    FormBegin();
  } catch (const Common::Exception& e) {
    m_pending_form = false;
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "SkipForm", e.GetMessage());
    return;
  }
  const bool hide = m_hide;
  const UInt64 returned = m_returned;
  m_hide = false;
  try {
    while (Next()) {
    }
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "SkipForm", e.GetMessage());
  }
  m_hide = hide;
  m_returned = returned;
  // Everything is read: End does not read further.
  if (!m_levels.empty()) m_levels.back().exhausted = true;
  End();
}

}  // namespace PDF
}  // namespace zel
