#include "Layout/FlowDocument/Template/MarkupWriter.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/MarkupBuilder.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Template/CSSToLayout.h"
#include "Layout/FlowDocument/Template/MarkdownToLayout.h"
#include "Layout/FlowDocument/Template/ReaderMessages.h"
#include "Layout/FlowDocument/TextRun.h"
#include "Layout/FlowDocument/impl/SimpleListStyle.h"

namespace zel {
namespace Layout {
namespace Template {

namespace {

constexpr UInt32 kBlue = 0xFF0000FFu;

template <class T>
T* As(iContentElement* e, TypeMaskBits kind) {
  if (e == nullptr || !IsOfKind(e->TypeMask(), kind)) return nullptr;
  // The exact class first: far cheaper than the cast through the hierarchy.
  if (typeid(*e) == typeid(T)) return static_cast<T*>(e);
  return dynamic_cast<T*>(e);
}

// The marker presets of list levels, by ordered * 3 + depth % 3.
const char* const kListPresets[6] = {
    "list-style: '\xEE\xB6\xB7'; font-family: 'Symbol'",
    "list-style: 'o';            font-family: 'Courier New'",
    "list-style: '\xEE\xBA\xA7'; font-family: 'Wingdings'",
    "list-style: decimal",
    "list-style: lower-alpha",
    "list-style: lower-roman",
};

// A list level as the CSS reader sees it: the level's label style is its
// marker text style, and "list-style" sets its numbering or bullet.
class MarkupListLevel final : public iCSSListLevel {
 public:
  MarkupListLevel(SimpleListStyleLevel& level, iTextStyle* marker) : m_level(level), m_marker(marker) {}
  iTextStyle* MarkerTextStyle() override { return m_marker; }
  void ApplyListStyle(const StringRef& value) override { ApplyCssListStyleType(m_level, value); }

 private:
  SimpleListStyleLevel& m_level;
  iTextStyle* m_marker;
};

// Reads a marker preset once: the declarations go to the label style as
// they always did, and the "list-style" value is kept to be applied to
// every level that uses the preset.
class PresetReader final : public iCSSListLevel {
 public:
  explicit PresetReader(iTextStyle* marker) : m_marker(marker) {}
  iTextStyle* MarkerTextStyle() override { return m_marker; }
  void ApplyListStyle(const StringRef& value) override { m_values.push_back(value.ToStdString()); }
  std::vector<std::string> TakeListStyles() { return std::move(m_values); }

 private:
  iTextStyle* m_marker;
  std::vector<std::string> m_values;
};

}  // namespace

// The markup steps on the writer's position: the stack is loaded from the
// writer's container, paragraph and run before each step, and the steps
// start paragraphs, insert plain text and style link runs the writer's way.
class WriterSteps final : public MarkupBuilder {
 public:
  explicit WriterSteps(HTMLToLayout& writer) : m_writer(writer) {}

  void Load() {
    Reset();
    Push(m_writer.EnclosingContainer());
    Push(m_writer.EnclosingParagraph());
    Push(m_writer.CurrentRun());
    SetAccountedLength(m_writer.m_cursor);
    SetParagraphStarted(m_writer.m_paragraph_open);
    if (!m_writer.m_link.empty()) SetPendingTarget(StringRef(m_writer.m_link));
  }
  // The shared style a list item's paragraph takes, or null for a copy of
  // the base style.
  void SetItemStyle(const StyleHandle* shared) noexcept { m_item_style = shared; }

 protected:
  void StartParagraph() override {
    m_writer.BeginParagraph(m_writer.BaseStyle());
    Follow();
  }
  void AppendPlainText(const StringRef& text) override { m_writer.InsertText(text); }
  StyleHandle HyperLinkStyle(iTextRun&, iParagraph&) override {
    // The text after the cursor belongs after the link; the link takes the
    // current markup style.
    m_writer.SplitRunAtCursor();
    return m_writer.InternCurrentStyle();
  }
  iParagraph* ContinueForListItem() override {
    m_writer.BeginParagraph(m_writer.BaseStyle(), m_item_style);
    Follow();
    return m_writer.EnclosingParagraph();
  }

