#include "PDF/ElementWalker.h"

#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/GState.h"
#include "PDF/IElementReader.h"
#include "SDF/Indirect.h"

namespace zel {
namespace PDF {

namespace {

// Ends the reader's innermost level when it goes out of scope, so a level
// entered is left again on every path.
class LevelExit {
 public:
  explicit LevelExit(IPDFElementReader& reader) : m_reader(reader) {}
  ~LevelExit() { m_reader.End(); }
  LevelExit(const LevelExit&) = delete;
  LevelExit& operator=(const LevelExit&) = delete;

 private:
  IPDFElementReader& m_reader;
};

WalkPolicy MakeCellPolicy() {
  WalkPolicy p;
  p.test_visibility = false;
  p.draw_shadings = false;
  p.text = false;
  p.marked_content = false;
  p.forms = &WalkPolicy::Page();
  return p;
}

}  // namespace

const WalkPolicy& WalkPolicy::Page() {
  static const WalkPolicy policy;
  return policy;
}

const WalkPolicy& WalkPolicy::PatternCell() {
  static const WalkPolicy policy = MakeCellPolicy();
  return policy;
}

// The content of the form the walk has just entered.
class ElementWalker::FormContent final : public NestedContent {
 public:
  FormContent(ElementWalker& walker, const WalkPolicy& policy) : m_walker(walker), m_policy(policy) {}
  void Walk(IElementConsumer& consumer) override { m_walker.WalkLevel(consumer, m_policy); }

