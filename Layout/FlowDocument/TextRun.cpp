/*
 * Keeps a run's UTF-8 bytes either in a small inline array or in a block from the owner's
 * allocator, edits them, and turns them into layout input. Text replaced or inserted goes through
 * one storing routine that picks the room and writes the closing zero, while erasing shortens the
 * bytes where they are. Edits that add text also report it to the style manager as font usage. For
 * layout, a run gathers following sibling runs of equal style and link into one shared buffer, so
 * they are laid out as one text.
 */
#include "Layout/FlowDocument/TextRun.h"

#include <cstring>
#include <string>

#include "Common/TreeSerializerHooks.h"
#include "Common/Utf8.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/TextRunLayout.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kSource = "Layout/FlowDocument/TextRun";
}  // namespace

// Classifies only the start of the text and returns a code with the bytes it takes; ordinary text
// gives {1, 0}. Both "\r\n" and "\n\r" count as one break of two bytes, {3, 2}, while a lone "\r"
// gets its own code, {5, 1}. Empty text throws, so callers test the size first.
TextSignal GetTextSignal(const StringRef& text) {
  if (text.size() == 0)
    throw LayoutAssertException("(str.size() > 0)", __LINE__, kSource, "GetTextSignal", "str.size() > 0");
  // Read as unsigned bytes, since 0xEF would be negative in a signed char and never match its
  // case.
  const auto* p = reinterpret_cast<const unsigned char*>(text.Data());
  const UInt32 n = text.size();
  switch (p[0]) {
    case '\t': return {2, 1};
    case '\n': return {3, n > 1 && p[1] == '\r' ? 2u : 1u};
    case '\r': return n > 1 && p[1] == '\n' ? TextSignal{3, 2} : TextSignal{5, 1};
    case '\f': return {4, 1};
    case 0xEF:
      if (n >= 3 && p[1] == 0xBB && p[2] == 0xBF) return {7, 3};
      break;
    default: break;
  }
  return {1, 0};
}

iTextRun::~iTextRun() = default;

// The run takes its own reference on the style and gives it back in the destructor. Empty text is
// not stored, so a run without an owner can still be made that way; non-empty text needs the
// owner's allocator.
SimpleTextRun::SimpleTextRun(iContentNodeBase* container, const StringRef& text, const StyleHandle& style)
    : iTextRun(container), m_owner(container != nullptr ? container->Owner() : nullptr), m_style(style) {
  if (!m_style.IsEmpty()) m_style.manager->AddRefTextStyle(m_style.index);
  if (text.size() != 0) {
    try {
      Store(text, true);
      NoteUsed(text);
    } catch (...) {
      // The destructor does not run for an object whose constructor throws, so the style reference
      // is returned here by hand.
      if (!m_style.IsEmpty()) m_style.manager->ReleaseTextStyle(m_style.index);
      throw;
    }
  }
}

SimpleTextRun::~SimpleTextRun() {
  FreeBlock();
  if (!m_style.IsEmpty()) m_style.manager->ReleaseTextStyle(m_style.index);
}

BasicAllocator* SimpleTextRun::Allocator() const { return m_owner != nullptr ? &m_owner->GetAllocator() : nullptr; }

// Only a block from the allocator is freed; the inline array is part of the object. The length is
// left alone, so a caller that goes on using the run must set it.
void SimpleTextRun::FreeBlock() {
  if (m_text != nullptr && m_text != m_inline) {
    if (BasicAllocator* a = Allocator()) a->Free(m_text);
  }
  m_text = nullptr;
  m_capacity = 0;
}

// With grow_only_when_longer, text that fits the present room is written in place and a larger
// block is kept. Without it, the room is chosen afresh for the new length. Capacity counts the
// closing zero, hence n >= m_capacity: a block made for 100 bytes has capacity 101 and takes up to
// 100 again.
void SimpleTextRun::Store(const StringRef& text, bool grow_only_when_longer) {
  const UInt32 n = text.size();
  if (!grow_only_when_longer || n >= m_capacity) {
    BasicAllocator* a = Allocator();
    if (a == nullptr)
      throw LayoutAssertException("(Parent())", __LINE__, kSource, "SetText", "Parent()");
    if (n < kInlineBytes) {
      // The text may lie in the old block: moved before the block goes.
      if (n != 0) std::memmove(m_inline, text.Data(), n);
      m_inline[n] = 0;
      if (m_text != m_inline) FreeBlock();
      m_text = m_inline;
      m_capacity = kInlineBytes;
      m_length = n;
      return;
    }
    // The new block is obtained and filled before the old one goes, so a failed allocation leaves
    // the earlier text in place and the source may lie in the old block.
    auto* block = static_cast<char*>(a->Allocate(size_t{n} + 1));
    if (block == nullptr) throw LayoutException("(block)", __LINE__, kSource, "SetText", "Bad Allocation");
    std::memcpy(block, text.Data(), n);
    block[n] = 0;
    FreeBlock();
    m_text = block;
    m_capacity = n + 1;
  } else {
    if (n != 0) std::memmove(m_text, text.Data(), n);
    m_text[n] = 0;
  }
  m_length = n;
}

