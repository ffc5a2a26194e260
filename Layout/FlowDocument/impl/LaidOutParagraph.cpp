#include "Layout/FlowDocument/impl/LaidOutParagraph.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SectionParts.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/SimpleParagraphStyle.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/Tab.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowDocument/impl/LineBreakRules.h"
#include "Layout/FlowOutput/SpanScan.h"
#include "Layout/FlowDocument/impl/LineDecorations.h"
#include "Layout/FlowDocument/impl/LineGeometry.h"
#include "Layout/FlowDocument/impl/ParagraphSteps.h"
#include "Layout/FlowDocument/impl/PageField.h"
#include "Layout/FlowDocument/impl/PageTextFonts.h"
#include "Layout/FlowDocument/impl/ParagraphStructure.h"
#include "Layout/FlowDocument/impl/PaginationRules.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/impl/SimpleListManager.h"
#include "Layout/FlowOutput/LineMarks.h"
#include "Layout/Util/PaginationSupport.h"

namespace zel {
namespace Layout {

namespace {

constexpr Int32 kUnbounded = 0x3FFFFFFF;

Int32 Sat(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, -2147483647 - 1, 2147483647)); }

// The line numbering of the section the paragraph stands in directly, if
// any: paragraphs inside boxes, floats, table cells and other containers
// of a section are not numbered and not counted.
const LineNumbering* SectionNumberingOf(const iContentElement* paragraph) {
  if (paragraph == nullptr) return nullptr;
  const auto* section = dynamic_cast<const DocumentSection*>(paragraph->Parent());
  return section != nullptr ? section->GetLineNumbering() : nullptr;
}

constexpr char kMarkListSymbolBegin[] = "{{ExpectListSymbol}}1";
constexpr char kMarkListSymbolEnd[] = "{{ExpectListSymbol}}0";
constexpr char kMarkTemplateBox[] = "{{template_box}} ";

// Break-mark labels are set small: 6 pt of the sans face.
const iTextStyle& BreakMarkStyle() {
  static const SimpleTextStyle* style = [] {
    auto* s = new SimpleTextStyle();
    s->SetFontSize(6);
    s->SetFontFace(StringRef("Arial"));
    return s;
  }();
  return *style;
}

Int32 TextWidth(iLineTextMeasurer& measurer, const std::string& text, const iTextStyle* style) {
  std::vector<Int32> advances;
  measurer.MeasureCharacters(StringRef(text.data(), static_cast<UInt32>(text.size())), style, advances);
  Int64 sum = 0;
  for (Int32 a : advances) sum += a;
  return Sat(sum);
}

// The glyph runs of a placed line's pieces, in the faces of their styles.
// Linked text is drawn inside its link, named by its run's serial number.
void AddLineGlyphs(PageTextFonts& fonts, const LineBuilder& builder, const std::vector<iMutableElement*>& elements,
                   const BuiltLine& line, const PlacedLine& placed, PageContentBuffer& out) {
  struct Pieces final : PageTextFonts::PieceSource {
    const LineBuilder& b;
    const std::vector<iMutableElement*>& e;
    Pieces(const LineBuilder& builder, const std::vector<iMutableElement*>& elements) : b(builder), e(elements) {}
    StringRef Text(const LinePiece& p) const override { return b.PieceText(p); }
    const iTextStyle* Style(const LinePiece& p) const override {
      return p.item < b.Items().size() ? b.Items()[p.item].style : nullptr;
    }
    StringRef Link(const LinePiece& p) const override {
      return p.item < b.Items().size() ? b.Items()[p.item].link : StringRef();
    }
    UInt32 LinkSerial(const LinePiece& p) const override {
      if (p.item >= b.Items().size()) return 0;
      const UInt32 source = b.Items()[p.item].source;
      return source < e.size() ? e[source]->Serial() : 0;
    }
  } pieces(builder, elements);
  const Int32 x = Sat(static_cast<Int64>(placed.x) - line.start);
  // The text runs of a list label (flagged so by the paragraph that makes
  // them): their glyphs are drawn between the markers that announce and
  // end a list symbol.
  auto is_label = [&](const LinePiece& p) {
    return p.kind == LinePiece::kText && p.item < builder.Items().size() &&
           (builder.Items()[p.item].element_flags & InlineItem::kLabelElement) != 0;
  };
  if (std::none_of(line.pieces.begin(), line.pieces.end(), is_label))
    return fonts.AddLineGlyphs(line, pieces, x, placed.y, out);
  for (std::size_t from = 0; from < line.pieces.size();) {
    const bool label = is_label(line.pieces[from]);
    std::size_t to = from + 1;
    while (to < line.pieces.size() && is_label(line.pieces[to]) == label) ++to;
    BuiltLine part;
    part.ascent = line.ascent;
    part.start = line.start;
    part.pieces.assign(line.pieces.begin() + static_cast<std::ptrdiff_t>(from),
                       line.pieces.begin() + static_cast<std::ptrdiff_t>(to));
    const Int32 at = Sat(static_cast<Int64>(x) + line.pieces[from].x);
    if (label) out.AddText(at, placed.y, kMarkListSymbolBegin);
    fonts.AddLineGlyphs(part, pieces, x, placed.y, out);
    if (label) out.AddText(at, placed.y, kMarkListSymbolEnd);
    from = to;
  }
}

// A line's decorations and break-mark rules, then its labels as glyph runs
// on its baseline (labels need the faces of glyph output).
void AddLineExtrasOutput(PaginationContext& context, const PlacedLine& placed, PageContentBuffer& out) {
  const Int32 origin = Sat(static_cast<Int64>(placed.x) - placed.line.start);
  const Int32 baseline = Sat(static_cast<Int64>(placed.y) + placed.line.ascent);
  if (placed.overlay) out.AddRecordedContent(origin, baseline, placed.overlay);
  PageTextFonts* fonts = context.TextFonts();
  if (fonts == nullptr) return;
  for (const PlacedLine::Label& label : placed.labels) {
    std::vector<GlyphEntry> glyphs;
    const StringRef text(label.text.data(), static_cast<UInt32>(label.text.size()));
    if (!fonts->ShapeText(text, label.style, glyphs) || glyphs.empty()) continue;
    std::shared_ptr<const GlyphRunFont> font = fonts->FontFor(label.style);
    if (font) out.AddGlyphRun(Sat(static_cast<Int64>(origin) + label.x), baseline, std::move(font), std::move(glyphs));
  }
}

// A tab's leader repeated over its width, as many whole copies as fit,
// set flush against the tab's end (the rest of the width stays before
// them), between the fill markers.
void AddTabLeader(PageTextFonts& fonts, const std::string& leader, const iTextStyle* style, Int32 x, Int32 width,
                  Int32 baseline, PageContentBuffer& out) {
  if (leader.empty() || width <= 0) return;
  // A leader of white space draws nothing: the output is told the width.
  if (leader.find_first_not_of(" \t\xC2\xA0") == std::string::npos) {
    out.AddText(x, baseline, WhitespaceFillMarker(width, 0));
    return;
  }
  std::vector<GlyphEntry> glyphs;
  if (!fonts.ShapeText(StringRef(leader.data(), static_cast<UInt32>(leader.size())), style, glyphs) || glyphs.empty())
    return;
  Int64 advance = 0;
  for (const GlyphEntry& g : glyphs) advance += g.advance;
  const Int32 copies = FillRepeatCount(width, Sat(advance), 0);
  std::shared_ptr<const GlyphRunFont> font = fonts.FontFor(style);
  if (copies <= 0 || !font) return;
  std::vector<GlyphEntry> run;
  run.reserve(glyphs.size() * static_cast<size_t>(copies));
  for (Int32 k = 0; k < copies; ++k) {
    for (GlyphEntry g : glyphs) {
      g.x = Sat(static_cast<Int64>(g.x) + advance * k);
      run.push_back(g);
    }
  }
  const Int64 drawn = advance * copies;
  out.AddText(x, baseline, kMarkExpectFillBegin);
  out.AddGlyphRun(Sat(static_cast<Int64>(x) + width - drawn), baseline, std::move(font), std::move(run));
  out.AddText(x, baseline, kMarkExpectFillEnd);
}

// The flexible spaces of a placed line (tabs, separators), each at its
// piece across the line on the line's baseline: they draw their links and,
// for tabs with formatting marks shown, their arrows.
void PlaceLineSpaces(PageTextFonts* fonts, const BuiltLine& line, const PlacedLine& placed,
                     const std::vector<InlineItem>& items, const PlacementRecord& record) {
  const Int64 origin = static_cast<Int64>(placed.x) - line.start;
  for (const LinePiece& p : line.pieces) {
    if (p.space == nullptr) continue;
    if (fonts != nullptr && p.kind == LinePiece::kTab && p.item < items.size())
      AddTabLeader(*fonts, p.space->GetSettings().leader, items[p.item].style, Sat(origin + p.x), p.width,
                   Sat(static_cast<Int64>(placed.y) + line.ascent), *record.out);
    PlacementRecord at = record;
    at.x = Sat(origin + p.x);
    at.y = placed.y;
    at.width = p.width;
    at.height = line.height;
    at.used = 0;
    at.breaks = nullptr;
    at.flags &= PlacementRecord::kTrial;
    at.result = nullptr;  // a space between pieces always fits
    p.space->SetStoredInsets(line.ascent, Sat(static_cast<Int64>(line.height) - line.ascent));
    p.space->Place(at);
  }
}

// Whether nothing follows the element in the document: it and each node
// above it are the last of their parents.
bool EndsTheFlow(const iContentElement* e) {
  for (UInt32 depth = 0; e != nullptr && depth < 1024; ++depth) {
    if (e->Sibling() != nullptr) return false;
    e = dynamic_cast<const iContentElement*>(e->Parent());
  }
  return true;
}

// The break kind (1 next page, 2 odd page, 3 even page, 4 continuous, 5
// next column) of the section the element is the last child of; 0 when it
// is not a section's last child or the section sets no such kind.
Int32 SectionBreakKind(const iContentElement* e) {
  if (e == nullptr || e->Sibling() != nullptr) return 0;
  const auto* section = dynamic_cast<const DocumentSection*>(e->Parent());
  if (section == nullptr) return 0;
  const Int32 kind = section->GetPageBreakType();
  return kind >= 1 && kind <= 5 ? kind : 0;
}

// A list level with its own spacing for the label places the tab that
// follows the label by it.
ListLabelTab LabelTabOf(const SimpleListItemInfo& item, const iParagraphStyle& style) {
  ListLabelTab tab;
  const SimpleListStyle* list = item.EffectiveStyle();
  const UInt32 level = static_cast<UInt32>(item.IndentLevel());
  if (list == nullptr || level >= list->GetLevelCount() || item.HasNoLabel()) return tab;
  const SimpleListStyleLevel& l = list->GetLevel(level);
  const LegacySpacingInfo& spacing = l.GetLegacySpacing();
  if (!spacing.present || l.GetSeparator().empty() || l.GetSeparator()[0] != '\t') return tab;
  tab.present = true;
  tab.space = spacing.space;
  tab.indent = spacing.indent;
  tab.start_indent = style.GetStartIndent();
  tab.first_line_indent = GetEffectiveTextIndent(style);
  return tab;
}

bool IsInline(iMutableElement* e) {
  return dynamic_cast<MutableTextRun*>(e) != nullptr || dynamic_cast<MutableSignal*>(e) != nullptr;
}

// The size of an element that can stand in a line as one piece: an image,
// or a box of fixed size (a box that grows to its content has no size
// until its content is placed). Width at most `line_width`.
bool InlineBoxSize(iMutableElement* e, Int32 line_width, Int32& width, Int32& height) {
  if (auto* image = dynamic_cast<MutableImage*>(e)) {
    const auto* source = dynamic_cast<const iImage*>(image->Source());
    if (source == nullptr) return false;
    width = LengthToUnits(source->Width());
    height = LengthToUnits(source->Height());
  } else if (auto* box = dynamic_cast<MutableBox*>(e)) {
    const auto* source = dynamic_cast<const iBox*>(box->Source());
    if (source == nullptr || box->Settings().scalability_v == MutableBox::kBoxExpandToContents) return false;
    width = LengthToUnits(box->LaidOutWidth());
    height = LengthToUnits(box->LaidOutHeight());
    if (width <= 0 || height <= 0) return false;
  } else {
    return false;
  }
  width = std::clamp<Int32>(width, 1, std::max<Int32>(1, line_width));
  height = std::max<Int32>(0, height);
  return true;
}

// Structure operations sent on into a page buffer.
class StructureToBuffer final : public NullContentStream {
 public:
  explicit StructureToBuffer(PageContentBuffer& out) : m_out(out) {}
  void BeginStructure(TextView marker) override { m_out.BeginStructure(marker.Ref().ToStdString()); }
  void EndStructure(TextView marker) override { m_out.EndStructure(marker.Ref().ToStdString()); }

