// The element numbering of page flattening, as a reader over any element
// reader: every element Next hands out at a counted level gets the next
// number (0, 1, 2 ...), whatever its kind. The page level is counted; a
// form entered from a counted level is counted when its form element is
// visible under optional content and it is no transparency group; the
// content of patterns, soft masks, Type 3 glyphs, transparency groups and
// hidden forms is never numbered.
//
// So that every pass over a page numbers alike however much of it the pass
// reads, a visible form at a counted level that the caller does not enter
// is read through here, its elements counted (nested visible forms the same
// way), and a counted form the caller leaves before its end has the rest of
// its content counted before it is left. A form already open on the current
// path is not entered again. Everything else is forwarded unchanged.
#pragma once

#include <set>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/IElementReader.h"

namespace zel {
namespace PDF {

class FlattenNumberingReader final : public IPDFElementReader {
 public:
  // A form is numbered only while fewer forms than this are open around
  // it (the page level not counted): at most 32 nested forms.
  static constexpr size_t kMaxFormDepth = 32;

  // Told the number of each counted element as Next hands it out, and of
  // each counted element read through here without the caller seeing it.
  class Listener {
   public:
    virtual void Numbered(UInt32 number, Element& element) = 0;
    virtual void Skipped(UInt32 number, Element& element) {}

   protected:
    ~Listener() = default;
  };

  // `inner` is borrowed and must outlive this reader.
  explicit FlattenNumberingReader(IPDFElementReader& inner, Listener* listener = nullptr) noexcept
      : m_inner(inner), m_listener(listener) {}

  // Elements numbered since the page began (also those read through here).
  UInt32 Position() const noexcept { return m_position; }
  // The number of the element Next handed out last; -1 when it lay at an
  // uncounted level.
  Int64 CurrentNumber() const noexcept { return m_current; }
  // Whether the innermost level is counted.
  bool Counting() const noexcept { return !m_levels.empty() && m_levels.back().counted; }

  Element* Next() override;
  Element* Current() override { return m_inner.Current(); }
  void FormBegin() override;
  void SoftMaskBegin(bool ignore_transform) override;
  void PatternBegin(GState* gs, bool fill, bool ignore_matrix) override;
  void Type3FontBegin(UInt32 char_code, double x, double y, SDF::Obj* fallback_resources) override;
  void FormBeginAsGroup() override;
  bool End() override;
  bool IsFormEmpty() override { return m_inner.IsFormEmpty(); }
  Matrix2D GetElementBaseMatrix(GState* gs, bool fill) override { return m_inner.GetElementBaseMatrix(gs, fill); }
  GState* CurrentGState() override { return m_inner.CurrentGState(); }
  // Both begins start the numbering afresh at 0 on a counted level.
  void Begin(SDF::Obj* page, IOCContext* oc) override;
  void Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) override;
  Int32 ChangesBegin() override { return m_inner.ChangesBegin(); }
  Int32 ChangesNext(Int32 attr) override { return m_inner.ChangesNext(attr); }
  bool IsChanged(Int32 attr) override { return m_inner.IsChanged(attr); }
  void ClearChangeList() override { m_inner.ClearChangeList(); }
  Int32 ReservedQuery() override { return m_inner.ReservedQuery(); }
  UInt32 GetOperatorCount() override { return m_inner.GetOperatorCount(); }
  SDF::Obj* GetCurrentResources() override { return m_inner.GetCurrentResources(); }

 private:
  struct Level {
    bool counted = false;
    bool is_form = false;
    // A counted form: its unread rest is counted when it is left.
    bool counted_form = false;
    // Next answered nothing more on this level.
    bool finished = false;
    SDF::Obj* form = nullptr;
  };

  void Reset();
  // The visible counted form last handed out, when the caller did not
  // enter it: read through and counted.
  void SkipPending();
  // Reads the rest of the open innermost level (counted) and the visible
  // non-group forms in it, leaving the level open.
  void CountRest();
  // Enters `form` on the inner reader and counts all of it; false when it
  // is not entered (a group, or already open).
  void CountForm(SDF::Obj* form);
  // Whether the form of the element at hand would be counted with `depth`
  // forms open around it.
  bool CountableForm(Element& element, size_t depth, SDF::Obj*& form);
  size_t FormDepth() const noexcept;
  void PushUncounted(bool is_form);

  IPDFElementReader& m_inner;
  Listener* m_listener;
  std::vector<Level> m_levels;
  std::set<SDF::Obj*> m_open_forms;
  UInt32 m_position = 0;
  Int64 m_current = -1;
  // The visible counted form Next handed out last, until it is entered or
  // the next element is read; and the level it lies on.
  SDF::Obj* m_pending = nullptr;
  size_t m_pending_level = 0;
};

}  // namespace PDF
}  // namespace zel