void SimpleTextRun::NoteUsed(const StringRef& text) {
  if (m_style.IsEmpty() || text.size() == 0) return;
  if (const iTextStyle* style = m_style.manager->GetTextStyle(m_style.index))
    m_style.manager->RecordFontUsage(*style, text);
}

void SimpleTextRun::SetText(const StringRef& text) {
  if (text == Text()) return;
  Store(text, true);
  NoteUsed(text);
  SetFlags(ElementFlags::kChanged);
}

// A position past the end appends. The result is built in a separate string and then stored with
// room chosen for its exact length; only the inserted part is reported as font usage.
void SimpleTextRun::InsertText(const StringRef& text, UInt32 position) {
  if (text.size() == 0) return;
  const UInt32 at = position < m_length ? position : m_length;
  // Summed in 64 bits so that the check itself cannot wrap; below this limit the 32-bit length and
  // the extra byte for the closing zero also fit.
  if (UInt64{m_length} + text.size() >= 0xFFFFF000u)
    throw LayoutException("(length < kMaxBufferBytes)", __LINE__, kSource, "InsertText",
                          "required buffer exceeds maximum size");
  std::string joined;
  joined.reserve(size_t{m_length} + text.size());
  joined.append(m_text != nullptr ? m_text : "", at);
  joined.append(text.Data(), text.size());
  joined.append(m_text != nullptr ? m_text + at : "", m_length - at);
  Store(StringRef(joined.data(), static_cast<UInt32>(joined.size())), false);
  NoteUsed(text);
  SetFlags(ElementFlags::kChanged);
}

// Erasing 2 bytes at position 1 of "abcdef" moves "def" down and leaves "adef". A range that
// reaches or passes the end just cuts the text at the position, and a position at or past the end
// removes nothing. Positions are bytes, not characters, and the room is never reduced.
void SimpleTextRun::EraseText(UInt32 position, UInt32 count) {
  // In 64 bits: position + count never wraps round to a small number.
  if (UInt64{position} + count < m_length) {
    if (count != 0) {
      std::memmove(m_text + position, m_text + position + count, m_length - position - count);
      m_length -= count;
      m_text[m_length] = 0;
    }
  } else if (position < m_length) {
    m_length = position;
    m_text[m_length] = 0;
  }
  SetFlags(ElementFlags::kChanged);
}

bool SimpleTextRun::CheckElement(ValidationMessages* errors) const {
  if (m_length == 0 || Common::IsUtf8(m_text, m_length)) return true;
  if (errors != nullptr) errors->Add("Bad text run! Not valid utf8.");
  return false;
}

bool SimpleTextRun::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  if (key == Key::Text) {
    SetText(value.AsText());
    return true;
  }
  return iTextRun::SetProperty(key, value, index);
}

iSettableProperties* SimpleTextRun::GetPropertySet(PropertyKey key, UInt32 index) {
  if (key == Key::Style) {
    if (m_style.IsEmpty()) return nullptr;
    iTextStyle* style = m_style.manager->GetTextStyle(m_style.index);
    return style != nullptr ? static_cast<iSettableProperties*>(style) : nullptr;
  }
  return iTextRun::GetPropertySet(key, index);
}

void SimpleTextRun::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  serializer.PutText(static_cast<Int32>(Key::Text), Text());
  SerializeTextStyle(serializer, flags);
}

void SimpleTextRun::Dump(iTreeSerializer& serializer) const {
  serializer.StartObject(StringRef());
  serializer.PutText("Type", "TextRun");
  serializer.PutText("Text", Text());
  serializer.EndObject();
}

// With kShareStyles the copy refers to the same style in the same manager; otherwise the style is
// recreated in the target's manager, and a target without one gives an unstyled copy.
iContentElement* SimpleTextRun::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                         const void* reference) const {
  StyleHandle style;
  if (!m_style.IsEmpty()) {
    if ((copy_flags & CopyFlags::kShareStyles) != 0) {
      style = m_style;
    } else if (iStyleManager* manager = target->StyleManager()) {
      if (const iTextStyle* own = m_style.manager->GetTextStyle(m_style.index)) style = manager->CreateTextStyleFrom(*own);
    }
  }
  const StringRef text = (copy_flags & CopyFlags::kNoText) != 0 ? StringRef() : Text();
  SimpleTextRun* copy = target->AddChild<SimpleTextRun>(mode, reference, text, style);
  if (copy == nullptr) return nullptr;
  copy->SetFlagsWord(Flags());
  if (iResourceProvider* owner = target->Owner()) owner->NotifyElementCopied(this, copy);
  return copy;
}

