// The flattener's reader: a HybridReader that numbers the elements of a
// page the one way every flattening pass agrees on, and optionally hides
// the elements whose verdict keeps them out of the background render.
//
// Numbered are the page's own elements and those of forms entered with
// FormBegin that are visible, no transparency group, not already being
// read and nested less than kMaxFormDepth deep. Elements of patterns, soft
// masks, Type 3 glyph procedures and transparency-group forms are never
// numbered. A form the caller does not enter, or leaves early, still has
// its elements counted (SkipForm), so numbering does not depend on how far
// a caller reads.
#pragma once

#include <set>
#include <vector>

#include "PDF/HybridReader.h"

namespace zel {
namespace PDF {

class FlattenPageReader : public HybridReader {
 public:
  static constexpr UInt32 kMaxFormDepth = 32;

  explicit FlattenPageReader(ReaderFactory cache_reader = ReaderFactory());

  // The verdict table read at numbered elements; with `hide` elements whose
  // verdict is 1 or 2 are passed over. Entries past `length` count as 0.
  void SetVerdicts(const Byte* table, UInt32 length, bool hide) noexcept {
    mp_verdicts = table;
    m_length = length;
    m_hide = hide;
  }
  // A background band's view of the page: page-level elements whose entry
  // in `skip` is non-zero are passed over (forms counted, not drawn), and
  // the page ends once `stop` page-level elements have been consumed. The
  // table is borrowed; null and kNoStop turn it off.
  static constexpr UInt32 kNoStop = 0xFFFFFFFFu;
  void SetBandFilter(const Byte* skip, UInt32 length, UInt32 stop) noexcept {
    mp_skip = skip;
    m_skip_length = skip ? length : 0;
    m_stop = stop;
  }
  // Elements Next has handed to the caller since the last page Begin, at
  // every level (not those a skipped form is counted by).
  UInt64 Returned() const noexcept { return m_returned; }

  // The renders through this reader keep no image reductions in the page's
  // display-list records: the flattener drops the page's list once the page
  // is replaced, so copying every reduction into it only cost memory and
  // first touches. (The page's renders share reductions by other means.)
  bool IsCacheEnabled() override { return false; }

  void Begin(SDF::Obj* page, IOCContext* oc) override;
  void Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) override;
  Element* Next() override;
  void FormBegin() override;
  void FormBeginAsGroup() override;
  void SoftMaskBegin(bool ignore_transform) override;
  void PatternBegin(GState* gs, bool fill, bool ignore_matrix) override;
  void Type3FontBegin(UInt32 char_code, double x, double y, SDF::Obj* fallback_resources) override;
  bool End() override;

  // Reads the form `form` (the current element) through without returning
  // its elements, counting those it numbers. Failures are soft checks.
  void SkipForm(Element& form);

  // Numbered elements consumed so far on the page.
  UInt32 Position() const noexcept { return m_position; }
  // The number of the element last returned by Next; -1 when unnumbered.
  Int32 LastIndex() const noexcept { return m_last_index; }
  // Whether the current level numbers its elements.
  bool Counting() const noexcept { return !m_levels.empty() && m_levels.back().counting; }
  // Whether a form met at the current level would have its elements numbered.
  bool NumbersForm(SDF::Obj* form, bool visible) const;

 private:
  struct Level {
    bool counting = false;
    SDF::Obj* form = nullptr;  // the form whose content this level is, when tracked
    bool exhausted = false;
  };
  void Push(bool counting, SDF::Obj* form);
  Element* NextRaw();

  const Byte* mp_verdicts = nullptr;
  UInt32 m_length = 0;
  bool m_hide = false;
  const Byte* mp_skip = nullptr;
  UInt32 m_skip_length = 0;
  UInt32 m_stop = kNoStop;
  UInt64 m_returned = 0;
  UInt32 m_position = 0;
  Int32 m_last_index = -1;
  UInt32 m_counted_forms = 0;
  std::vector<Level> m_levels;
  std::set<SDF::Obj*> m_in_progress;
  // The last element returned was a numbered form not entered yet.
  bool m_pending_form = false;
};

}  // namespace PDF
}  // namespace zel
