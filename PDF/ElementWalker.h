// One walker over the element reader: it keeps the cursor protocol in one
// place (reading elements until a level ends, clearing the reader's change
// list after each handled element, keeping a text object together,
// entering each form once and leaving it again) and hands every element to
// a consumer, one call per kind. A device that draws page content (the SVG
// converter, a rasterizer, a flattener) implements the consumer and never
// drives the reader itself; a small policy gives the variants of a walk.
#pragma once

#include <cstddef>
#include <set>

#include "Common/Matrix2D.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class Element;
class ElementReader;
class GState;
class IPDFElementReader;

// What a walk does with what it meets on one level.
struct WalkPolicy {
  // Elements hidden by optional content reach Prepare only; with this off
  // everything is drawn.
  bool test_visibility = true;
  // Shading elements are drawn; when off they reach Prepare only.
  bool draw_shadings = true;
  // Text objects and marked content are handed on; when off they are
  // passed over, their changes left in the change list.
  bool text = true;
  bool marked_content = true;
  // The policy of the content of forms met on this level; null: this one.
  const WalkPolicy* forms = nullptr;
  // Forms nested deeper than this are not entered.
  std::size_t max_form_depth = 64;

  // Page, form, appearance and glyph content.
  static const WalkPolicy& Page();
  // The cell of a tiling pattern: no visibility tests, no shadings, no
  // text and no marked content; its forms walk as pages do.
  static const WalkPolicy& PatternCell();
};

// A form the reader has entered.
struct FormLevel {
  SDF::Obj* form = nullptr;
  // The matrix the reader placed the form's content with (its `Matrix` as
  // the reader read it), taken from the reader's level: a consumer never
  // reads the dictionary again.
  Common::Matrix2D matrix;
  // The form element's optional-content visibility (true when the policy
  // does not test it).
  bool visible = true;
};

class IElementConsumer;

// The content of a form the reader has entered, walked when the consumer
// asks (inside whatever scope it opened for the form).
class NestedContent {
 public:
  virtual void Walk(IElementConsumer& consumer) = 0;

 protected:
  ~NestedContent() = default;
};

// The calls of a walk, in content order. While a call runs, the reader's
// change list holds what changed since the last handled element; the walk
// clears it after the call. Each call does nothing unless overridden.
class IElementConsumer {
 public:
  virtual ~IElementConsumer() = default;

  // Every element the walk hands on comes here first, drawn or not.
  virtual void Prepare(Element& element) {}

  virtual void Path(Element& path) {}
  // Images and inline images.
  virtual void Image(Element& image) {}
  virtual void Shading(Element& shading) {}

  // A text object: its begin, each run, its end. Nothing else inside the
  // object is handed on. A run answers whether it used its changes; only
  // then are they cleared. When the content ends inside the object the end
  // is the begin element while the reader still holds an element, and
  // null when it holds none (its changes can then not be read).
  virtual void TextBegin(Element& text_begin) {}
  virtual bool TextRun(Element& run) { return false; }
  virtual void TextEnd(Element* text_end) {}
  // A text run or text end met outside a text object (after Prepare).
  virtual void StrayText(Element& element) {}

  // A saved graphics state, and the restore of one saved on the same level
  // (a restore without a save of its own is not handed on).
  virtual void SaveState(Element& group_begin) {}
  virtual void RestoreState(Element& group_end) {}

  virtual void MarkedContentBegin(Element& element) {}
  virtual void MarkedContentEnd(Element& element) {}

  // Whether a form is entered as a transparency group: its content then
  // starts with opacity 1, the Normal blend mode and no soft mask, which
  // the consumer applies to the group as a whole.
  virtual bool EntersFormAsGroup(SDF::Obj* form) { return false; }

  // A form the reader has entered; the reader leaves it when the call
  // returns. `content` walks the form's content with the consumer given.
  virtual void Form(Element& form, const FormLevel& level, NestedContent& content) {
    if (level.visible) content.Walk(*this);
  }
};

// Sees every element the walk reads from its reader (at every level of
// forms it enters), before the walk hands it on or passes it over.
class IElementObserver {
 public:
  virtual void Seen(Element& element) = 0;
  // A form already being walked ended the level that drew it again: the
  // rest of that level is not read.
  virtual void LevelCut() {}

 protected:
  ~IElementObserver() = default;
};

class ElementWalker {
 public:
  // The observer of this walk's elements (null: none); borrowed.
  void SetObserver(IElementObserver* observer) noexcept { mp_observer = observer; }
  // A walk with its own, empty set of forms in progress.
  explicit ElementWalker(IPDFElementReader& reader, const WalkPolicy& policy = WalkPolicy::Page());
  ElementWalker(const ElementWalker&) = delete;
  ElementWalker& operator=(const ElementWalker&) = delete;

  // Walks the level the reader is in until it yields nothing more.
  void Walk(IElementConsumer& consumer);
  // The same walk one element of the level at a time (a text object or a
  // form with all it holds counts as one); false, now and on every later
  // call, once the level has ended.
  bool Step(IElementConsumer& consumer);

  // Enters the fill or stroke pattern of `gs` with its matrix ignored (the
  // consumer places the cell), walks the cell and leaves it.
  void WalkPattern(GState& gs, bool fill, IElementConsumer& consumer);
  // Begins the reader on a content stream, walks it and ends the reader.
  void WalkStream(SDF::Obj* stream, SDF::Obj* resources, bool ignore_matrix, IElementConsumer& consumer);
  // Enters a Type 3 glyph procedure in glyph space, walks it and leaves it.
  static void WalkType3Glyph(ElementReader& reader, SDF::Obj* glyph_stream, SDF::Obj* font_dict,
                             SDF::Obj* resources, IElementConsumer& consumer);

 private:
  class FormContent;

  // Walks one level with `policy` until it ends, or until a form that is
  // already being walked cuts it short.
  void WalkLevel(IElementConsumer& consumer, const WalkPolicy& policy);
  // One element of a level; false when the level ended.
  bool StepLevel(IElementConsumer& consumer, const WalkPolicy& policy, Int32& open_saves);
  // A text object after its begin; false when the level ended inside it.
  bool WalkText(IElementConsumer& consumer, Element& text_begin);
  // One form element; false when the form is already being walked.
  bool WalkForm(IElementConsumer& consumer, const WalkPolicy& policy, Element& form);
  static bool Visible(const WalkPolicy& policy, Element& element);

  IPDFElementReader& m_reader;
  const WalkPolicy& m_policy;
  IElementObserver* mp_observer = nullptr;
  // The forms whose content is being walked.
  std::set<SDF::Obj*> m_forms_in_progress;
  // The state of a walk by Step.
  Int32 m_step_saves = 0;
  bool m_step_ended = false;
};

}  // namespace PDF
}  // namespace zel