 private:
  PageContentBuffer& m_out;
};

const ElementStructureProps* SignalProps(const std::vector<iMutableElement*>& elements,
                                         const std::vector<InlineItem>& items, UInt32 item) {
  if (item >= items.size() || items[item].source >= elements.size()) return nullptr;
  const auto* laid_out = dynamic_cast<const LaidOutElement*>(elements[items[item].source]);
  const auto* signal = laid_out != nullptr ? dynamic_cast<const iSignal*>(laid_out->Source()) : nullptr;
  return signal != nullptr ? signal->GetStructProps() : nullptr;
}

// The reference targets placed on a line now know their page: fields
// that refer to them show the page's text from here on.
void RecordLineTargetPages(PaginationContext& context, const LineBuilder& builder,
                           const std::vector<iMutableElement*>& elements, const BuiltLine& line) {
  for (const BuiltLine::SignalMark& m : line.marks) {
    if (m.signal != SignalRefTarget) continue;
    const ElementStructureProps* props = SignalProps(elements, builder.Items(), m.item);
    if (props == nullptr || props->m_id == 0) continue;
    context.RecordTargetPage(props->m_id, PageNumberText(0, context));
  }
}

// Text a template tag stands for (runs laid out from the tag's node) names
// the tag's texts to the output before the line's glyphs, with the
// rectangle its pieces fill on the line as a template area (kind 4): one
// marker and area per stretch of pieces of one such run.
void AddTemplateBoxMarks(const LineBuilder& builder, const std::vector<iMutableElement*>& elements,
                         const BuiltLine& line, const PlacedLine& placed, PageContentBuffer& out) {
  const Int32 x = Sat(static_cast<Int64>(placed.x) - line.start);
  const MutableTextRun* open = nullptr;
  Int64 begin = 0;
  Int64 end = 0;
  auto close = [&] {
    if (open == nullptr) return;
    const Int32 left = Sat(begin);
    out.AddText(left, placed.y, kMarkTemplateBox + open->TemplateText());
    out.AddBox(left, placed.y, Sat(end - begin), placed.height, 4);
    open = nullptr;
  };
  for (const LinePiece& p : line.pieces) {
    const MutableTextRun* run = nullptr;
    if (p.kind == LinePiece::kText && p.item < builder.Items().size()) {
      const UInt32 source = builder.Items()[p.item].source;
      const iMutableElement* e = source < elements.size() ? elements[source] : nullptr;
      if (e != nullptr && e->TypeMask() == TypeMask::kMutableTextRun) run = static_cast<const MutableTextRun*>(e);
      if (run != nullptr && run->TemplateText().empty()) run = nullptr;
    }
    if (run != open) {
      close();
      if (run == nullptr) continue;
      open = run;
      begin = end = static_cast<Int64>(x) + p.x;
    }
    if (run == nullptr) continue;
    begin = std::min<Int64>(begin, static_cast<Int64>(x) + p.x);
    end = std::max<Int64>(end, static_cast<Int64>(x) + p.x + std::max<Int32>(p.width, 0));
  }
  close();
}

// A line's glyphs with its structure tags and reference targets written
// between the pieces they stand between: a tag opens (and a later one
// closes) the structure of its record, which stays pending across lines
// and pages; a target is a named destination.
void AddLineGlyphsAndMarks(PageTextFonts* fonts, const LineBuilder& builder,
                           const std::vector<iMutableElement*>& elements, const BuiltLine& line,
                           const PlacedLine& placed, PageContentBuffer& out, PendingNonStruct& pending,
                           ParagraphStructureItem& tag) {
  AddTemplateBoxMarks(builder, elements, line, placed, out);
  if (line.marks.empty()) {
    if (fonts != nullptr) AddLineGlyphs(*fonts, builder, elements, line, placed, out);
    return;
  }
  std::size_t from = 0;
  auto glyphs_up_to = [&](std::size_t to) {
    to = std::min(to, line.pieces.size());
    if (to <= from) return;
    if (fonts != nullptr) {
      BuiltLine part;
      part.ascent = line.ascent;
      part.start = line.start;
      part.pieces.assign(line.pieces.begin() + static_cast<std::ptrdiff_t>(from),
                         line.pieces.begin() + static_cast<std::ptrdiff_t>(to));
      AddLineGlyphs(*fonts, builder, elements, part, placed, out);
    }
    from = to;
  };
  for (const BuiltLine::SignalMark& m : line.marks) {
    glyphs_up_to(m.before_piece);
    const ElementStructureProps* props = SignalProps(elements, builder.Items(), m.item);
    StructureToBuffer to_out(out);
    if (m.signal == SignalBeginStructureTag) {
      if (props == nullptr) continue;
      pending.End(to_out);
      tag.item.id = props->m_id;
      tag.item.text = props->m_alias.View().ToStdString();
      pending.Begin(to_out, tag);
    } else if (m.signal == SignalEndStructureTag) {
      pending.End(to_out);
    } else if (props != nullptr && props->m_id != 0) {
      const std::string tag =
          NamedDestinationTag(static_cast<UInt32>(props->m_id), props->m_alias.View().ToStdString());
      out.BeginStructure(tag);
      out.EndStructure(tag);
    }
  }
  glyphs_up_to(line.pieces.size());
}

// The boxes of a line, each placed by its element at its piece: standing
// on the line's baseline, forced into its own size.
void PlaceLineBoxes(const BuiltLine& line, const PlacedLine& placed, const std::vector<iMutableElement*>& elements,
                    const std::vector<InlineItem>& items, const PlacementRecord& record, bool exact) {
  const Int64 origin = static_cast<Int64>(placed.x) - line.start;
  for (const LinePiece& p : line.pieces) {
    if (p.kind != LinePiece::kBox || p.item >= items.size() || items[p.item].source >= elements.size()) continue;
    const InlineItem& item = items[p.item];
    Int32 up = item.box_ascent, down = item.box_descent;
    if (exact) {
      // A line of exact height keeps its shares: a box taller than the
      // share above the baseline is cut to it, and its block reaches the
      // share below.
      auto* box = dynamic_cast<MutableBox*>(elements[item.source]);
      if (box != nullptr && up > line.ascent) {
        up = std::max<Int32>(0, line.ascent);
        box->SetLaidOutSize(LengthToUnits(box->LaidOutWidth()), up);
      }
      down = std::max<Int32>(0, line.descent);
    }
    PlacementRecord at = record;
    at.x = Sat(origin + p.x);
    at.y = Sat(static_cast<Int64>(placed.y) + line.ascent - up);
    at.width = p.width;
    at.height = Sat(static_cast<Int64>(up) + down);
    at.used = 0;
    at.breaks = nullptr;
    at.flags = (record.flags & ~PlacementRecord::kBreaks) | PlacementRecord::kMayForce;
    ResultBox box;
    PlaceChild(elements[item.source], at, box);
  }
}

}  // namespace