 private:
  ElementWalker& m_walker;
  const WalkPolicy& m_policy;
};

ElementWalker::ElementWalker(IPDFElementReader& reader, const WalkPolicy& policy)
    : m_reader(reader), m_policy(policy) {}

void ElementWalker::Walk(IElementConsumer& consumer) { WalkLevel(consumer, m_policy); }

void ElementWalker::WalkPattern(GState& gs, bool fill, IElementConsumer& consumer) {
  m_reader.PatternBegin(&gs, fill, true);
  LevelExit exit(m_reader);
  WalkLevel(consumer, m_policy);
}

void ElementWalker::WalkStream(SDF::Obj* stream, SDF::Obj* resources, bool ignore_matrix,
                               IElementConsumer& consumer) {
  m_reader.Begin(stream, resources, nullptr, ignore_matrix);
  LevelExit exit(m_reader);
  WalkLevel(consumer, m_policy);
}

void ElementWalker::WalkType3Glyph(ElementReader& reader, SDF::Obj* glyph_stream, SDF::Obj* font_dict,
                                   SDF::Obj* resources, IElementConsumer& consumer) {
  reader.Type3FontBegin_4SVG(glyph_stream, font_dict, resources);
  LevelExit exit(reader);
  ElementWalker walker(reader);
  walker.Walk(consumer);
}

bool ElementWalker::Visible(const WalkPolicy& policy, Element& element) {
  if (!policy.test_visibility) return true;
  const Element::Type type = element.GetType();
  if (type == Element::e_group_begin || type == Element::e_group_end) return true;
  return element.IsOCVisible();
}

void ElementWalker::WalkLevel(IElementConsumer& consumer, const WalkPolicy& policy) {
  // Saved states opened on this level; a restore without a save of its own
  // belongs to no level of this walk and is passed over.
  Int32 open_saves = 0;
  while (StepLevel(consumer, policy, open_saves)) {
  }
}

bool ElementWalker::Step(IElementConsumer& consumer) {
  if (m_step_ended) return false;
  if (!StepLevel(consumer, m_policy, m_step_saves)) m_step_ended = true;
  return !m_step_ended;
}

bool ElementWalker::StepLevel(IElementConsumer& consumer, const WalkPolicy& policy, Int32& open_saves) {
  // A damaged object an element needs draws as if it were absent.
  SDF::UnreadableAsNullScope unreadable_as_null;
  Element* e = m_reader.Next();
  if (!e) return false;
  Element& element = *e;
  if (mp_observer) mp_observer->Seen(element);
  switch (element.GetType()) {
    case Element::e_path:
      consumer.Prepare(element);
      if (Visible(policy, element)) consumer.Path(element);
      break;
    case Element::e_text_begin:
      if (!policy.text) return true;
      consumer.Prepare(element);
      if (Visible(policy, element)) {
        consumer.TextBegin(element);
        if (!WalkText(consumer, element)) return false;
      }
      break;
    case Element::e_text:
    case Element::e_text_end:
      // With text passed over, the runs and the end of the skipped object
      // arrive here too.
      if (!policy.text) return true;
      consumer.Prepare(element);
      consumer.StrayText(element);
      break;
    case Element::e_image:
    case Element::e_inline_image:
      consumer.Prepare(element);
      if (Visible(policy, element)) consumer.Image(element);
      break;
    case Element::e_shading:
      consumer.Prepare(element);
      if (policy.draw_shadings && Visible(policy, element)) consumer.Shading(element);
      break;
    case Element::e_form:
      if (!WalkForm(consumer, policy, element)) {
        if (mp_observer) mp_observer->LevelCut();
        return false;
      }
      break;
    case Element::e_group_begin:
      consumer.Prepare(element);
      consumer.SaveState(element);
      ++open_saves;
      break;
    case Element::e_group_end:
      if (open_saves > 0) {
        --open_saves;
        consumer.RestoreState(element);
      }
      break;
    case Element::e_marked_content_begin:
      if (!policy.marked_content) return true;
      consumer.Prepare(element);
      consumer.MarkedContentBegin(element);
      return true;  // the changes stay for the element they lead to
    case Element::e_marked_content_end:
      if (!policy.marked_content) return true;
      consumer.Prepare(element);
      consumer.MarkedContentEnd(element);
      return true;
    default:
      return true;
  }
  m_reader.ClearChangeList();
  return true;
}

bool ElementWalker::WalkText(IElementConsumer& consumer, Element& text_begin) {
  while (Element* e = m_reader.Next()) {
    if (mp_observer) mp_observer->Seen(*e);
    const Element::Type type = e->GetType();
    if (type == Element::e_text_end) {
      consumer.TextEnd(e);
      return true;
    }
    if (type == Element::e_text && consumer.TextRun(*e)) m_reader.ClearChangeList();
  }
  // The content ended inside the object. The outermost level keeps its
  // last element; a nested one has none left.
  consumer.TextEnd(m_reader.CurrentGState() ? &text_begin : nullptr);
  return false;
}

bool ElementWalker::WalkForm(IElementConsumer& consumer, const WalkPolicy& policy, Element& element) {
  SDF::Obj* form = element.GetXObject();
  // A form that draws itself, directly or through others, ends the level
  // that draws it again.
  if (form && m_forms_in_progress.count(form)) return false;
  FormLevel level;
  level.form = form;
  level.visible = Visible(policy, element);
  consumer.Prepare(element);
  m_reader.ClearChangeList();
  if (!form || m_forms_in_progress.size() >= policy.max_form_depth) return true;

  m_forms_in_progress.insert(form);
  struct Done {
    std::set<SDF::Obj*>& forms;
    SDF::Obj* form;
    ~Done() { forms.erase(form); }
  } done{m_forms_in_progress, form};
  if (consumer.EntersFormAsGroup(form))
    m_reader.FormBeginAsGroup();
  else
    m_reader.FormBegin();
  {
    LevelExit exit(m_reader);
    // The change list was cleared before the form was entered, so the
    // transformation the reader reports now is the form's own matrix.
    GState* gs = m_reader.CurrentGState();
    if (gs) level.matrix = gs->GetTransform();
    m_reader.ClearChangeList();
    FormContent content(*this, policy.forms ? *policy.forms : policy);
    consumer.Form(element, level, content);
  }
  m_reader.ClearChangeList();
  return true;
}

}  // namespace PDF
}  // namespace zel
