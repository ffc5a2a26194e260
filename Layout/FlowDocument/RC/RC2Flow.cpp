/*
 * Builds a flow document from rich text or plain contents while the RCToFlowImpl constructor runs;
 * RC2Flow only forwards to that object. Descriptor defaults go into the document's root style
 * first, then RCParser turns XML events into paragraphs, runs and line feeds, or ReadPlainText
 * splits the text at line breaks. Both paths share m_container, which receives new paragraphs, and
 * m_paragraph, the one being filled. Style strings are applied by the declaration functions, which
 * call back through iRichTextStyleTarget for the paragraph style, the alpha and the vertical
 * alignment.
 */
#include "Layout/FlowDocument/RC/RC2Flow.h"

#include <cmath>
#include <cstring>

#include "Common/CSSText.h"
#include "Common/Exception.h"
#include "Expat/XMLParser.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/RC/RCStyleDeclarations.h"
#include "Layout/FlowDocument/ReaderHelpers.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Template/ReaderMessages.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"

namespace zel {
namespace Layout {

namespace {

constexpr Int32 kLineFeedSignal = 3;

// The local part of an element name: after a namespace URI ("uri@p") or a
// prefix ("x:p").
StringRef LocalName(const char* name) {
  const StringRef all(name, static_cast<UInt32>(std::strlen(name)));
  const int at = all.FindLastChar('@');
  const int colon = all.FindLastChar(':');
  // The later separator wins, so a colon inside the URI does no harm: in "urn:a@p" the '@' at 5
  // beats the colon at 3 and leaves "p". With neither present the whole name is returned.
  const int cut = at > colon ? at : colon;
  return cut >= 0 ? all.SubStr(static_cast<UInt32>(cut) + 1) : all;
}

// The sequence length picks the ranges, so a code point is only compared with those its encoding
// can hold; a length of 0 or 1 is never right-to-left.
bool InRightToLeftRange(UInt32 cp, UInt32 bytes) {
  switch (bytes) {
    case 2: return (cp >= 0x0590 && cp <= 0x06FF) || (cp >= 0x0750 && cp <= 0x07FF);
    case 3:
      return (cp >= 0x0870 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
    case 4:
      return (cp >= 0x10E60 && cp <= 0x10E7F) || (cp >= 0x1EC70 && cp <= 0x1ECBF) ||
             (cp >= 0x1ED00 && cp <= 0x1ED4F) || (cp >= 0x1EE00 && cp <= 0x1EEFF);
    default: return false;
  }
}

// The code point of a text that is exactly one UTF-8 sequence of 2 to 4
// bytes (by its lead byte), and that length; 0 otherwise.
UInt32 SingleSequence(const StringRef& text, UInt32& cp) {
  const UInt32 n = text.size();
  // A single ASCII byte also gives 0: it is already one character, so AddRun has nothing to
  // correct.
  if (n < 2 || n > 4) return 0;
  const Byte lead = static_cast<Byte>(text[0]);
  UInt32 length = 0;
  // The mask keeps the payload bits of the lead byte. For D7 90, cp starts as 0x17 and the loop
  // below makes it (0x17 << 6) | 0x10 = 0x5D0. cp may be written even when the result is 0, so
  // callers must test the length first.
  if ((lead & 0xE0) == 0xC0) { length = 2; cp = lead & 0x1F; }
  else if ((lead & 0xF0) == 0xE0) { length = 3; cp = lead & 0x0F; }
  else if ((lead & 0xF8) == 0xF0) { length = 4; cp = lead & 0x07; }
  if (length != n) return 0;
  for (UInt32 i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<Byte>(text[i]) & 0x3F);
  return length;
}

}  // namespace

class RCToFlowImpl final : public iFlowDocumentProvider, public iRichTextStyleTarget {
 public:
  RCToFlowImpl(const StringRef& rich_text, const TextAppearanceDescriptor& d);