// --- text runs

MutableTextRun::MutableTextRun(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                               const LaidOutRequest& request)
    : LaidOutElement(pool, context, previous, request.source),
      m_buffer(request.shared_text),
      m_text(request.text),
      m_style(request.text_style),
      m_paragraph_style(request.paragraph_style),
      m_link(request.link_target.Data() != nullptr ? request.link_target.Data() : "", request.link_target.size()),
      m_extra_flags(request.extra_flags) {
  if (!m_buffer) {
    // Text that lives only for the request is copied.
    auto copy = std::make_shared<std::string>(m_text.Data() != nullptr ? m_text.Data() : "", m_text.size());
    m_text = StringRef(copy->data(), static_cast<UInt32>(copy->size()));
    m_buffer = std::move(copy);
  }
}

MutableTextRun::MutableTextRun(ObjectPool* pool, PaginationContext* context, const MutableTextRun& other)
    : LaidOutElement(pool, context, nullptr, other.Source()),
      m_buffer(other.m_buffer),
      m_text(other.m_text),
      m_style(other.m_style),
      m_paragraph_style(other.m_paragraph_style),
      m_link(other.m_link),
      m_extra_flags(other.m_extra_flags),
      m_template_text(other.m_template_text) {}

TextRunSpans& MutableTextRun::Spans(bool hyphens_are_letters, bool cjk_punctuation) {
  const SpanMeasure classify = [hyphens_are_letters, cjk_punctuation](StringRef text) {
    const ClassifiedSpan c = ClassifySpan(text, hyphens_are_letters, cjk_punctuation);
    return SpanEntry{0, c.length, c.kind, c.direction};
  };
  const auto fits = [hyphens_are_letters, cjk_punctuation](const std::shared_ptr<const SharedSpans>& s) {
    return s && s->hyphens_are_letters == hyphens_are_letters && s->cjk_punctuation == cjk_punctuation;
  };
  if (!fits(m_shared_spans)) {
    // A list is never changed once made, since other runs may have cut
    // their spans from it: other rules get a list of their own. The
    // pieces of one text come one after another, so the list the last
    // piece took is the one to look for.
    PaginationContext::TextSpanShare& last = Context().LastTextSpans();
    const bool same_buffer = !last.buffer.owner_before(m_buffer) && !m_buffer.owner_before(last.buffer);
    std::shared_ptr<const SharedSpans> found;
    if (same_buffer) found = std::static_pointer_cast<const SharedSpans>(last.spans.lock());
    if (!fits(found)) {
      // The whole source text, span after span from its start.
      auto made = std::make_shared<SharedSpans>();
      made->spans = BuildSpanList(StringRef(m_buffer->data(), static_cast<UInt32>(m_buffer->size())),
                                  hyphens_are_letters, cjk_punctuation);
      made->hyphens_are_letters = hyphens_are_letters;
      made->cjk_punctuation = cjk_punctuation;
      found = std::move(made);
      last.buffer = m_buffer;
      last.spans = found;
    }
    m_shared_spans = std::move(found);
    m_spans_built = false;
  }
  const SharedSpans& shared = *m_shared_spans;
  if (!m_spans_built) {
    const char* start = m_buffer->data();
    const bool inside = m_text.Data() >= start && m_text.Data() + m_text.size() <= start + m_buffer->size();
    static const std::vector<SpanEntry> kNoSpans;
    m_spans = TextRunSpans{};
    if (inside)
      m_spans.Build(shared.spans, static_cast<UInt32>(m_text.Data() - start), m_text, classify, false);
    else
      m_spans.Build(kNoSpans, 0, m_text, classify, false);
    m_spans_built = true;
  }
  return m_spans;
}

LaidOutElement* MutableTextRun::Clone() {
  LaidOutRequest request;
  request.source = Source();
  request.text = m_text;
  request.shared_text = m_buffer;
  request.text_style = m_style;
  request.paragraph_style = m_paragraph_style;
  request.link_target = LinkTarget();
  request.extra_flags = m_extra_flags;
  auto* copy = Context().Pools().Create<MutableTextRun>(kPoolTextRun, &Context(), nullptr, request);
  copy->m_shared_spans = m_shared_spans;
  // The copy continues with the document's next element; a laid-out
  // sibling stays with this run (a chain copy links copies of its own).
  if (Sibling() != nullptr && !Sibling()->IsMutable()) copy->SetSibling(Sibling());
  return copy;
}

// --- paragraphs

std::string PlacedLine::Text() const {
  std::string out;
  for (const std::string& t : texts) out += t;
  return out;
}

iLineTextMeasurer& MutableParagraph::DefaultMeasurer() noexcept {
  static ApproximateTextMeasurer approximate;
  return approximate;
}

MutableParagraph::MutableParagraph(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                                   const iContentElement* source, iMutableElement* first_child)
    : LaidOutElement(pool, context, previous, source), m_current(first_child) {
  if (previous != nullptr) {
    m_after_content = !previous->IsMarker();
    m_after_other_kind = !IsOfKind(previous->TypeMask(), TypeMask::kMutableParagraph);
    if (const auto* before = dynamic_cast<const MutableParagraph*>(previous)) m_previous_style = before->Style();
  }
}

namespace {
// The largest font size of the text on a line (`fallback` for a line
// without text).
double LargestFontSize(const BuiltLine& line, const std::vector<InlineItem>& items, double fallback) {
  double largest = 0;
  for (const LinePiece& piece : line.pieces) {
    if (piece.kind != LinePiece::kText || piece.item >= items.size() || items[piece.item].style == nullptr) continue;
    largest = std::max(largest, items[piece.item].style->GetFontSize());
  }
  return largest > 0 ? largest : fallback;
}

// The room a paragraph border's side takes beside the text: its offset
// plus half its line (the line is centred on the offset).
Int32 BorderRoom(const iContentElement* paragraph, UInt8 side) {
  const iBoxBorder* border = paragraph != nullptr ? paragraph->BoxBorder() : nullptr;
  if (border == nullptr) return 0;
  const iBorder& edge = border->GetSide(side);
  return Sat(std::max<Int64>(0, static_cast<Int64>(edge.GetOffset()) + edge.GetThickness() / 2));
}
}  // namespace

Int32 MutableParagraph::PreviousSpaceAfter() const {
  if (m_previous_style == nullptr) return 0;
  const std::pair<Int32, Int32> box = Context().LineMeasurer().LineBox(m_previous_style);
  const double height = (static_cast<double>(box.first) + box.second) * 0.025;
  return GetEffectiveSpaceAfter(*m_previous_style, height);
}