 private:
  // The writer moved to a new paragraph and run.
  void Follow() { ReplaceTop(m_writer.EnclosingParagraph(), m_writer.CurrentRun()); }

  HTMLToLayout& m_writer;
  const StyleHandle* m_item_style = nullptr;
};

bool IsAllowedLinkTarget(const StringRef& target) {
  // The scheme is compared without regard to ASCII case, in place.
  const auto starts = [&target](const char* prefix) {
    const UInt32 n = static_cast<UInt32>(std::strlen(prefix));
    if (target.size() < n) return false;
    for (UInt32 i = 0; i < n; ++i) {
      const char c = target.Data()[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://") || starts("mailto:");
}

void InsertMarkup(const StringRef& text, Int32 kind, const iTextStyle* root_style, const ElementPath& path,
                  const TemplateOptions* options) {
  if (kind == kMarkupMarkdown) {
    MarkdownToLayout writer(text, root_style, path, options);
    writer.Walk();
    writer.Flush();
    if (!writer.HTMLStackIsEmpty())
      ThrowTemplateError("writer.HTMLStackIsEmpty()", __LINE__, ReaderText::kMarkupSource, "InsertMarkup",
                         ReaderText::kUnclosedTag);
    return;
  }
  HTMLToLayout writer(root_style, path, options);
  HTMLTokenizer tokenizer(writer, text, true, true, true);
  tokenizer.Run();
  writer.Flush();
  if (!writer.HTMLStackIsEmpty())
    ThrowTemplateError("writer.HTMLStackIsEmpty()", __LINE__, ReaderText::kMarkupSource, "InsertMarkup",
                       ReaderText::kUnclosedTag);
}

HTMLToLayout::HTMLToLayout(const iTextStyle* root_style, const ElementPath& path, const TemplateOptions* options)
    : m_steps(std::make_unique<WriterSteps>(*this)), m_root_style(root_style), m_path(path) {
  SimpleTextRun* run = CurrentRun();
  SimpleParagraph* paragraph = EnclosingParagraph();
  if (run == nullptr || paragraph == nullptr)
    throw LayoutAssertException("(CurrentRun() && EnclosingParagraph())", __LINE__, ReaderText::kMarkupSource,
                                "HTMLToLayout", "CurrentRun() && EnclosingParagraph()");
  if (const iTextStyle* run_style = run->TextStyle()) SetCurrentStyle(*run_style);
  m_base = paragraph->ParagraphStyleLink();
  BaseStyle().CopyFrom(static_cast<const iTextStyle&>(m_current));
  if (options != nullptr && options->warnings) m_warnings = options->warnings;
  iStyleManager* manager = paragraph->StyleManager();
  if (manager != nullptr && typeid(*manager) == typeid(FrugalStyleManager))
    m_sharing = static_cast<FrugalStyleManager*>(manager);
}

HTMLToLayout::~HTMLToLayout() {
  // What was read before an exception stays in the document.
  try {
    Flush();
  } catch (...) {
  }
}

void HTMLToLayout::Flush() {
  if (m_pending.empty()) return;
  // The buffer keeps its room for the next run's text; it is emptied
  // whether or not the run takes the text, so that nothing is written twice.
  struct Clear {
    std::string& text;
    ~Clear() { text.clear(); }
  } clear{m_pending};
  SimpleTextRun* run = CurrentRun();
  const StringRef pending(m_pending.data(), static_cast<UInt32>(m_pending.size()));
  // Most gathered text goes into a run that is still empty: it becomes the
  // run's text, as the insertion would make it, without joining it first.
  if (run->Text().empty()) run->SetText(pending);
  else run->InsertText(pending, m_pending_at);
}

iStyleManager& HTMLToLayout::Styles() const { return *EnclosingParagraph()->StyleManager(); }

iTextStyle& HTMLToLayout::BaseStyle() const {
  const StyleHandle base = m_base.Handle();
  iParagraphStyle* style = base.IsEmpty() ? nullptr : base.manager->GetParagraphStyle(base.index);
  if (style == nullptr)
    throw LayoutAssertException("(base style)", __LINE__, ReaderText::kMarkupSource, "BaseStyle", "base style");
  return *style;
}

// The run and the paragraph are asked for many times while they stay the
// same: each element's cast is made once, as for the container below.
SimpleTextRun* HTMLToLayout::CurrentRun() const {
  if (m_path.Size() < 1) return nullptr;
  iContentElement* e = m_path.At(m_path.Size() - 1);
  if (e != m_run_element) {
    m_run_element = e;
    m_run = As<SimpleTextRun>(e, TypeMask::kTextRun);
  }
  return m_run;
}
SimpleParagraph* HTMLToLayout::EnclosingParagraph() const {
  if (m_path.Size() < 2) return nullptr;
  iContentElement* e = m_path.At(m_path.Size() - 2);
  if (e != m_paragraph_element) {
    m_paragraph_element = e;
    m_paragraph = As<SimpleParagraph>(e, TypeMask::kParagraphKind);
  }
  return m_paragraph;
}
iContentNode* HTMLToLayout::EnclosingContainer() const {
  if (m_path.Size() < 3) return nullptr;
  // The container stays the same while paragraphs follow one another:
  // its cast is made once.
  iContentElement* e = m_path.At(m_path.Size() - 3);
  if (e != m_container_element) {
    m_container_element = e;
    m_container = As<iContentNode>(e, TypeMask::kContentNode);
  }
  return m_container;
}

void HTMLToLayout::EnterNewRun(SimpleTextRun* run, UInt32 cursor) {
  if (run == nullptr) throw std::bad_alloc();
  Flush();
  m_path.SetBack(run);
  m_cursor = cursor;
  m_extending = nullptr;
}

// Text after the cursor moves into a copy of the run after it; the cursor
// stays at the end of the current run.
void HTMLToLayout::SplitRunAtCursor() {
  Flush();
  m_extending = nullptr;
  SimpleTextRun* run = CurrentRun();
  const StringRef text = run->Text();
  if (m_cursor >= text.size()) return;
  const std::string tail = text.SubStr(m_cursor).ToStdString();
  SimpleTextRun* copy = AddTextRun(*EnclosingParagraph(), StringRef(tail), run->TextStyleLink(), kInsertAfter, static_cast<iContentElement*>(run));
  if (copy == nullptr) throw std::bad_alloc();
  copy->SetFlags(ElementFlags::kReaderMark);
  run->EraseText(m_cursor, text.size() - m_cursor);
}

void HTMLToLayout::CopyResolved(SimpleTextStyle& to, const iTextStyle& from, bool fresh) {
  // Every style of the writer is nameless, and AssignFrom leaves the name.
  const bool nameless = to.GetName().empty();
  ResolvedStyleStamp stamp;
  if (typeid(from) == typeid(SimpleTextStyle)) {
    // A plain style has a border and its fields are what it resolves to; an
    // empty face is left to AssignFrom, which refuses it.
    const auto& plain = static_cast<const SimpleTextStyle&>(from);
    if (nameless && plain.GetName().empty() && !plain.GetFontFace().empty()) {
      to = plain;
      return;
    }
  } else {
    stamp = ResolvedStamp(from);
    if (nameless && stamp.content != nullptr) {
      for (const ResolvedCopy& r : m_resolved) {
        if (r.stamp == stamp) {
          to = r.copy;
          return;
        }
      }
    }
  }
  if (fresh) to = SimpleTextStyle();
  to.AssignFrom(from);
  if (nameless && stamp.content != nullptr && from.GetTextBorder() != nullptr) {
    ResolvedCopy& slot = m_resolved[m_resolved_next];
    m_resolved_next = (m_resolved_next + 1) % kResolvedCopies;
    slot.stamp = stamp;
    slot.copy = to;
  }
}

void HTMLToLayout::SetCurrentStyle(const iTextStyle& style) {
  const ResolvedStyleStamp stamp = ResolvedStamp(style);
  if (stamp.content == nullptr || !(stamp == m_current_source)) {
    CopyResolved(m_current, style, false);
    m_matching = StyleHandle();
  }
  m_current_source = stamp;
  m_interned_valid = false;
  m_extending = nullptr;
}

StyleHandle HTMLToLayout::InternCurrentStyle() {
  if (!m_interned_valid) {
    m_interned = Styles().CreateTextStyleFrom(m_current);
    m_interned_valid = true;
  }
  return m_interned;
}

void HTMLToLayout::InsertText(const StringRef& text) {
  // m_extending is the current run while set: every step that moves the
  // writer to another run or changes the style clears it.
  if (m_extending != nullptr) {
    if (m_pending.empty()) m_pending_at = m_cursor;
    m_pending.append(text.Data() != nullptr ? text.Data() : "", text.size());
    m_cursor += text.size();
    return;
  }
  SimpleTextRun* run = CurrentRun();
  // A run made with the interned current style has that style; others are
  // compared property by property, and only when the text may extend them.
  const bool may_extend = run->LinkTarget().empty() && (run->Flags() & ElementFlags::kReaderMark) != 0;
  bool same_style = false;
  if (may_extend) {
    const StyleHandle& link = run->TextStyleLink();
    same_style = (m_interned_valid && link == m_interned) || (!m_matching.IsEmpty() && link == m_matching);
    if (!same_style && run->TextStyle() != nullptr && run->TextStyle()->EqualsTextProps(m_current)) {
      same_style = true;
      m_matching = link;
    }
  }
  if (same_style) {
    m_extending = run;
    if (m_pending.empty()) m_pending_at = m_cursor;
    m_pending.append(text.Data() != nullptr ? text.Data() : "", text.size());
    m_cursor += text.size();
    return;
  }
  SplitRunAtCursor();
  run = CurrentRun();
  if (run->Text().empty() && run->LinkTarget().empty()) {
    run->TextStyleLink() = InternCurrentStyle();
    run->SetText(text);
    run->SetFlags(ElementFlags::kReaderMark);
    m_cursor = text.size();
    return;
  }
  SimpleTextRun* next = AddTextRun(*EnclosingParagraph(), text, InternCurrentStyle(), kInsertAfter, static_cast<iContentElement*>(run));
  EnterNewRun(next, text.size());
  next->SetFlags(ElementFlags::kReaderMark);
}

void HTMLToLayout::InsertLinkText(const StringRef& text) {
  // In an open paragraph: the steps make the link run after the current
  // run, split at the cursor, and it becomes the writer's run.
  m_steps->Load();
  EnterLinkRun(m_steps->HyperLinkRun(text), text.size());
}

void HTMLToLayout::EnterLinkRun(iContentElement* link, UInt32 length) {
  auto* run = As<SimpleTextRun>(link, TypeMask::kTextRun);
  if (run == nullptr || run == CurrentRun()) throw std::bad_alloc();
  EnterNewRun(run, length);
}

void HTMLToLayout::BeginParagraph(const iTextStyle& style, const StyleHandle* own) {
  SimpleParagraph* paragraph = EnclosingParagraph();
  iContentNode* container = EnclosingContainer();
  if (container == nullptr)
    throw LayoutAssertException("(EnclosingContainer())", __LINE__, ReaderText::kMarkupSource, "BeginParagraph",
                                "EnclosingContainer()");
  SplitRunAtCursor();
  SimpleTextRun* run = CurrentRun();
  // The new paragraph's own style takes every property of the given one.
  const iParagraphStyle* given = style.AsParagraphStyle();
  const StyleHandle paragraph_style =
      own != nullptr ? m_sharing->ShareParagraphStyle(own->index)
                     : Styles().CreateParagraphStyleFrom(given != nullptr ? *given : *EnclosingParagraph()->ParagraphStyle());
  SimpleParagraph* next = AddParagraph(*container, paragraph_style, kInsertAfter, static_cast<iContentElement*>(paragraph));
  if (next == nullptr) throw std::bad_alloc();
  next->SetFlags(ElementFlags::kReaderMark);
  if (given == nullptr && own == nullptr) {
    if (iParagraphStyle* mine = Styles().GetParagraphStyle(next->ParagraphStyleLink().index)) mine->CopyFrom(style);
  }
  // What follows the cursor moves on into the new paragraph.
  iContentElement* moved = run->Next();
  if (moved != nullptr) paragraph->SetFlags(ElementFlags::kReaderSplit);
  iContentElement* first_moved = moved;
  while (moved != nullptr) {
    iContentElement* after = moved->Next();
    paragraph->MoveChild(moved, next, kInsertAtPosition, PositionRef(-1));
    moved = after;
  }
  m_path.Pop();
  m_path.SetBack(next);
  m_extending = nullptr;
  SimpleTextRun* start = As<SimpleTextRun>(first_moved, TypeMask::kTextRun);
  if (start == nullptr) {
    start = AddTextRun(*next, StringRef(), run->TextStyleLink(), kInsertAtPosition, PositionRef(0));
    if (start == nullptr) throw std::bad_alloc();
    start->SetFlags(ElementFlags::kReaderMark);
  }
  m_path.Push(start);
  m_cursor = 0;
  SetCurrentStyle(style);
  if (m_list_depth == -1) next->RemoveListItem();
  m_paragraph_open = true;
}

const iTextStyle& HTMLToLayout::ResolveHeadingStyle(Int32 level) {
  if (!(1 <= level && level <= 6))
    throw LayoutAssertException("(1 <= level && level <= 6)", __LINE__, ReaderText::kMarkupSource,
                                "ResolveHeadingStyle", "1 <= level && level <= 6");
  iStyleManager& styles = Styles();
  for (Int32 l = level; l >= 1; --l) {
    const std::string name = "Heading" + std::to_string(l);
    const StyleHandle h = styles.FindNamedParagraphStyle(StringRef(name));
    if (!h.IsEmpty()) {
      if (const iParagraphStyle* s = styles.GetParagraphStyle(h.index)) return *s;
    }
  }
  return BaseStyle();
}

void HTMLToLayout::InsertRule() {
  // The text after the cursor belongs after the rule; the rest of the run
  // is the writer's own. The markup steps then end the paragraph: the rule
  // stands alone at the start of a new one, and the text after it goes
  // into a further paragraph.
  SplitRunAtCursor();
  WriterSteps& steps = *m_steps;
  steps.Load();
  steps.SetAccountedLength(CurrentRun()->Text().size());
  steps.Break(4);
  auto* paragraph = As<SimpleParagraph>(steps.At(1), TypeMask::kParagraphKind);
  auto* start = As<SimpleTextRun>(steps.At(2), TypeMask::kTextRun);
  if (paragraph == nullptr || start == nullptr || paragraph == EnclosingParagraph()) throw std::bad_alloc();
  // A rule inside a list item is no item of its own: it takes no label and
  // no number from the list.
  paragraph->RemoveListItem();
  m_path.Pop();
  m_path.SetBack(paragraph);
  m_path.Push(start);
  m_cursor = 0;
  m_extending = nullptr;
  m_paragraph_open = false;
}

void HTMLToLayout::InsertLineBreak() {
  m_steps->Load();
  m_steps->Break(3);
  if (!m_link.empty()) EnterLinkRun(m_steps->CurrentRun(), 1);
}

SimpleListStyleLevel* HTMLToLayout::BeginList(bool ordered) {
  Flush();
  ++m_list_depth;
  iStyleManager& styles = Styles();
  if (m_list_style.IsEmpty()) m_list_style = styles.CreateListStyle();
  iListStyle* held = styles.GetListStyle(m_list_style.Handle().index);
  auto* list_style = held != nullptr && typeid(*held) == typeid(SimpleListStyle) ? static_cast<SimpleListStyle*>(held)
                                                                                 : dynamic_cast<SimpleListStyle*>(held);
  if (list_style == nullptr || m_list_depth >= kListLevels) return nullptr;
  SimpleListStyleLevel& level = list_style->MutableLevel(static_cast<UInt32>(m_list_depth));
  level.SetOrdered(ordered);
  const Int32 preset = (ordered ? 3 : 0) + m_list_depth % 3;
  if (m_sharing != nullptr) {
    level.SetLabelStyleHandle(ListLabelStyle(preset));
    for (const std::string& value : m_preset_list_styles[preset]) ApplyCssListStyleType(level, StringRef(value));
    return &level;
  }
  const StyleHandle paragraph = styles.CreateParagraphStyle();
  iParagraphStyle* own = styles.GetParagraphStyle(paragraph.index);
  if (own == nullptr) throw std::bad_alloc();
  own->SetStartIndent((m_list_depth + 1) * 36.0);
  own->SetTextIndent(-18.0);
  level.SetLabelStyleHandle(paragraph);
  MarkupListLevel css(level, styles.GetParagraphStyle(paragraph.index));
  ApplyCSS(StringRef(kListPresets[preset]), nullptr, &css, m_root_style);
  return &level;
}

StyleHandle HTMLToLayout::ListLabelStyle(Int32 preset) {
  const std::size_t slot = static_cast<std::size_t>(m_list_depth) * 6 + static_cast<std::size_t>(preset);
  if (slot >= m_label_templates.size()) m_label_templates.resize(slot + 1);
  StyleHandle& made = m_label_templates[slot];
  if (made.IsEmpty()) {
    // The first label style of this depth and preset is made as it always
    // was; its preset's "list-style" value is kept for the levels after.
    made = m_sharing->CreateParagraphStyle();
    iParagraphStyle* own = m_sharing->GetParagraphStyle(made.index);
    own->SetStartIndent((m_list_depth + 1) * 36.0);
    own->SetTextIndent(-18.0);
    PresetReader reader(own);
    ApplyCSS(StringRef(kListPresets[preset]), nullptr, &reader, m_root_style);
    m_preset_list_styles[preset] = reader.TakeListStyles();
  }
  return m_sharing->ShareParagraphStyle(made.index);
}

StyleHandle HTMLToLayout::ListItemStyleTemplate() {
  const std::size_t slot = static_cast<std::size_t>(m_list_depth + 1);
  if (slot >= m_item_templates.size()) m_item_templates.resize(slot + 1);
  StyleHandle& made = m_item_templates[slot];
  if (made.IsEmpty()) {
    made = m_sharing->CreateParagraphStyleFrom(*BaseStyle().AsParagraphStyle());
    iParagraphStyle* own = m_sharing->GetParagraphStyle(made.index);
    own->SetSpaceAfter(0);
    own->SetStartIndent((m_list_depth + 1) * 36.0);
    own->SetTextIndent(-18.0);
  }
  return made;
}

void HTMLToLayout::BeginListItem() {
  // With a sharing manager the item's style is shared from one made with
  // the item values below; otherwise it is copied and then edited.
  const bool shared = m_sharing != nullptr && m_list_depth >= 0 && BaseStyle().AsParagraphStyle() != nullptr;
  StyleHandle own;
  if (shared) own = ListItemStyleTemplate();
  // Items of nested lists belong to the outermost list, at their depth.
  const Int32 level = m_list_depth < kListLevels ? m_list_depth : kListLevels - 1;
  m_steps->Load();
  m_steps->SetItemStyle(shared ? &own : nullptr);
  SimpleParagraph* paragraph =
      As<SimpleParagraph>(m_steps->ListItem(m_list_id, m_list_style.Handle(), level), TypeMask::kParagraphKind);
  m_steps->SetItemStyle(nullptr);
  if (paragraph == nullptr) throw std::bad_alloc();
  if (iListItemInfo* item = paragraph->ListItem()) m_list_id = item->ListId();
  if (!shared) {
    if (iParagraphStyle* mine = Styles().GetParagraphStyle(paragraph->ParagraphStyleLink().index)) {
      mine->SetSpaceAfter(0);
      mine->SetStartIndent((m_list_depth + 1) * 36.0);
      mine->SetTextIndent(-18.0);
    }
  }
  m_last_list_paragraph = paragraph;
  m_last_list_slot = shared ? m_list_depth + 1 : -1;
  m_paragraph_open = true;
}

void HTMLToLayout::EndList() {
  if (m_list_depth < 0) return;
  --m_list_depth;
  if (m_list_depth != -1) return;
  if (m_last_list_paragraph != nullptr) {
    const Int32 index = m_last_list_paragraph->ParagraphStyleLink().index;
    iParagraphStyle* own = Styles().GetParagraphStyle(index);
    const iParagraphStyle* base_paragraph = own != nullptr ? BaseStyle().AsParagraphStyle() : nullptr;
    if (base_paragraph != nullptr) {
      const bool automatic = base_paragraph->GetSpaceAfterAuto();
      const double after = automatic ? 0.0 : base_paragraph->GetSpaceAfter();
      if (!EndSharedListItem(index, automatic, after)) {
        if (automatic) own->SetSpaceAfterAuto(true);
        else own->SetSpaceAfter(after);
      }
    }
  }
  m_list_id = static_cast<Int32>(0x80000000u);
  m_list_style.Assign(StyleHandle());
  m_last_list_paragraph = nullptr;
  m_last_list_slot = -1;
}

bool HTMLToLayout::EndSharedListItem(Int32 index, bool automatic, double after) {
  // (A space after that equals nothing, NaN, is never looked up.)
  if (m_sharing == nullptr || m_last_list_slot < 0 || std::isnan(after) ||
      static_cast<std::size_t>(m_last_list_slot) >= m_item_templates.size())
    return false;
  const StyleHandle& made = m_item_templates[static_cast<std::size_t>(m_last_list_slot)];
  if (made.IsEmpty()) return false;
  // Only an item whose style still holds its template's very content is
  // known to take the values the ended items of that template took.
  if (!m_sharing->HoldsParagraphContent(index, m_sharing->CommittedParagraphContent(made.index))) return false;
  for (const EndedItemStyle& e : m_ended_items) {
    if (e.slot == m_last_list_slot && e.automatic == automatic && e.after == after) {
      m_sharing->AssignParagraphContent(index, e.content);
      return true;
    }
  }
  // The first of its kind is edited as always, and what it became is kept.
  iParagraphStyle* own = m_sharing->GetParagraphStyle(index);
  if (automatic) own->SetSpaceAfterAuto(true);
  else own->SetSpaceAfter(after);
  m_ended_items.push_back(EndedItemStyle{m_last_list_slot, automatic, after, m_sharing->CommittedParagraphContent(index)});
  return true;
}

const iTextStyle& HTMLToLayout::NearestOwnStyle() const {
  for (auto it = m_node_stack.rbegin(); it != m_node_stack.rend(); ++it)
    if (it->m_style) return *it->m_style;
  return BaseStyle();
}

iTextStyle& HTMLToLayout::StyleToModify() {
  Entry& top = m_node_stack.back();
  if (!top.m_style) {
    std::unique_ptr<SimpleTextStyle> copy;
    if (!m_spare_styles.empty()) {
      copy = std::move(m_spare_styles.back());
      m_spare_styles.pop_back();
    } else {
      copy = std::make_unique<SimpleTextStyle>();
    }
    // Below the top: the top has no own style yet.
    CopyResolved(*copy, NearestOwnStyle(), true);
    top.m_style = std::move(copy);
  }
  return *top.m_style;
}

void HTMLToLayout::StartElement(const HTMLTagRecord& tag) {
  if (m_node_stack.size() >= kMaxOpenElements)
    ThrowTemplateError("m_node_stack.size() < kMaxOpenElements", __LINE__, ReaderText::kMarkupSource,
                       "StartElement", ReaderText::kNestingTooDeep);
  m_node_stack.push_back(Entry{tag.kind, nullptr});
  SimpleListStyleLevel* list_level = nullptr;
  switch (tag.kind) {
    case HTMLTag::kP: BeginParagraph(BaseStyle()); break;
    case HTMLTag::kA:
      // Only web and mail links are kept; any other target reads as no link.
      if (const HTMLAttribute* href = tag.Find(StringRef("href")); href != nullptr &&
                                                                    (href->value.empty() || IsAllowedLinkTarget(href->value))) {
        m_link = href->value.ToStdString();
        iTextStyle& s = StyleToModify();
        s.SetColor(TextColor{kBlue, false});
        s.SetUnderlineStyle(2);
      }
      break;
    case HTMLTag::kB: case HTMLTag::kStrong: StyleToModify().SetBold(true); break;
    case HTMLTag::kEm: case HTMLTag::kI: StyleToModify().SetItalic(true); break;
    case HTMLTag::kU: case HTMLTag::kIns: StyleToModify().SetUnderlineStyle(2); break;
    case HTMLTag::kOl:
      list_level = BeginList(true);
      // A list too deep for a level of its own has no start to set.
      if (const HTMLAttribute* start = list_level != nullptr ? tag.Find(StringRef("start")) : nullptr) {
        int value = 0;
        if (!start->value.ToInt(value)) ParseError(0, StringRef(ReaderText::kListStartNotNumber));
        else list_level->SetNumberingStart(value < 0 ? 0 : value);
      }
      break;
    case HTMLTag::kUl: list_level = BeginList(false); break;
    case HTMLTag::kLi: BeginListItem(); break;
    case HTMLTag::kH1: case HTMLTag::kH2: case HTMLTag::kH3: case HTMLTag::kH4: case HTMLTag::kH5:
    case HTMLTag::kH6: {
      const iTextStyle& heading = ResolveHeadingStyle(tag.kind - HTMLTag::kH1 + 1);
      BeginParagraph(heading);
      break;
    }
    default: break;
  }
  if (const HTMLAttribute* style = tag.Find(StringRef("style"))) {
    if (list_level != nullptr) {
      const StyleHandle label = list_level->GetLabelStyleHandle();
      MarkupListLevel css(*list_level, Styles().GetParagraphStyle(label.index));
      ApplyCSS(style->value, &StyleToModify(), &css, m_root_style);
    } else {
      ApplyCSS(style->value, &StyleToModify(), nullptr, m_root_style);
    }
  }
  if (m_node_stack.back().m_style) SetCurrentStyle(*m_node_stack.back().m_style);
}

void HTMLToLayout::EndElement(const HTMLTagRecord& tag) {
  if (!(!m_node_stack.empty() && m_node_stack.back().m_tag == tag.kind))
    ThrowTemplateError("!m_node_stack.empty() && m_node_stack.back().m_tag == el.m_tag", __LINE__,
                       ReaderText::kMarkupSource, "EndElement", ReaderText::kMismatchedTags);
  const bool had_style = m_node_stack.back().m_style != nullptr;
  if (had_style) m_spare_styles.push_back(std::move(m_node_stack.back().m_style));
  m_node_stack.pop_back();
  if (had_style) SetCurrentStyle(NearestOwnStyle());
  switch (tag.kind) {
    case HTMLTag::kP: case HTMLTag::kLi: m_paragraph_open = false; break;
    case HTMLTag::kA: m_link.clear(); break;
    case HTMLTag::kOl: case HTMLTag::kUl: EndList(); break;
    default: break;
  }
}

void HTMLToLayout::VoidElement(const HTMLTagRecord& tag) {
  if (tag.kind == HTMLTag::kBr) InsertLineBreak();
  else if (tag.kind == HTMLTag::kHr) InsertRule();
}

void HTMLToLayout::Text(const StringRef& text) {
  // Under a link the text is a link run of its own; plain text goes through
  // the steps, which open a paragraph when none is.
  if (!m_link.empty()) {
    if (!m_paragraph_open) BeginParagraph(BaseStyle());
    InsertLinkText(text);
    return;
  }
  m_steps->Load();
  m_steps->Text(text);
}

void HTMLToLayout::Space(const StringRef&) {
  if (m_paragraph_open) InsertText(StringRef(" "));
}

void HTMLToLayout::ParseError(UInt32, const StringRef& message) {
  if (!m_warnings) return;
  const std::string text = std::string(ReaderText::kHtmlParseErrorPrefix) + message.ToStdString();
  m_warnings(StringRef(text), 1, 333, ReaderText::kMarkupSource, 3);
}

}  // namespace Template
}  // namespace Layout
}  // namespace zel