  SimpleFlowDocument* GetDocument() override { return m_document.get(); }
  const SimpleFlowDocument* GetConstDocument() const override { return m_document.get(); }
  SimpleFlowDocument* GetFlowDocument() override { return GetDocument(); }
  bool IsReady() const override { return true; }
  void Refresh() override {}
  SimplePaginationOptions* GetDocumentOptions() override {
    return m_document ? &m_document->GetPaginationOptions() : nullptr;
  }
  std::shared_ptr<SimpleFlowDocument> Shared() const { return m_document; }

  // While the default and body styles are read there is no paragraph, so their text-align and
  // line-height land in the root style and hold for the whole document. Later they reach the
  // current paragraph alone.
  iParagraphStyle& ParagraphStyleForDeclarations() override {
    if (m_paragraph != nullptr) {
      if (iParagraphStyle* own = OwnStyle(*m_paragraph)) return *own;
    }
    return DefaultStyle();
  }
  UInt8 ColorAlpha() const override { return m_alpha; }
  void ApplyVerticalAlignment(const StringRef& value) override;

  void StartParagraph();
  void CloseDirection();
  void AddRun(const StringRef& text, const StringRef& style_string);
  void AddLineFeed();
  // The paragraph's own style also serves as the text style here, so a font or colour on a p
  // element is stored with the paragraph and not with a run.
  void ApplyToParagraph(const StringRef& style_string) {
    if (m_paragraph == nullptr) return;
    if (iParagraphStyle* own = OwnStyle(*m_paragraph)) ApplyStyleString(*this, *own, style_string);
  }
  void ApplyBodyStyle(const StringRef& style_string) { ApplyStyleString(*this, DefaultStyle(), style_string); }

  bool centred = false;
  bool starts_at_top = true;

 private:
  // The cast is unchecked: it relies on CreateFlowDocument giving the document a
  // FrugalStyleManager.
  FrugalStyleManager& Styles() { return static_cast<FrugalStyleManager&>(*m_document->GetStyleManager()); }
  iParagraphStyle& DefaultStyle() {
    // The manager's root style: the one object that is the default
    // paragraph and text style of the document.
    return const_cast<iParagraphStyle&>(Styles().GetDefaultParagraphStyle());
  }
  iParagraphStyle* OwnStyle(SimpleParagraph& paragraph) {
    return Styles().GetParagraphStyle(paragraph.ParagraphStyleLink().index);
  }
  void ApplyDescriptor(const TextAppearanceDescriptor& d);
  void ApplyFontFace(const TextAppearanceDescriptor& d);
  void ReadRichText(const StringRef& rich_text, const StringRef& contents);
  void ReadPlainText(const StringRef& source);

  // Must stay declared before m_container, whose initialiser asks this document for its current
  // section.
  std::shared_ptr<SimpleFlowDocument> m_document;
  // The current section at first, later the group inside m_box once a vertical alignment is
  // applied.
  iContentNode* m_container;
  SimpleFloatingBox* m_box = nullptr;
  SimpleParagraph* m_paragraph = nullptr;
  // Characters of the current paragraph, and below it those found right-to-left; StartParagraph
  // resets both and CloseDirection compares them.
  Int32 m_chars = 0;
  Int32 m_rtl = 0;
  // Fixed by ApplyDescriptor before the first colour is set, since each colour takes its alpha
  // from here.
  UInt8 m_alpha = 255;
};

// The XML event handler while the rich text is read.
class RCParser final : public XML::XMLParser {
 public:
  RCParser(Filters::FilterReader& reader, RCToFlowImpl& impl, const StringRef& contents)
      : XMLParser(reader, false), m_impl(impl), m_guide(contents) {}

  void StartElement(const char* name, const char** attributes) override {
    // XML allows an attribute name once per element: the first "style" is
    // the only one.
    if (const char* const* style = FindAttribute(attributes, StringRef("style")))
      m_style = style[1] != nullptr ? style[1] : "";
    // A style on any other element, such as span, is not applied here: it waits in m_style for the
    // character data that follows, until an end tag clears it.
    const StringRef local = LocalName(name);
    // A p opens no paragraph: the body start or the previous p end has already made the one that
    // is styled here.
    if (local == StringRef("p")) {
      m_impl.ApplyToParagraph(StringRef(m_style));
      m_style.clear();
    } else if (local == StringRef("body")) {
      // Must precede StartParagraph: the declarations then still reach the default style, and a
      // vertical alignment can create its box before the first paragraph is placed.
      m_impl.ApplyBodyStyle(StringRef(m_style));
      m_impl.StartParagraph();
      m_style.clear();
    }
  }