Int32 MutableParagraph::SpaceBefore(const PlacementRecord& record, double font_size, Int32* out) const {
  PaginationContext& context = Context();
  const iParagraphStyle* style = Style();
  const Int32 base = BorderRoom(Source(), 1);
  const Int32 mode = context.DocumentMode();
  const double level = context.Options().GetCompatibilityLevel();
  // At the top of a page the space before goes: in mode 3 for the first
  // paragraph of a flow, in mode 1 from the second page on while the page
  // has no line yet (not in table cells, headers or footers), below level
  // 15 only when the paragraph does not ask to keep it.
  bool suppressed = mode == 3 && m_previous_style == nullptr;
  if (mode == 1 && context.PageCounter() >= 2 &&
      (record.flags & (PlacementRecord::kTableCell | PlacementRecord::kHeaderFooter)) == 0 &&
      context.PageLinesCommitted() == 0)
    suppressed = level >= 15 || !m_keeps_space_before;
  const auto* paragraph = dynamic_cast<const SimpleParagraph*>(Source());
  if (suppressed && !(paragraph != nullptr && paragraph->ForcesSpaceBefore())) return base;
  Int32 m = 0;
  const bool automatic = style != nullptr && style->GetSpaceBeforeAuto();
  if (style != nullptr && !(automatic && !m_after_content)) {
    SpaceBeforeSettings before;
    before.automatic = automatic;
    before.lines = style->GetSpaceBeforeLines();
    before.percent = style->GetSpaceBeforePercent();
    before.points = style->GetSpaceBefore();
    m = SpaceBeforeUnits(before, font_size);
  }
  const Int32 t = PreviousSpaceAfter();
  const Int32 u = m_previous_style != nullptr ? PointsToUnits(m_previous_style->GetSpaceAfter()) : 0;
  constexpr Int32 kExtraBefore = 0;
  const Int32 r = Sat(static_cast<Int64>(m < t && m != u && base != 0 ? t : m) + base + kExtraBefore);
  if (out != nullptr) *out = std::min(t, r);
  const bool switch_b = context.Options().GetLineBuilderSwitchB();
  if (mode == 2 || (mode == 1 && !(switch_b && !automatic))) return r;
  if (out != nullptr && switch_b) *out = t;
  const Int64 sum = static_cast<Int64>(m) + t;
  return sum < 0 ? base : Sat(base + sum);
}

const iParagraphStyle* MutableParagraph::Style() const {
  const auto* paragraph = dynamic_cast<const SimpleParagraph*>(Source());
  return paragraph != nullptr ? paragraph->ParagraphStyle() : nullptr;
}

std::vector<LineRange> MutableParagraph::RangesInBand(const PlacementRecord& record, Int64 top, Int32 band,
                                                     const LineRange& full, Int64& lowest, bool& touched) {
  // A paragraph that ignores floats runs its lines across them.
  const auto* paragraph = dynamic_cast<const SimpleParagraph*>(Source());
  if (paragraph != nullptr && paragraph->IgnoresFloats()) {
    touched = false;
    return {};
  }
  FloatManager& floats = Context().Floats();
  const Int64 band_top = Int64{record.y} + top;
  touched = floats.FloatBottomInBand(band_top, band_top + std::max(band, 1), lowest);
  if (!touched) return {};
  FloatInsets line;
  line.right = std::max(0, full.extent);
  line.bottom = std::max(band, 1);
  const FreeSpanRange spans = floats.LineFreeSpans(Sat(Int64{record.x} + full.start), Sat(band_top), line);
  std::vector<LineRange> out;
  if (spans.empty()) {
    if (full.extent >= kMinLineRange) out.push_back(full);
    return out;
  }
  for (const FreeSpan& s : spans)
    if (s.width >= kMinLineRange) out.push_back(LineRange{Sat(Int64{s.start} - record.x), s.width});
  return out;
}

bool MutableParagraph::BoxesInline() {
  if (m_boxes_inline < 0) {
    // Decided once, over the paragraph's whole content: boxes beside text
    // are pieces of its lines; a paragraph of boxes alone stacks them.
    m_boxes_inline = 0;
    PaginationContext& context = Context();
    for (iMutableElement* e = m_current; e != nullptr; e = e->MutableChildFor(&context)) {
      const auto* run = dynamic_cast<MutableTextRun*>(e);
      if (run != nullptr && !run->Text().empty()) {
        m_boxes_inline = 1;
        break;
      }
    }
  }
  return m_boxes_inline == 1;
}

bool MutableParagraph::PlaceBesideFloats(LineBuilder& builder, PlacementRecord& record, Int32 band,
                                         std::vector<LineRange>& ranges, bool clear_all) {
  ranges.clear();
  const size_t floats = Context().Floats().Floats().size();
  if (floats == 0 || builder.AtEnd()) return true;
  const LineRange full = builder.NextLineExtent();
  // Move down past floats until the band has a free range (bounded by the
  // floats there are).
  for (std::size_t step = 0; step <= floats; ++step) {
    Int64 lowest = INT64_MAX;
    bool touched = false;
    ranges = RangesInBand(record, record.used, band, full, lowest, touched);
    if (!touched) return true;
    if (!ranges.empty() && !clear_all) {
      // One range over the whole line is no cut.
      if (ranges.size() == 1 && ranges.front() == full) ranges.clear();
      else builder.SetNextLineRanges(ranges);
      return true;
    }
    if (lowest == INT64_MAX || lowest - record.y > record.height) return false;
    record.used = Sat(lowest - record.y);
  }
  return true;
}

LineBuilderSettings MutableParagraph::Settings(PaginationContext& context, bool first_line) const {
  LineBuilderSettings s;
  if (const auto* paragraph = dynamic_cast<const SimpleParagraph*>(Source()))
    s.lines_distributed = paragraph->LinesAreDistributed();
  const iParagraphStyle* style = Style();
  const SimplePaginationOptions& options = context.Options();
  s.auto_hyphenation = options.GetAutoHyphenation();
  s.hyphenation_zone = options.GetHyphenationZone();
  s.dictionaries = &context.Hyphenation();
  // Dashes counted as letters open no span and end no word.
  s.hyphens_are_letters = options.GetDashesAreLetters();
  if (style == nullptr) return s;
  s.paragraph_style = style;
  s.start_indent = PointsToUnits(style->GetStartIndent());
  s.end_indent = PointsToUnits(style->GetEndIndent());
  if (first_line) s.first_line_indent = PointsToUnits(GetEffectiveTextIndent(*style));
  s.justification = style->GetJustification();
  s.right_to_left = style->GetDisplayRtl();
  s.line_breaking_rule = style->GetLineBreakingRule();
  s.line_height_mode = style->GetLineHeightMode();
  s.line_height_multiple = style->GetLineHeightMultiple();
  if (s.line_height_mode == 2) s.line_height_value = style->GetLineHeightAtLeast();
  else if (s.line_height_mode == 3) s.line_height_value = style->GetLineHeightExactly();
  else if (s.line_height_mode == 4) s.line_height_value = style->GetLineHeight();
  if (style->GetSuppressAutoHyphens()) s.auto_hyphenation = false;
  s.next_tab_stop = [style](Int32 position) {
    const Tab t = style->GetNextTabStop(position);
    return std::pair<Int32, Int32>(t.GetAlignment(), t.GetPosition());
  };
  s.next_tab_leader = [style](Int32 position) { return style->GetNextTabStop(position).GetFillString().ToStdString(); };
  s.next_tab_never_extends = [style](Int32 position) { return style->GetNextTabStop(position).GetExtraFlag() != 0; };
  s.next_tab_is_list_indent = [style](Int32 position) { return style->GetNextTabStop(position).IsListIndentTab(); };
  s.first_tab_stop = [style]() {
    LineBuilderSettings::FirstTabStop f;
    const TabSpan tabs = style->GetTabStops();
    const Tab t = tabs.count > 0 && tabs.data != nullptr ? tabs.data[0] : style->GetNextTabStop(0);
    f.kind = t.GetAlignment();
    f.position = t.GetPosition();
    f.is_default = tabs.count == 0;
    return f;
  };
  s.explicit_stop_at = [style](Int32 position) {
    const TabSpan tabs = style->GetTabStops();
    if (tabs.data == nullptr) return false;
    for (UInt32 i = 0; i < tabs.count; ++i)
      if (tabs.data[i].GetPosition() == position) return true;
    return false;
  };
  s.label_tab_at_indent = options.GetSignalSwitchA();
  s.paragraph_start = first_line;
  s.page_break_at_end_counts = options.GetSignalSwitchB();
  if (first_line)
    if (const auto* paragraph = dynamic_cast<const SimpleParagraph*>(Source()))
      if (const auto* item = dynamic_cast<const SimpleListItemInfo*>(paragraph->ShownListItem(&context)))
        s.list_label_tab = LabelTabOf(*item, *style);
  return s;
}