namespace {

// The run itself for a text run that takes part in gathering, else null.
const SimpleTextRun* AsGatherable(const iConstElement* e) {
  if (e == nullptr || e->IsMutable() || !IsOfKind(e->TypeMask(), TypeMask::kSimpleTextRun)) return nullptr;
  return dynamic_cast<const SimpleTextRun*>(e);
}

// True only when the break is the entire text: "\r\n" qualifies, but "\n\n" does not, as its first
// break covers one byte of two.
bool IsWholeLineBreak(const StringRef& text) {
  if (text.size() == 0) return false;
  const TextSignal signal = GetTextSignal(text);
  return signal.code == 3 && signal.bytes == text.size();
}

}  // namespace

// Starts with this run's text and walks the siblings until one cannot join; that sibling is handed
// on as the place where layout continues.
iMutableElement* SimpleTextRun::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  const iTextStyle* style = EffectiveTextStyle(*this, context);
  const bool all_caps = style != nullptr && style->GetAllCaps();
  const Int32 layout_mode = context->ModeSetting();
  auto buffer = std::make_shared<std::string>();
  // Runs join while the buffer stays inside its inline room.
  const UInt32 capacity = m_length < 512 ? 512 : m_length + 1;
  buffer->reserve(capacity);
  auto add = [&](const SimpleTextRun& run, const iTextStyle* run_style) {
    if (all_caps && run_style != nullptr) {
      buffer->append(UpperCaseForLayout(run.Text(), *run_style, layout_mode));
    } else {
      buffer->append(run.Text().Data() != nullptr ? run.Text().Data() : "", run.Text().size());
    }
  };
  add(*this, style);
  StringRef target = LinkTarget();
  const iConstElement* next = Sibling();
  while (const SimpleTextRun* run = AsGatherable(next)) {
    // Empty and suppressed runs are passed over without ending the gathering, so the runs on
    // either side of them can still join.
    if (run->Text().size() == 0 || run->IsSuppressed(context)) {
      next = run->Sibling();
      continue;
    }
    // With 500 bytes gathered and a capacity of 512, a run of 10 bytes joins and one of 11 does
    // not. A first run of 512 bytes or more sets the capacity to its length plus one, so without
    // capitals nothing joins it. The size tested is that before any upper-casing.
    if (buffer->size() + run->Text().size() >= capacity - 1) break;
    const iTextStyle* run_style = EffectiveTextStyle(*run, context);
    // Either both runs have no style or both have styles with equal text properties; this lets the
    // first run's style and capitals setting serve the whole buffer.
    if (style == nullptr ? run_style != nullptr : (run_style == nullptr || !run_style->EqualsTextProps(*style))) break;
    // A line break alone joins whatever link it sits in and keeps the
    // current target.
    const bool line_break = IsWholeLineBreak(run->Text());
    if (!line_break && !(run->LinkTarget() == target)) break;
    add(*run, run_style);
    if (!line_break) target = run->LinkTarget();
    next = run->Sibling();
  }
  TextLayoutArgs args;
  args.text = StringRef(buffer->data(), static_cast<UInt32>(buffer->size()));
  // The text argument is only a view into the buffer, so the shared pointer travels with it to
  // keep the bytes alive.
  args.buffer = buffer;
  args.context = context;
  args.next = next;
  args.style = style;
  const iContentNodeBase* parent = Parent();
  args.paragraph_style = parent != nullptr ? parent->ChildParagraphStyle() : nullptr;
  args.previous = previous;
  const Int32 text_class = style != nullptr ? style->GetTextClass() : 0;
  // True for classes outside 3 to 8, and so also for a run without a style, whose class counts as
  // 0.
  args.class_split = text_class < 3 || text_class > 8;
  args.link_target = LinkTarget();
  args.source = this;
  return LayOutText(args);
}

SimpleHyperLinkTextRun::SimpleHyperLinkTextRun(iContentNodeBase* container, const StringRef& text,
                                               const StyleHandle& style, const StringRef& target)
    : SimpleTextRun(container, text, style), m_target(target) {}

SimpleHyperLinkTextRun::~SimpleHyperLinkTextRun() = default;

bool SimpleHyperLinkTextRun::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  if (key == Key::HRef) {
    m_target = value.AsText();
    return true;
  }
  return SimpleTextRun::SetProperty(key, value, index);
}

void SimpleHyperLinkTextRun::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  SimpleTextRun::Serialize(serializer, flags);
  serializer.PutText(static_cast<Int32>(Key::HRef), m_target.View());
}

}  // namespace Layout
}  // namespace zel