  void EndElement(const char* name) override {
    // Opens the paragraph for the next p. After a lone newline one is already open, and a second
    // would show as an empty line.
    if (!m_newline && LocalName(name) == StringRef("p")) m_impl.StartParagraph();
    m_style.clear();
    // No StartParagraph follows the last text, so the direction of the final paragraph is settled
    // here.
    if (m_depth == 0) m_impl.CloseDirection();
  }

  // Expat has decoded the references once; the text is taken as it is.
  void CharacterData(const char* bytes, UInt32 length) override {
    StringRef text(bytes, length);
    m_newline = false;
    // Expat reports a line break in the text as a call of its own, so a one-byte test is enough to
    // find it.
    if (length == 1 && (bytes[0] == '\n' || bytes[0] == '\r')) {
      m_impl.StartParagraph();
      UInt32 n = 0;
      while (n < m_guide.size() && (m_guide[n] == '\n' || m_guide[n] == ' ')) ++n;
      // The guide drops its own line breaks and spaces at this point, so that matching resumes at
      // the next visible text.
      m_guide.RemovePrefix(n);
      m_newline = true;
      return;
    }
    const StringRef style(m_style);
    if (m_guide.empty()) {
      m_impl.AddRun(text, style);
      return;
    }
    // The plain contents guide the text, because they can hold line breaks the XML lacks. Text
    // "abcd" with guide "ab\ncd" gives the run "ab", a line feed and the run "cd". The guide's
    // position carries over to the next call, so one line may span several elements.
    while (!text.empty()) {
      UInt32 common = 0;
      while (common < text.size() && common < m_guide.size() && text[common] == m_guide[common]) ++common;
      m_impl.AddRun(text.SubStr(0, common), style);
      text.RemovePrefix(common);
      m_guide.RemovePrefix(common);
      if (m_guide.StartsWithChar('\n')) {
        m_impl.AddLineFeed();
        m_guide.RemovePrefix(1);
        continue;
      }
      if (!text.empty()) {
        // The two texts differ from here on, so the guide is dropped for the rest of the document
        // and later text is added unsplit.
        m_guide = StringRef();
        m_impl.AddRun(text, style);
        return;
      }
    }
  }