void MutableParagraph::AddLineExtras(PlacedLine& placed, const std::vector<InlineItem>& items,
                                     iLineTextMeasurer& measurer, Int32 section_break) {
  PaginationContext& context = Context();
  const std::vector<LineDecorationSpan> spans =
      CollectLineDecorations(placed.line, items,
                             context.Options().GetLineBuilderSwitchA() || placed.line.trailing_space_kept);
  const bool marks_shown = context.Options().GetShowFormattingMarks();
  const bool page_break_mark = placed.line.status == 2 && marks_shown;
  const bool section_mark = section_break > 0 && marks_shown;
  if (!spans.empty() || page_break_mark || section_mark) {
    auto overlay = std::make_shared<ContentBufferSink>();
    auto underlay = std::make_shared<ContentBufferSink>();
    DrawLineDecorations(*overlay, *underlay, spans, placed.line.ascent,
                        std::max(placed.line.descent, placed.line.height - placed.line.ascent));
    if (underlay->GetElementCount() > 0) placed.underlay = std::move(underlay);
    // The marks follow the line's content, one after another: a page
    // break's at least 144 pt wide, a section break's over the line's
    // free extent.
    Int32 at = Sat(static_cast<Int64>(placed.line.start) + placed.line.shift + placed.line.used);
    auto add_mark = [&](const std::string& label, double requested_points) {
      const iTextStyle& style = BreakMarkStyle();
      const Int32 label_width = TextWidth(measurer, label, &style);
      const BreakMarkGeometry mark = BreakMarkSize(label_width, requested_points);
      overlay->MoveRelative(at, 0);
      DrawBreakMarkRules(*overlay, mark, label_width);
      overlay->MoveRelative(-at, 0);
      placed.labels.push_back(PlacedLine::Label{Sat(static_cast<Int64>(at) + mark.side), label, &style});
      at = Sat(static_cast<Int64>(at) + mark.width);
    };
    if (page_break_mark) add_mark(PageBreakLabel(), 144);
    if (section_mark) {
      const Int64 free_extent = std::max<Int64>(0, static_cast<Int64>(placed.line.available) - placed.line.used);
      add_mark(SectionBreakLabel(section_break), UnitsToPoints(Sat(free_extent)));
    }
    if (overlay->GetElementCount() > 0) placed.overlay = std::move(overlay);
  }
  const iParagraphStyle* style = Style();
  const LineNumbering* numbering = SectionNumberingOf(Source());
  if (numbering != nullptr) {
    const bool skips = style != nullptr && style->GetShouldSkipLineNumbering();
    if (std::optional<std::string> number = context.LineNumbers().NextLine(numbering, skips)) {
      const iTextStyle* number_style = numbering->GetStyle();
      if (number_style == nullptr) number_style = style;
      const Int32 width = TextWidth(measurer, *number, number_style);
      placed.labels.push_back(
          PlacedLine::Label{LineNumberX(placed.line.start, width, numbering->GetIndent()), *number, number_style});
    }
  }
}

void MutableParagraph::AdjustEndIndentToGrid(PaginationContext& context, LineBuilderSettings& settings) const {
  // Older documents of mode 1 on a character grid keep the usable width a
  // whole number of grid pitches (the grid spacing plus the size of the
  // "Normal" style) when the paragraph asks for it.
  const iParagraphStyle* style = Style();
  if (style == nullptr || !style->GetAdjustRightIndent() || context.DocumentMode() != 1 ||
      !(context.Options().GetCompatibilityLevel() < 15) || settings.width <= 0 || settings.width >= kUnbounded)
    return;
  const double grid = context.Description().DescriptionFor(context.PlacingSection()).GetGridCharSpace();
  if (grid == 0 || !std::isfinite(grid)) return;
  iResourceProvider* document = context.Document();
  iStyleManager* styles = document != nullptr ? document->GetStyleManager() : nullptr;
  if (styles == nullptr) return;
  const StyleHandle normal = styles->FindNamedParagraphStyle(StringRef("Normal"));
  const iParagraphStyle* normal_style = normal.IsEmpty() ? nullptr : styles->GetParagraphStyle(normal.index);
  if (normal_style == nullptr) return;
  settings.end_indent =
      GridAdjustedEndIndent(settings.width, settings.start_indent, settings.end_indent, grid, normal_style->GetFontSize());
}

void MutableParagraph::ResumeAt(const LineBuilder& builder, const std::vector<iMutableElement*>& elements,
                                iMutableElement* after) {
  const InlineCursor c = builder.Cursor();
  if (c.item >= elements.size()) {
    m_current = after;
    m_offset = 0;
  } else {
    m_current = elements[c.item];
    m_offset = c.offset + builder.Items()[c.item].source_offset;
  }
}

void MutableParagraph::Place(PlacementRecord& record) {
  if (record.out == nullptr || (record.flags & PlacementRecord::kTrial) != 0) return PlaceFramed(record);
  // Documents of mode 1 keep a footer's paragraphs to half the page: one
  // that takes more is refused (a footer is never the first thing of a
  // page, and a header's paragraphs are not held to it).
  const UInt32 footer_only = PlacementRecord::kHeaderFooter;
  const UInt32 excluded = PlacementRecord::kHeader | PlacementRecord::kMayForce;
  if (Context().DocumentMode() != 1 || (record.flags & footer_only) == 0 || (record.flags & excluded) != 0)
    return PlaceInStructure(record);
  PageContentBuffer* out = record.out;
  PageContentBuffer placed;
  const PlacementRecord before = record;
  PlaceIntoBuffer(record, placed, [this](PlacementRecord& r) { PlaceInStructure(r); });
  const Int64 height = Int64{record.used} - before.used;
  const Int64 page = Context().Floats().PageHeight();
  if (2 * height > page) {
    record = before;
    return ReportShortfall(record, 0, 2 * height - page);
  }
  out->Append(std::move(placed));
}

void MutableParagraph::PlaceInStructure(PlacementRecord& record) {
  // A heading placed in a header or footer is no outline entry.
  const bool first = m_lines_committed == 0 && (record.flags & PlacementRecord::kHeaderFooter) == 0;
  PlaceInParagraphStructure(record, ParagraphStructureMarkers(Source(), first),
                            [this](PlacementRecord& r) { PlaceFramed(r); });
}

void MutableParagraph::PlaceFramed(PlacementRecord& record) {
  // The paragraph style's border frames the part of the paragraph placed in
  // this area: its background (and the start of its clip, depth level and
  // transformation) under the lines, its edges over them. The frame spans
  // the column between the paragraph's indents, from the top of its first
  // line here to the bottom of its last.
  const iBoxBorder* border = Source() != nullptr ? Source()->BoxBorder() : nullptr;
  if (border == nullptr || (record.flags & PlacementRecord::kTrial) != 0 || record.out == nullptr)
    return PlaceLines(record);
  // The lines go to a buffer of their own first, so that the lower half can
  // go before them once their extent is known (and nothing is added when
  // nothing is placed).
  PageContentBuffer* out = record.out;
  PageContentBuffer lines;
  PlaceIntoBuffer(record, lines, [this](PlacementRecord& r) { PlaceLines(r); });
  const iParagraphStyle* style = Style();
  // Lines stacked across the page (vertical writing) have no such column.
  if (m_last_lines.empty() || SetUpParagraphDirection(style, record).line_axis != 0) {
    out->Append(std::move(lines));
    return;
  }
  Int64 top = m_last_lines.front().y, bottom = top;
  for (const PlacedLine& line : m_last_lines) {
    top = std::min<Int64>(top, line.y);
    bottom = std::max<Int64>(bottom, static_cast<Int64>(line.y) + line.height);
  }
  const Int64 start = style != nullptr ? PointsToUnits(style->GetStartIndent()) : 0;
  const Int64 end = style != nullptr ? PointsToUnits(style->GetEndIndent()) : 0;
  const Int32 x = Sat(static_cast<Int64>(record.x) + start);
  const Int32 width = Sat(std::max<Int64>(0, static_cast<Int64>(record.width) - start - end));
  const Int32 height = Sat(bottom - top);
  auto under = std::make_shared<ContentBufferSink>();
  auto over = std::make_shared<ContentBufferSink>();
  border->Draw(PaddingX4(0, 0, width, height), *over, *under);
  out->AddRecordedContent(x, Sat(top), std::move(under));
  out->Append(std::move(lines));
  out->AddRecordedContent(x, Sat(top), std::move(over));
}

Int32 MutableParagraph::LeadingInsetFor(const PlacementRecord& record, const iParagraphStyle* style) const {
  // A box of no size of its own that opens a paragraph of exact line
  // height stands a line's height below the paragraph's top, the space
  // before counting towards it (outside table cells; an automatic space
  // before leaves the box at the top).
  if (style == nullptr || m_lines_committed != 0 || m_space_before_done || style->GetLineHeightMode() != 3 ||
      style->GetSpaceBeforeAuto() || (record.flags & PlacementRecord::kTableCell) != 0)
    return 0;
  const double value = style->GetLineHeightExactly();
  if (!(value * 40.0 > 0)) return 0;
  const LineSpacing spacing{3, value, 1.0};
  const LineInsets exact = LineHeightInsets(LineInsetInputs{0.0, spacing, 0, 0, Context().DocumentMode()});
  const Int64 line = Int64{exact.Before(kDown)} + exact.After(kDown);
  return Sat(std::max<Int64>(0, line - SpaceBefore(record, style->GetFontSize())));
}

void MutableParagraph::PlaceLines(PlacementRecord& record) {
  PaginationContext& context = Context();
  PinGuard pin(context, this);
  m_last_lines.clear();
  // A line limit holds for this placement only.
  const Int32 line_limit = m_line_limit;
  m_line_limit = -1;
  const iParagraphStyle* style = Style();
  // A paragraph that breaks before itself starts a page: after content
  // already placed in the area it waits for the next one (measuring
  // placements take it where it is).
  if (!m_started && style != nullptr && style->GetPageBreakBefore() && record.used > 0 &&
      (record.flags & (PlacementRecord::kTrial | PlacementRecord::kMeasuring)) == 0) {
    m_keeps_space_before = true;
    return ReportNothingPlaced(record);
  }
  if (!m_started) {
    m_started = true;
    // An empty paragraph still takes a line: its paragraph mark.
    if (m_current == nullptr) {
      if (const auto* paragraph = dynamic_cast<const SimpleParagraph*>(Source()))
        m_current = paragraph->CreateParagraphMark(&context, false, record.flags,
                                                   context.Options().GetCompatibilityLevel(),
                                                   m_after_other_kind);
      // The mark is the paragraph's whole content, not a link to what follows.
      if (m_current != nullptr) m_current->SetSibling(nullptr);
    }
  }
  // Until the first line has been placed in an area, each area the
  // paragraph starts in gives it its space before. In modes 1 and 2 it
  // merges with the previous paragraph's space after still owed here (the
  // larger counts); otherwise the space before already holds that space
  // after, which it replaces when the previous paragraph is the one that
  // left it, and adds to any other.
  struct FirstPlacement {
    bool& done;
    const bool& placed;
    ~FirstPlacement() {
      if (placed) done = true;
    }
  };
  bool placed_any = false;
  std::optional<FirstPlacement> first_placement;
  Int64 space_given = 0;  // what the space before added in this pass
  // An area that must take something still must when it holds no more
  // than the paragraph's space before.
  const bool must_take = record.MustTake();
  const Int32 used_before_space = record.used;
  const Int32 owed = record.PendingSpaceAfter();
  // The used height once the space before for a first line whose largest
  // font size is `size` is given.
  auto used_with_space = [&](double size) {
    const Int32 space = SpaceBefore(record, size);
    const Int32 mode = context.DocumentMode();
    Int64 gap;
    if (mode == 1 || mode == 2) gap = std::max(owed, space);
    else gap = m_previous_style != nullptr ? space : static_cast<Int64>(owed) + space;
    return Sat(std::clamp<Int64>(static_cast<Int64>(used_before_space) - owed + gap, 0, kUnbounded));
  };
  const double style_size = style != nullptr ? style->GetFontSize() : 0;
  // What the paragraph leaves below its last line: the room of its bottom
  // border and its space after (an automatic one is left to the paragraph
  // that follows), sized by the first line's largest font.
  auto space_below = [&]() -> std::pair<Int32, Int32> {
    if (style == nullptr) return {0, 0};
    const double size = m_first_line_size > 0 ? m_first_line_size : style_size;
    return {BorderRoom(Source(), 3), style->GetSpaceAfterAuto() ? 0 : GetEffectiveSpaceAfter(*style, size)};
  };
  if (!m_space_before_done && m_lines_committed == 0) {
    first_placement.emplace(FirstPlacement{m_space_before_done, placed_any});
    record.used = used_with_space(style_size);
    space_given = static_cast<Int64>(record.used) - used_before_space;
  }
  // A structure a tag opened on an earlier page wraps this part of the
  // paragraph too: opened before its lines and closed after them.
  struct PendingWrap {
    PendingNonStruct& pending;
    PageContentBuffer* out = nullptr;
    ~PendingWrap() {
      if (out == nullptr || !pending.IsOpen()) return;
      const std::string marker = pending.Current();
      out->EndStructure(marker);
    }
  } wrap{m_pending};
  if ((record.flags & PlacementRecord::kTrial) == 0 && record.out != nullptr) {
    if (m_pending.IsOpen()) record.out->BeginStructure(m_pending.Current());
    wrap.out = record.out;
  }
  Int32 lines_in_pass = 0;
  const auto* source_paragraph = dynamic_cast<const SimpleParagraph*>(Source());
  const bool ignores_floats = source_paragraph != nullptr && source_paragraph->IgnoresFloats();
  iLineTextMeasurer& measurer = context.LineMeasurer();
  // An area that must take something gets it even beside floats where
  // nothing fits: lines beside them are then filled from where the pass
  // began as lines without floats are.
  const Int32 used_at_start = record.used;
  while (m_current != nullptr) {
    Int32 box_width = 0, box_height = 0;
    if (!IsInline(m_current) &&
        !(BoxesInline() && InlineBoxSize(m_current, kUnbounded, box_width, box_height))) {
      // A child of its own kind: placed in series between the lines.
      const Int32 before = record.used;
      if (auto* box = dynamic_cast<MutableBox*>(m_current)) {
        Int32 w = 0, h = 0;
        const bool sized = InlineBoxSize(box, kUnbounded, w, h);
        box->SetLeadingInset(placed_any || sized ? 0 : LeadingInsetFor(record, style));
      }
      ResultBox placed;
      PlaceChild(m_current, record, placed);
      if (!placed.PlacedWhole()) {
        if (placed.Continues() || record.used != before) placed_any = true;
        return RouteResult(ParagraphContinuation{true, placed_any}, record, this);
      }
      placed_any = placed_any || record.used != before;
      m_current = m_current->MutableChildFor(&context);
      m_offset = 0;
      if ((record.flags & PlacementRecord::kBreaks) != 0)
        return RouteResult(ParagraphContinuation{m_current != nullptr, true}, record, this);
      continue;
    }
    // The run of inline content from the cursor on.
    std::vector<iMutableElement*> elements;
    std::vector<InlineItem> items;
    LineBuilderSettings settings = Settings(context, m_lines_committed == 0);
    // Measured for a table column in mode 1 below level 15, a first line
    // keeps a hanging indent but not a positive one.
    if ((record.flags & PlacementRecord::kMeasuring) != 0 && settings.first_line_indent > 0 &&
        context.DocumentMode() == 1 && context.Options().GetCompatibilityLevel() < 15)
      settings.first_line_indent = 0;
    settings.no_wrap = (record.flags & PlacementRecord::kNoWrap) != 0;
    settings.lines_before = lines_in_pass;
    iMutableElement* after = nullptr;
    // Plain text cut by line feeds is gathered up to its second line feed
    // only: the lines after it are laid out by a later gather once these
    // are placed, so a paragraph of many such lines is not collected again
    // whole for every page. Two lines keep the builder's first line from
    // counting as the run's last, and nothing else carries from one line
    // to the next in plain text.
    bool plain = true;
    int line_feeds = 0;
    for (iMutableElement* e = m_current; e != nullptr; e = e->MutableChildFor(&context)) {
      // A hidden element met inside a line places nothing and hands its
      // place on: the line goes on with what follows it.
      if (!items.empty() && dynamic_cast<MutableNullElement*>(e) != nullptr) continue;
      if (const auto* run = plain && line_feeds >= 2 ? dynamic_cast<MutableTextRun*>(e) : nullptr;
          run != nullptr && run->Text().size() != 0) {
        after = e;
        break;
      }
      Int32 box_width = 0, box_height = 0;
      // A float met after inline content is anchored inside the text: it
      // stays in the run, and the line that meets it places it.
      const bool anchored = !items.empty() && dynamic_cast<MutableFloatingBox*>(e) != nullptr;
      const bool box = !anchored && !IsInline(e) && BoxesInline() &&
                       InlineBoxSize(e, record.width, box_width, box_height);
      if (!IsInline(e) && !box && !anchored) {
        after = e;
        break;
      }
      InlineItem item;
      item.source = static_cast<UInt32>(elements.size());
      if (anchored) {
        item.kind = InlineItem::kFloat;
        item.style = style;
        item.float_waits = static_cast<MutableFloatingBox*>(e)->WaitsForLaterPage();
        const auto* anchored_float = static_cast<MutableFloatingBox*>(e);
        const iContentElement* anchored_source = anchored_float->Source();
        item.float_looks_ahead = context.DocumentMode() == 1 && anchored_source != nullptr &&
                                 anchored_source->Parent() != nullptr && !anchored_float->HasSpecialAnchor();
      } else if (box) {
        item.kind = InlineItem::kBox;
        item.style = style;
        item.box_width = box_width;
        item.box_ascent = box_height;
      } else if (auto* run = dynamic_cast<MutableTextRun*>(e)) {
        const UInt32 skip = e == m_current ? std::min(m_offset, run->Text().size()) : 0;
        item.kind = InlineItem::kText;
        item.text = run->Text().SubStr(static_cast<Int32>(skip));
        item.source_offset = skip;
        item.style = run->TextStyle() != nullptr ? run->TextStyle() : style;
        item.spans = &run->Spans(settings.hyphens_are_letters, settings.cjk_punctuation);
        item.link = run->LinkTarget();
        item.element_flags = run->ExtraFlags();
      } else {
        item.kind = InlineItem::kSignal;
        item.signal = static_cast<MutableSignal*>(e)->Type();
        item.element_flags = static_cast<MutableSignal*>(e)->ExtraFlags();
        item.style = style;
        if (item.signal == SignalLineHeightHint) {
          const auto* laid_out = dynamic_cast<const LaidOutElement*>(e);
          const auto* signal = laid_out != nullptr ? dynamic_cast<const iSignal*>(laid_out->Source()) : nullptr;
          item.structured = signal != nullptr && signal->GetStructProps() != nullptr;
          // The hint speaks for its own text style.
          if (const iTextStyle* own = static_cast<MutableSignal*>(e)->TextStyle()) item.style = own;
        }
      }
      if (item.kind == InlineItem::kSignal && item.signal == SignalNewLine) ++line_feeds;
      else if (item.kind != InlineItem::kText) plain = false;
      elements.push_back(e);
      items.push_back(item);
    }
    // A tab between two pieces of one link belongs to the link.
    for (size_t i = 1; i + 1 < items.size(); ++i) {
      InlineItem& item = items[i];
      const InlineItem& before = items[i - 1];
      const InlineItem& after_it = items[i + 1];
      if (item.kind == InlineItem::kSignal && before.kind == InlineItem::kText && after_it.kind == InlineItem::kText &&
          !before.link.empty() && before.link == after_it.link)
        item.link = before.link;
    }
    const ParagraphDirection direction = SetUpParagraphDirection(style, record);
    settings.width = direction.line_extent;
    AdjustEndIndentToGrid(context, settings);
    if (style != nullptr && style->GetExcelLineAngle() != 0 && settings.width > 0 && settings.width < kUnbounded) {
      // A turned line is longer than the width it spans: w / cos a, less
      // the run of the text's thickness along it (its ascent for a turn
      // down, its descent for a turn up).
      const std::pair<Int32, Int32> box = measurer.LineBox(style);
      const RotatedLine turn = LineRotation(style->GetExcelLineAngle(), settings.width, box.first, box.second);
      const Int64 growth = static_cast<Int64>(turn.growth) - (turn.radians <= 0 ? turn.offset1 : turn.offset2);
      settings.width = Sat(std::clamp<Int64>(static_cast<Int64>(settings.width) + growth, 0, kUnbounded));
    }
    settings.right_to_left = direction.right_to_left;
    settings.context = &context;
    settings.cjk_start = (record.flags & PlacementRecord::kCjkStart) != 0;
    settings.embeddings = m_embeddings;
    LineBuilder builder(std::move(items), measurer, std::move(settings));
    BuiltLine line;
    // A style's line box: ascent plus descent, saturated (a huge font size
    // gives each half near the 32-bit limit).
    auto style_band = [&measurer, style] {
      const std::pair<Int32, Int32> box = measurer.LineBox(style);
      return Sat(static_cast<Int64>(box.first) + box.second);
    };
    Int32 band = style_band();
    std::vector<LineRange> ranges;
    bool relaid = false;
    bool clear_all = false;
    // The anchored floats of the run placed so far (their items).
    std::vector<UInt32> floats_placed;
    auto place_float = [&](UInt32 item) {
      if (std::find(floats_placed.begin(), floats_placed.end(), item) != floats_placed.end()) return false;
      floats_placed.push_back(item);
      const Int32 before = record.used;
      iMutableElement* element = elements[builder.Items()[item].source];
      ResultBox placed;
      PlaceChild(element, record, placed);
      record.used = before;
      // A float that went to a later page takes the rest of the content
      // there: the line laid out again stops at its anchor.
      if (static_cast<MutableFloatingBox*>(element)->WaitsForLaterPage()) builder.SetFloatWaits(item);
      return true;
    };
    for (;;) {
      // Floats beside the band of the next line leave it free ranges.
      if (!PlaceBesideFloats(builder, record, band, ranges, clear_all))
        return RouteResult(ParagraphContinuation{true, placed_any}, record, this);
      const LineBuilder::LineMark mark = builder.Mark();
      const LineRange full = builder.NextLineExtent();
      if (!builder.NextLine(line)) break;
      if (!line.floats.empty()) {
        // The floats anchored in the line go where the line begins; the
        // line is then laid out again beside them.
        bool placed_float = false;
        for (UInt32 item : line.floats) placed_float = place_float(item) || placed_float;
        if (placed_float) {
          builder.AbandonLine(mark);
          relaid = false;
          continue;
        }
      }
      if (line.empty_beside_floats) {
        // Nothing fits beside the floats: the content goes on a line
        // further down, unless that leaves an area that must take
        // something with nothing.
        const bool fits = line.height > 0 && static_cast<Int64>(record.used) + line.height <= record.height;
        if (!fits && (!must_take || placed_any) && line.height > 0)
          return RouteResult(ParagraphContinuation{true, placed_any}, record, this);
        if (!fits) {
          record.used = used_at_start;
          builder.SetForceBesideFloats(true);
          band = style_band();
        } else {
          record.used = Sat(static_cast<Int64>(record.used) + line.height);
          band = line.height;
        }
        relaid = false;
        continue;
      }
      if (!relaid && line.height > band && !Context().Floats().Floats().empty()) {
        // A line taller than the band it was cut for is laid out once more
        // when floats cut its full height differently.
        Int64 lowest = INT64_MAX;
        bool touched = false;
        const std::vector<LineRange> again = RangesInBand(record, record.used, line.height, full, lowest, touched);
        if (!RangesStillMatch(ranges, again, touched, full)) {
          builder.AbandonLine(mark);
          band = line.height;
          relaid = true;
          continue;
        }
      }
      if (line.status == 4 && line.pieces.empty()) {
        // Nothing stands before the waiting float on this line: the rest of
        // the content, from after the float, goes to the next page.
        ResumeAt(builder, elements, after);
        record.flags |= PlacementRecord::kBreakPage;
        return RouteResult(ParagraphContinuation{true, placed_any}, record, this);
      }
      relaid = false;
      band = line.height;
      clear_all = line.clear_all;
      // Past its line limit the paragraph goes on in the next area.
      if (line_limit > 0 && lines_in_pass >= line_limit)
        return RouteResult(ParagraphContinuation{true, placed_any}, record, this);
      if (m_lines_committed == 0) {
        // The first line's largest font size sizes the spaces given by
        // lines or by percent.
        m_first_line_size = LargestFontSize(line, builder.Items(), style_size);
        if (first_placement && lines_in_pass == 0 && m_first_line_size != style_size &&
            static_cast<Int64>(record.used) == used_before_space + space_given) {
          record.used = used_with_space(m_first_line_size);
          space_given = static_cast<Int64>(record.used) - used_before_space;
        }
      }
      // In mode 1 from level 15 on, a first line that holds one item and
      // a page break takes no space before.
      if (space_given != 0 && m_lines_committed == 0 && line.status == 2 && line.items_placed == 1 &&
          Context().DocumentMode() == 1 && Context().Options().GetCompatibilityLevel() >= 15) {
        record.used = Sat(std::max<Int64>(0, static_cast<Int64>(record.used) - space_given));
        space_given = 0;
      }
      const bool forced = must_take && !placed_any && record.used <= used_at_start;
      Int64 need = line.height;
      // In a table cell the last line must leave room for what goes below it.
      if ((record.flags & PlacementRecord::kTableCell) != 0 && line.last && after == nullptr && !m_space_after_done) {
        const std::pair<Int32, Int32> below = space_below();
        need += static_cast<Int64>(below.first) + below.second;
      }
      if (static_cast<Int64>(record.used) + need > record.height && !forced) {
        // Goes to the next area from where this line began.
        return RouteResult(ParagraphContinuation{true, placed_any}, record, this);
      }
      PlacedLine placed;
      placed.x = Sat(static_cast<Int64>(record.x) + line.start);
      placed.y = Sat(static_cast<Int64>(record.y) + record.used);
      placed.width = line.available;
      placed.height = line.height;
      placed.ascent = line.ascent;
      for (const LinePiece& p : line.pieces) {
        if (p.kind == LinePiece::kTab) placed.texts.emplace_back("\t");
        else if (p.kind == LinePiece::kHyphen) placed.texts.emplace_back("-");
        else if (p.kind == LinePiece::kSeparator) placed.texts.emplace_back(" ");
        else if (p.kind == LinePiece::kBox) placed.texts.emplace_back("\xEF\xBF\xBC");
        else placed.texts.push_back(builder.PieceText(p).ToStdString());
      }
      placed.line = line;
      // The kept copy outlives the builder that owns the line's spaces.
      for (LinePiece& p : placed.line.pieces) p.space = nullptr;
      // The last line of a section's last paragraph ends the section: its
      // break kind is marked there.
      const Int32 section_break = line.last && after == nullptr ? SectionBreakKind(Source()) : 0;
      if ((record.flags & PlacementRecord::kTrial) == 0) {
        AddLineExtras(placed, builder.Items(), measurer, section_break);
        if (line.last && after == nullptr && section_break == 0)
          AddParagraphMark(placed, measurer, style, direction.right_to_left, context.Options().GetShowFormattingMarks());
      }
      record.used = Sat(std::min<Int64>(static_cast<Int64>(record.used) + line.height, kUnbounded));
      if (m_lines_committed == 0 && (record.flags & (PlacementRecord::kTrial | PlacementRecord::kHeaderFooter)) == 0)
        context.RecordHeading(Source());
      ++m_lines_committed;
      if (!line.pieces.empty() &&
          (record.flags & (PlacementRecord::kTrial | PlacementRecord::kHeaderFooter | PlacementRecord::kMeasuring)) == 0)
        context.CountPageLine();
      m_embeddings = builder.CommitLine();
      ++lines_in_pass;
      placed_any = true;
      // Where the page may break after this line, by the widow and orphan
      // limits; each pop withdraws the most recent place.
      const bool last_line = line.last && after == nullptr;
      const std::vector<std::string> hints =
          style != nullptr ? ParagraphBreakHints(style->GetKeepLinesTogether(), style->GetKeepWithNext(),
                                                 style->GetOrphanLineLimit(), style->GetWidowLineLimit(),
                                                 lines_in_pass, last_line)
                           : std::vector<std::string>{};
      if ((record.flags & PlacementRecord::kTrial) == 0 && record.out != nullptr) {
        record.out->AddBox(placed.x, placed.y, std::max(line.used, 720), line.height, 8);
        // Lines that run across floats are no content a float keeps off.
        if (!ignores_floats)
          context.NotePlacedContent(record.flags, placed.x, placed.y, std::max(line.used, 720), line.height, true);
        if (!line.bidi_marker.empty()) record.out->AddText(placed.x, placed.y, line.bidi_marker);
        for (const std::string& hint : hints) record.out->AddText(placed.x, placed.y, hint);
        // A line that a page break ends says so before its line end.
        if (line.status == 2) record.out->AddText(placed.x, placed.y, kMarkPageBreak);
        // The paragraph's end (with a section's, its break) is marked.
        if (last_line) record.out->AddText(placed.x, placed.y, kMarkParagraph);
        if (!line.pieces.empty()) record.out->AddText(placed.x, placed.y, kMarkNextLine);
        // A rotated paragraph turns each line about its baseline start: the
        // named transform goes before the line's content and its end after.
        std::shared_ptr<ContentBufferSink> rotation_end;
        const Int32 baseline = Sat(static_cast<Int64>(placed.y) + line.ascent);
        if (style != nullptr && style->GetExcelLineAngle() != 0) {
          const Int32 metrics[4] = {0, 0, line.height, line.height};
          const RotatedContentFrame frame = RotatedFrame(style->GetExcelLineAngle(), metrics, line.used);
          auto begin = std::make_shared<ContentBufferSink>();
          auto end = std::make_shared<ContentBufferSink>();
          if (WrapRotatedContent(frame, begin.get(), *end)) {
            record.out->AddRecordedContent(placed.x, baseline, std::move(begin));
            rotation_end = std::move(end);
          }
        }
        // Text backgrounds lie under the line's glyphs.
        if (placed.underlay)
          record.out->AddRecordedContent(Sat(static_cast<Int64>(placed.x) - line.start), baseline, placed.underlay);
        if (PageTextFonts* fonts = context.TextFonts()) fonts->SetSpacesAsDots(context.Options().GetShowFormattingMarks());
        AddLineGlyphsAndMarks(context.TextFonts(), builder, elements, line, placed, *record.out, m_pending, m_tag);
        RecordLineTargetPages(context, builder, elements, line);
        if (PageTextFonts* fonts = context.TextFonts()) fonts->SetSpacesAsDots(false);
        PlaceLineSpaces(context.TextFonts(), line, placed, builder.Items(), record);
        PlaceLineBoxes(line, placed, elements, builder.Items(), record,
                       settings.line_height_mode == 3 && settings.line_height_value * 40.0 > 0);
        if (line.ended_by_signal && !last_line) {
          // A line that a line-break signal ends inside the paragraph gets
          // the line-break mark after its last glyph, on its baseline: its
          // signal and, with formatting marks shown, the return arrow.
          // Wrapped lines get none, and the paragraph's last line has the
          // paragraph mark instead.
          auto end = std::make_shared<ContentBufferSink>();
          EmitLineEnd(*end, style != nullptr ? style->GetFontSize() : 12.0,
                      context.Options().GetShowFormattingMarks());
          record.out->AddRecordedContent(Sat(static_cast<Int64>(placed.x) + line.shift + line.used),
                                         Sat(static_cast<Int64>(placed.y) + line.ascent), std::move(end));
        }
        AddLineExtrasOutput(context, placed, *record.out);
        if (rotation_end) record.out->AddRecordedContent(placed.x, baseline, std::move(rotation_end));
      } else if (record.breaks != nullptr && record.out != nullptr) {
        // A measuring placement that asks where its content may break
        // learns it from these hints: they stand at the line's foot, where
        // the page may break, and its collector replays them.
        const Int32 foot = Sat(static_cast<Int64>(placed.y) + line.height);
        for (const std::string& hint : hints) record.out->AddText(placed.x, foot, hint);
      }
      m_last_lines.push_back(std::move(placed));
      // The cursor moves past the line.
      ResumeAt(builder, elements, after);
      if (line.status == 4) {
        // The rest of the content follows its waiting float to the next page.
        record.flags |= PlacementRecord::kBreakPage;
        return ReportContinues(record, this);
      }
      if (line.status == 2 || line.status == 3) {
        record.flags |= line.status == 2 ? PlacementRecord::kBreakPage : PlacementRecord::kBreakColumn;
        // A page break that ends the whole flow, or a column break alone
        // on the paragraph's last line, is followed by one empty line in
        // the next area: the paragraph goes on with its mark.
        if (m_current == nullptr && (record.flags & PlacementRecord::kHeaderFooter) == 0 &&
            (line.status == 2 ? EndsTheFlow(Source()) : line.pieces.empty())) {
          if (const auto* paragraph = dynamic_cast<const SimpleParagraph*>(Source()))
            m_current = paragraph->CreateParagraphMark(&context, false, record.flags,
                                                       context.Options().GetCompatibilityLevel(),
                                                       m_after_other_kind);
          if (m_current != nullptr) m_current->SetSibling(nullptr);
          m_offset = 0;
        }
        return RouteResult(ParagraphContinuation{m_current != nullptr, true}, record, this);
      }
    }
    // Floats anchored after the run's last line take their place below it.
    for (UInt32 i = 0; i < builder.Items().size(); ++i)
      if (builder.Items()[i].kind == InlineItem::kFloat) place_float(i);
    if (m_current != nullptr && m_current != after) {
      // The builder used up what it was given: the rest is signals that
      // placed nothing, or an empty run.
      m_current = after;
      m_offset = 0;
    }
  }
  if (m_pending.IsOpen() && (record.flags & PlacementRecord::kTrial) == 0 && record.out != nullptr) {
    // A tag left open closes with its paragraph.
    StructureToBuffer to_out(*record.out);
    m_pending.End(to_out);
  }
  if (!m_space_after_done && style != nullptr) {
    m_space_after_done = true;
    // Below the last line: the room of the bottom border, then the space
    // after, which the next paragraph may merge with its space before.
    // Neither passes the area.
    const auto [border, after] = space_below();
    const Int64 limit = std::max(record.height, record.used);
    const Int64 below_border = std::min<Int64>(static_cast<Int64>(record.used) + border, limit);
    const Int64 end = std::min<Int64>(below_border + after, limit);
    record.used = Sat(end);
    record.space_after = Sat(end - below_border);
    record.space_after_at = static_cast<Int64>(record.y) + record.used;
  }
  ReportPlacedWhole(record);
}

LaidOutElement* MutableParagraph::Clone() {
  auto* copy = Context().Pools().Create<MutableParagraph>(kPoolParagraph, &Context(), nullptr, Source(), nullptr);
  PinGuard pin(Context(), copy);
  copy->m_current = CloneMutablePart(m_current);
  copy->m_offset = m_offset;
  copy->m_lines_committed = m_lines_committed;
  copy->m_embeddings = m_embeddings;
  copy->m_started = m_started;
  copy->m_space_after_done = m_space_after_done;
  copy->m_space_before_done = m_space_before_done;
  copy->m_previous_style = m_previous_style;
  copy->m_after_content = m_after_content;
  copy->m_after_other_kind = m_after_other_kind;
  copy->m_keeps_space_before = m_keeps_space_before;
  copy->m_first_line_size = m_first_line_size;
  copy->m_boxes_inline = m_boxes_inline;
  copy->m_tag = m_tag;
  if (m_pending.IsOpen()) {
    // The copy's pending item is its own record, open already.
    NullContentStream nothing;
    copy->m_pending.Begin(nothing, copy->m_tag);
  }
  CopyLinksTo(copy);
  return copy;
}

}  // namespace Layout
}  // namespace zel