 private:
  RCToFlowImpl& m_impl;
  std::string m_style;
  StringRef m_guide;
  bool m_newline = false;
};

RCToFlowImpl::RCToFlowImpl(const StringRef& rich_text, const TextAppearanceDescriptor& d)
    : m_document(CreateFlowDocument()), m_container(m_document->GetCurrentSection()) {
  // Defaults come first: reading the text uses m_alpha, and a body style must be able to override
  // what the descriptor set.
  ApplyDescriptor(d);
  ReadRichText(rich_text, StringRef(d.contents));
}

void RCToFlowImpl::ApplyDescriptor(const TextAppearanceDescriptor& d) {
  iParagraphStyle& style = DefaultStyle();
  // Quadding 0, 1, 2 becomes justification 1, 3, 2, the same codes ApplyDeclaration uses for
  // text-align. It is set before the default style, whose text-align therefore wins.
  if (d.quadding != -1) style.SetJustification(d.quadding == 1 ? 3 : d.quadding == 2 ? 2 : 1);
  // Truncates, so an opacity of 0.5 gives 127. Not-a-number fails the first comparison and keeps
  // 255.
  if (d.opacity < 1) m_alpha = d.opacity > 0 ? static_cast<UInt8>(d.opacity * 255.0) : 0;
  const bool no_default_style = d.default_style.empty();
  if (!no_default_style) {
    ApplyStyleString(*this, style, StringRef(d.default_style));
  } else {
    // Not-a-number and infinite values fail the comparisons and are skipped.
    if (d.horizontal_scaling > 0 && std::isfinite(d.horizontal_scaling)) style.SetXScaling(d.horizontal_scaling / 100);
    if (d.leading > 0) style.SetLineHeightExactly(std::fmin(d.leading, kMaxRichTextPoints));
    // The style counts spacing in fortieths of a point: 0.5 becomes 20.
    if (d.char_spacing > 0) style.SetSpacingAdjustment(RoundToInt32(d.char_spacing * 40));
  }
  // The DA colour, font and size fill in when there is no default style; otherwise each needs its
  // use flag, and coming after the default style it then overrides that.
  if (d.use_da_color || no_default_style)
    style.SetColor(TextColor{(UInt32{m_alpha} << 24) | (d.color & 0xFFFFFFu), false});
  if (d.use_da_font || no_default_style) ApplyFontFace(d);
  if ((d.use_da_size || no_default_style) && d.font_size > 0)
    style.SetFontSize(std::fmin(d.font_size, kMaxRichTextPoints));
}

void RCToFlowImpl::ApplyFontFace(const TextAppearanceDescriptor& d) {
  iParagraphStyle& style = DefaultStyle();
  if (d.has_font_descriptor) {
    try {
      const std::string& name = !d.descriptor_family.empty() ? d.descriptor_family : d.descriptor_font_name;
      // Thrown to the handler below, so a descriptor without a name ends in the same DA fallback
      // as one whose name cannot be applied.
      if (name.empty())
        throw Common::Exception("!name.empty()", __LINE__, ReaderText::kRichTextSource, "ApplyFontFace",
                                ReaderText::kFontNameMissing, Common::Exception::Code(0));
      ApplyFontName(style, StringRef(name));
      // Only adds to what a "-Bold" suffix has already set: 700 turns bold on, while 699 leaves it
      // as it was.
      if (d.descriptor_weight > 699) style.SetBold(true);
      if (d.descriptor_italic) style.SetItalic(true);
      return;
    } catch (const Common::Exception&) {
      // Falls back to the DA font below.
    }
  }
  if (!d.da_font_name.empty()) {
    try {
      ApplyFontName(style, StringRef(d.da_font_name));
    } catch (const Common::Exception&) {
    }
  }
}

void RCToFlowImpl::ReadRichText(const StringRef& rich_text, const StringRef& contents) {
  // The first byte alone decides. Text that begins with anything else, even a space, takes the
  // plain path, where it is used only if the contents are empty.
  if (!rich_text.empty() && rich_text[0] == '<') {
    Filters::ExtBufInputFilter input(rich_text);
    Filters::FilterReader reader(input);
    RCParser parser(reader, *this, contents);
    parser.ParseToEnd();
    return;
  }
  ReadPlainText(!contents.empty() ? contents : rich_text);
}

void RCToFlowImpl::ReadPlainText(const StringRef& source) {
  StringRef rest = source;
  if (rest.empty()) return;
  for (;;) {
    // Each break starts a paragraph, so "a\n\nb" leaves an empty one between the two. "\r\n"
    // counts as one break.
    while (!rest.empty() && (rest[0] == '\r' || rest[0] == '\n')) {
      StartParagraph();
      const bool crlf = rest[0] == '\r' && rest.size() > 1 && rest[1] == '\n';
      rest.RemovePrefix(crlf ? 2 : 1);
    }
    const UInt32 end = rest.FindAny(StringRef("\r\n"));
    AddRun(end == StringRef::npos ? rest : rest.SubStr(0, end), StringRef());
    if (end == StringRef::npos) return;
    // The break itself stays in rest for the loop above, which turns it into the next paragraph.
    rest.RemovePrefix(end);
  }
}

void RCToFlowImpl::CloseDirection() {
  // True when more than half are right-to-left: 3 of 5 gives 5 < 6, while 2 of 4 gives 4 < 4 and
  // fails, as does an empty paragraph.
  if (m_paragraph != nullptr && m_chars < 2 * m_rtl) {
    if (iParagraphStyle* own = OwnStyle(*m_paragraph)) own->SetDisplayRtl(true);
  }
}

void RCToFlowImpl::StartParagraph() {
  // Has to run before m_paragraph and the counters are replaced, as it judges the paragraph that
  // ends here.
  CloseDirection();
  m_paragraph = AddParagraph(*m_container, kInsertAtPosition, PositionRef(-1));
  if (m_paragraph == nullptr) throw std::bad_alloc();
  m_chars = 0;
  m_rtl = 0;
}

void RCToFlowImpl::AddRun(const StringRef& text, const StringRef& style_string) {
  // Plain text without a leading break, and XML text outside a body, arrive with no paragraph
  // open.
  if (m_paragraph == nullptr) StartParagraph();
  SimpleTextRun* run = m_paragraph->AppendDefaultStyledRun(&text);
  if (run == nullptr) throw std::bad_alloc();
  if (!style_string.empty()) {
    if (iTextStyle* style = Styles().GetTextStyle(run->TextStyleLink().index)) {
      const CssDeclarations declarations = ParseCssDeclarations(style_string);
      for (const auto& [name, value] : declarations.GetProperties())
        ApplyDeclaration(*this, *style, StringRef(name), StringRef(value));
    }
  }
  // Counts bytes first; a run that is one multi-byte sequence is then reduced to a single
  // character, so a three-byte one adds 3 - 2 = 1. Only such runs can add to m_rtl.
  m_chars += static_cast<Int32>(text.size());
  UInt32 cp = 0;
  if (const UInt32 length = SingleSequence(text, cp)) {
    m_chars -= static_cast<Int32>(length - 1);
    if (InRightToLeftRange(cp, length)) ++m_rtl;
  }
}

void RCToFlowImpl::AddLineFeed() {
  if (m_paragraph == nullptr) StartParagraph();
  if (m_paragraph->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), kLineFeedSignal) == nullptr)
    throw std::bad_alloc();
}

void RCToFlowImpl::ApplyVerticalAlignment(const StringRef& value) {
  // Alignment is accepted only while the container holds no text run, since existing text is not
  // moved into the box.
  const bool has_content = ContainsTextRun(m_container->FirstChild());
  if (m_box == nullptr) {
    if (has_content) return;
    m_box = m_container->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
    if (m_box == nullptr) throw std::bad_alloc();
    SimpleGroup* group = m_box->AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
    if (group == nullptr) throw std::bad_alloc();
    // Paragraphs started from now on go into the group and so move with the box.
    m_container = group;
    starts_at_top = false;
  } else if (has_content) {
    return;
  }
  // An unrecognised value leaves the alignment of the box unset, but the box stays in use.
  if (value == StringRef("bottom")) {
    m_box->SetVerticalAlignment(3);
  } else if (value == StringRef("center")) {
    centred = true;
    m_box->SetVerticalAlignment(2);
  }
}

// All reading happens here, so an exception from it leaves the constructor and no RC2Flow exists.
RC2Flow::RC2Flow(const StringRef& rich_text, const TextAppearanceDescriptor& descriptor)
    : m_impl(std::make_unique<RCToFlowImpl>(rich_text, descriptor)) {}
// Defined here because the unique_ptr needs the complete RCToFlowImpl to delete it.
RC2Flow::~RC2Flow() = default;
SimpleFlowDocument* RC2Flow::GetDocument() { return m_impl->GetDocument(); }
const SimpleFlowDocument* RC2Flow::GetConstDocument() const { return m_impl->GetConstDocument(); }
SimpleFlowDocument* RC2Flow::GetFlowDocument() { return m_impl->GetFlowDocument(); }
bool RC2Flow::IsReady() const { return m_impl->IsReady(); }
void RC2Flow::Refresh() { m_impl->Refresh(); }
SimplePaginationOptions* RC2Flow::GetDocumentOptions() { return m_impl->GetDocumentOptions(); }
std::shared_ptr<SimpleFlowDocument> RC2Flow::SharedDocument() const { return m_impl->Shared(); }
bool RC2Flow::IsVerticallyCentred() const { return m_impl->centred; }
bool RC2Flow::StartsAtTop() const { return m_impl->starts_at_top; }

}  // namespace Layout
}  // namespace zel
