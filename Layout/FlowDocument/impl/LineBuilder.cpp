#include "Layout/FlowDocument/impl/LineBuilder.h"

#include "Layout/FlowDocument/TextRunSpans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "Common/UString.h"
#include "Common/Utf8.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/impl/Hyphenation.h"
#include "Layout/FlowDocument/impl/LineBreakRules.h"
#include "Layout/FlowDocument/impl/LineDecorations.h"
#include "Layout/FlowDocument/impl/LineHeightInsets.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowOutput/VisualLineOrder.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace Layout {

namespace {

constexpr Int32 kDefaultTabInterval = 720;  // half an inch

Int32 Sat(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, -2147483647 - 1, 2147483647)); }

// Code points of a UTF-8 text (bad bytes read as U+FFFD, one byte each).
void DecodeAll(StringRef text, std::vector<UInt32>& out) {
  out.clear();
  const char* p = text.Data();
  const std::size_t n = text.size();
  std::size_t at = 0;
  while (at < n) {
    UInt32 c = 0;
    std::size_t used = Common::DecodeUtf8(p + at, n - at, c);
    if (used == 0) used = 1, c = 0xFFFD;
    out.push_back(c);
    at += used;
  }
}

// Byte length of the first `chars` characters of a UTF-8 text.
UInt32 BytesOfChars(StringRef text, UInt32 chars) {
  const char* p = text.Data();
  const std::size_t n = text.size();
  std::size_t at = 0;
  for (UInt32 k = 0; k < chars && at < n; ++k) {
    UInt32 c = 0;
    const std::size_t used = Common::DecodeUtf8(p + at, n - at, c);
    at += used == 0 ? 1 : used;
  }
  return static_cast<UInt32>(at);
}

bool IsSpaceCode(UInt32 c) noexcept { return c == 0x20 || c == 0x2002 || c == 0x2003 || c == 0xF020; }

bool StartsWithCjk(const InlineItem& item) {
  UInt32 c = 0;
  const std::size_t used = item.text.empty() ? 0 : Common::DecodeUtf8(item.text.Data(), item.text.size(), c);
  return used > 0 && IsCJKCharacter(c);
}

}  // namespace

// --- the approximate measurer

Int32 ApproximateTextMeasurer::Advance(UInt32 c, double size) noexcept {
  if (c == 0xAD || c == 0xFEFF || c == 0x200B) return 0;  // soft hyphen, byte-order mark, zero width space
  const double em = size * 40.0;
  if (IsSpaceCode(c)) return RoundToInt32(em * 0.25);
  if (IsCJKCharacter(c)) return RoundToInt32(em);
  return RoundToInt32(em * 0.5);
}

void ApproximateTextMeasurer::MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& out) {
  const double size = style != nullptr && style->GetFontSize() > 0 ? style->GetFontSize() : m_default_size;
  std::vector<UInt32> codes;
  DecodeAll(text, codes);
  out.clear();
  out.reserve(codes.size());
  for (UInt32 c : codes) out.push_back(Advance(c, size));
}

std::pair<Int32, Int32> ApproximateTextMeasurer::LineBox(const iTextStyle* style) {
  const double size = style != nullptr && style->GetFontSize() > 0 ? style->GetFontSize() : m_default_size;
  return {RoundToInt32(size * 32.0), RoundToInt32(size * 8.0)};
}

// --- the builder

LineBuilder::LineBuilder(std::vector<InlineItem> items, iLineTextMeasurer& measurer, LineBuilderSettings settings)
    : m_items(std::move(items)), m_measurer(measurer), m_settings(std::move(settings)) {
  if (m_settings.context != nullptr) {
    m_settings.document_mode = m_settings.context->DocumentMode();
    m_settings.compatibility_level = m_settings.context->Options().GetCompatibilityLevel();
  }
  m_embeddings = std::move(m_settings.embeddings);
  m_line_embeddings = m_embeddings;
  // U+202A to U+202E are E2 80 AA to E2 80 AE in UTF-8, the isolates
  // U+2066 to U+2069 E2 81 A6 to E2 81 A9.
  for (const InlineItem& item : m_items) {
    if (item.kind != InlineItem::kText || m_embedding_controls) continue;
    const char* p = item.text.Data();
    const std::size_t n = item.text.size();
    for (std::size_t i = 0; p != nullptr && i + 2 < n; ++i) {
      const void* hit = std::memchr(p + i, 0xE2, n - 2 - i);
      if (hit == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
      const UInt8 b1 = static_cast<UInt8>(p[i + 1]), b2 = static_cast<UInt8>(p[i + 2]);
      if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
        m_embedding_controls = true;
        break;
      }
    }
  }
}

LineBuilder::~LineBuilder() = default;

FlexibleSpace* LineBuilder::MakeSpace(const iTextStyle* style, Int32 width, bool tab, StringRef text,
                                      StringRef leader, StringRef link) {
  FlexibleSpace::Settings s;
  s.text.assign(text.Data() != nullptr ? text.Data() : "", text.size());
  s.style = style;
  // Marks drawn for the space (a tab's arrow) take their size from the
  // paragraph's style.
  s.reference_style = m_settings.paragraph_style != nullptr ? m_settings.paragraph_style : style;
  s.spacing = LineSpacing{m_settings.line_height_mode, m_settings.line_height_value, m_settings.line_height_multiple};
  s.minimum = width;
  s.maximum = width;
  s.tab = tab;
  s.leader.assign(leader.Data() != nullptr ? leader.Data() : "", leader.size());
  s.link.assign(link.Data() != nullptr ? link.Data() : "", link.size());
  // Outside the pools: the builder owns the spaces of its lines, which
  // the pieces of those lines point to.
  m_spaces.push_back(std::make_unique<FlexibleSpace>(nullptr, m_settings.context, nullptr, nullptr, std::move(s)));
  return m_spaces.back().get();
}

void LineBuilder::FeedSpanAccumulators(const BuiltLine& line) {
  if (line.pieces.empty()) return;
  const UInt8 direction = m_settings.right_to_left ? 0 : 2;
  // Each text element's accumulators start afresh with the first of its
  // pieces on the line; a mark per element tells which did (a line may
  // hold very many elements).
  UInt32 first_item = line.pieces.front().item, last_item = first_item;
  for (const LinePiece& p : line.pieces)
    first_item = std::min(first_item, p.item), last_item = std::max(last_item, p.item);
  std::vector<bool> reset(std::size_t{last_item} - first_item + 1, false);
  for (std::size_t i = 0; i < line.pieces.size(); ++i) {
    const LinePiece& p = line.pieces[i];
    const Int32 extra = p.gap_after;
    if (p.kind != LinePiece::kText && p.kind != LinePiece::kHyphen) continue;
    if (p.item >= m_items.size() || m_items[p.item].spans == nullptr) continue;
    TextRunSpans& spans = *m_items[p.item].spans;
    if (!reset[p.item - first_item]) {
      reset[p.item - first_item] = true;
      spans.ResetLineAccumulators(direction);
    }
    const double scale = spans.Scale() != 0 ? spans.Scale() : 1.0;
    const double shaped = std::nearbyint(p.width / scale);
    const Int32 total = static_cast<Int32>(std::clamp(shaped, -1073741823.0, 1073741823.0));
    const Int32 end_x = direction == 2 ? Sat(static_cast<Int64>(p.x) + p.width) : p.x;
    spans.AddPlacedGlyphRun(total, 0, end_x, 0);
    spans.AddAdvance(direction, p.width);
    if (extra != 0) {
      // Justification widens the gap that follows the piece.
      spans.AddExtraToLastRun(extra, 0.0);
      spans.AddAdvance(direction, extra);
    }
  }
  // The first span each element has not placed yet.
  for (UInt32 k = first_item; k < m_items.size() && k <= m_cursor.item; ++k) {
    const InlineItem& it = m_items[k];
    if (it.kind != InlineItem::kText || it.spans == nullptr) continue;
    TextRunSpans& spans = *it.spans;
    if (k < m_cursor.item || m_cursor.offset >= it.text.size()) {
      spans.SetCurrentIndex(spans.Count());
      continue;
    }
    const UInt64 at = UInt64{it.source_offset} + m_cursor.offset;
    UInt32 lo = 0, hi = spans.Count();
    while (lo < hi) {
      const UInt32 mid = lo + (hi - lo) / 2;
      if (UInt64{spans.At(mid).offset} + spans.At(mid).length <= at) lo = mid + 1;
      else hi = mid;
    }
    spans.SetCurrentIndex(lo);
  }
}

Int32 LineBuilder::SpanTrailingSpace(StringRef text, UInt32 span_class, const std::vector<UInt32>& codes,
                                     const std::vector<Int32>& advances) {
  const UInt8 direction = m_settings.right_to_left ? 0 : 2;
  ResetRunRecord(m_run, direction);
  m_run.span_class = span_class;
  m_glyphs.resize(std::min(codes.size(), advances.size()));
  for (std::size_t i = 0; i < m_glyphs.size(); ++i) {
    GlyphEntry& g = m_glyphs[i];
    g = GlyphEntry{};
    g.advance = advances[i];
    g.code = codes[i];
  }
  AppendGlyphs(m_run, m_glyphs.data(), m_glyphs.size(), text, false);
  return TrailingSpaceWidth(m_run, direction, 1.0);
}

LineRange LineBuilder::NextLineExtent() const noexcept {
  const Int32 g = m_lines == 0 ? m_settings.first_line_indent : 0;
  LineRange r;
  r.start = Sat(static_cast<Int64>(m_settings.start_indent) + g);
  r.extent = Sat(std::max<Int64>(
      0, static_cast<Int64>(m_settings.width) - m_settings.start_indent - m_settings.end_indent - g));
  return r;
}

bool LineBuilder::AtEnd() const noexcept {
  InlineCursor c = m_cursor;
  while (c.item < m_items.size()) {
    const InlineItem& it = m_items[c.item];
    // Floats left after the last text need no line of their own.
    if (it.kind == InlineItem::kFloat || (it.kind == InlineItem::kText && c.offset >= it.text.size())) {
      ++c.item, c.offset = 0;
      continue;
    }
    return false;
  }
  return true;
}

StringRef LineBuilder::PieceText(const LinePiece& p) const {
  if (p.kind == LinePiece::kFill)
    return StringRef(m_fill_text.data(), static_cast<UInt32>(std::min<std::size_t>(p.length, m_fill_text.size())));
  if (p.kind != LinePiece::kText || p.item >= m_items.size()) return StringRef();
  return m_items[p.item].text.SubStr(static_cast<Int32>(p.offset), p.length);
}

LineBuilder::Span LineBuilder::SpanAt(const InlineCursor& c, UInt32 window, bool* cut) const {
  const InlineItem& it = m_items[c.item];
  if (cut != nullptr) *cut = false;
  // A span longer than the window is cut to its front, which ends at the
  // last character boundary inside the window.
  auto front_of = [&](const Span& whole) {
    if (window == 0 || whole.length <= window) return whole;
    const char* text = it.text.Data() + c.offset;
    UInt32 end = window;
    while (end > 1 && (static_cast<UInt8>(text[end]) & 0xC0) == 0x80) --end;
    if (cut != nullptr) *cut = true;
    return Span{end, whole.kind == eSpaceSpan ? UInt32{eSpaceSpan} : UInt32{eSplitSpan}, whole.direction};
  };
  if (it.spans != nullptr) {
    // The element's span that starts here, when one does and ends inside
    // the item's text.
    const UInt64 at = UInt64{it.source_offset} + c.offset;
    UInt32 lo = 0, hi = it.spans->Count();
    while (lo < hi) {
      const UInt32 mid = lo + (hi - lo) / 2;
      if (it.spans->At(mid).offset < at) lo = mid + 1;
      else hi = mid;
    }
    if (lo < it.spans->Count()) {
      const SpanEntry e = it.spans->At(lo);
      if (e.offset == at && e.length > 0 && UInt64{c.offset} + e.length <= it.text.size())
        return front_of(Span{e.length, e.break_class, e.direction_class});
    }
  }
  // Classified from here; with a window, only so far past it that a span
  // ending inside the window is known whole (a final space may be given
  // back at the scanned text's end).
  StringRef rest = it.text.SubStr(static_cast<Int32>(c.offset));
  const UInt32 scan = window == 0 ? 0 : window + 8;
  const bool limited = scan != 0 && rest.size() > scan;
  if (limited) rest = rest.SubStr(0, scan);
  const ClassifiedSpan s = ClassifySpan(rest, m_settings.hyphens_are_letters, m_settings.cjk_punctuation);
  Span out;
  out.length = std::max<UInt32>(1, s.length);
  out.kind = s.kind;
  out.direction = s.direction;
  if (limited && out.length > window) return front_of(out);
  return out;
}

Int32 LineBuilder::Measure(UInt32 item, UInt32 offset, UInt32 length, std::vector<Int32>* advances) {
  const InlineItem& it = m_items[item];
  std::vector<Int32>& adv = advances != nullptr ? *advances : m_scratch;
  m_measurer.MeasureCharacters(it.text.SubStr(static_cast<Int32>(offset), length), it.style, adv);
  Int64 sum = 0;
  for (Int32 a : adv) sum += a;
  return Sat(sum);
}

bool LineBuilder::LookAheadFits(UInt32 after, Int64 room) {
  for (std::size_t k = static_cast<std::size_t>(after) + 1; k < m_items.size(); ++k) {
    const InlineItem& it = m_items[k];
    switch (it.kind) {
      case InlineItem::kFloat:
        continue;
      case InlineItem::kSignal:
        if (it.signal == SignalBeginStructureTag || it.signal == SignalEndStructureTag ||
            it.signal == SignalRefTarget || it.signal == SignalLineHeightHint ||
            it.signal == SignalZeroWidthNoBreakSpace)
          continue;
        // Breaks end the line anyway; tabs and separators take what is left.
        return true;
      case InlineItem::kBox:
        return std::max(0, it.box_width) <= room;
      case InlineItem::kText: {
        const std::string_view text(it.text.Data() != nullptr ? it.text.Data() : "", it.text.size());
        if (text.find_first_of("\f\r\n") != std::string_view::npos) return true;
        if (text.empty()) continue;
        return Measure(static_cast<UInt32>(k), 0, it.text.size()) <= room;
      }
    }
  }
  return true;
}

Int32 LineBuilder::LookAheadWidth(const InlineCursor& after, bool& cjk_break, std::string* text,
                                  std::vector<Int32>* advances) {
  cjk_break = false;
  InlineCursor c = after;
  const InlineItem& own = m_items[after.item];
  UInt32 last = 0;
  {
    std::vector<UInt32> codes;
    DecodeAll(own.text.SubStr(0, after.offset), codes);
    if (!codes.empty()) last = codes.back();
  }
  Int64 width = 0;
  for (UInt32 looked = 0; looked < kLookAheadLimit; ++looked) {
    if (c.offset >= m_items[c.item].text.size() || m_items[c.item].kind != InlineItem::kText) {
      if (c.item + 1 >= m_items.size()) break;
      ++c.item, c.offset = 0;
    }
    const InlineItem& it = m_items[c.item];
    if (it.kind != InlineItem::kText) break;
    const StringRef rest = it.text.SubStr(static_cast<Int32>(c.offset));
    const UnbreakablePrefix w =
        ScanUnbreakablePrefix(rest, last, m_settings.hyphens_are_letters, m_settings.cjk_punctuation);
    if (w.cjk_break) cjk_break = true;
    if (w.length == 0) break;
    if (text != nullptr && advances != nullptr) {
      std::vector<Int32> part;
      width += Measure(c.item, c.offset, w.length, &part);
      const StringRef kept = rest.SubStr(0, w.length);
      std::vector<UInt32> kept_codes;
      DecodeAll(kept, kept_codes);
      part.resize(kept_codes.size(), 0);
      text->append(kept.Data(), kept.size());
      advances->insert(advances->end(), part.begin(), part.end());
    } else {
      width += Measure(c.item, c.offset, w.length);
    }
    if (w.length < rest.size()) break;
    last = w.last_code_point;
    c.offset = it.text.size();
  }
  return Sat(width);
}

void LineBuilder::SettleTab(BuiltLine& line, Int32& pen, bool next_is_tab) {
  if (m_open_tab_piece < 0) return;
  TabSettleInputs in;
  // A range of a line owes no margin at its end, and no piece of a line
  // carries one of its own (text and inline boxes are laid end to end), so
  // both end insets stay 0 here.
  in.next_is_tab = next_is_tab;
  // The white space that ends the text behind the tab: the space pieces at
  // its end and the trailing space inside the text before them.
  Int64 trailing = 0;
  for (std::size_t i = line.pieces.size(); i > static_cast<std::size_t>(m_open_tab_piece) + 1; --i) {
    const LinePiece& p = line.pieces[i - 1];
    if (p.kind != LinePiece::kText) break;
    if (p.span_kind == eSpaceSpan) {
      trailing += p.width;
      continue;
    }
    trailing += p.trailing_space;
    break;
  }
  in.trailing_space = Sat(trailing);
  const Int32 width = m_tabs.Settle(in);
  LinePiece& tab = line.pieces[static_cast<std::size_t>(m_open_tab_piece)];
  // The open tab's space gets its extents now that its width is known.
  if (tab.space != nullptr) tab.space->SetExtents(width, width);
  tab.width = width;
  pen = Sat(static_cast<Int64>(pen) + width);
  m_open_tab_piece = -1;
}

std::pair<Int32, Int32> LineBuilder::NextTabStop(Int64 d) const {
  if (m_settings.next_tab_stop) return m_settings.next_tab_stop(Sat(d));
  const Int64 next = (d >= 0 ? d / kDefaultTabInterval + 1 : d / kDefaultTabInterval) * kDefaultTabInterval;
  return {kTabLeft, Sat(next)};
}

bool LineBuilder::PlaceSignal(BuiltLine& line, const InlineItem& item, Int32& pen, Int32& available) {
  SignalRangeState state = m_range_state;
  state.line_has_items = line.items_placed > 0;
  state.right_to_left = m_settings.right_to_left;
  const Int32 action = SignalAction(item.signal, state);
  const SignalEffect effect = SignalEffectOf(action, m_settings.line_breaking_rule);
  ++m_cursor.item, m_cursor.offset = 0;
  // Every signal but the zero-width markers (structure tags, targets and
  // line-height hints) ends what an open tab aligns; a tab settles it
  // itself, knowing that a tab follows.
  const bool zero_width_marker = item.signal == SignalBeginStructureTag || item.signal == SignalEndStructureTag ||
                                 item.signal == SignalRefTarget || item.signal == SignalLineHeightHint;
  if (!zero_width_marker && effect != SignalEffect::kTab) SettleTab(line, pen);
  switch (effect) {
    case SignalEffect::kTab: {
      SettleTab(line, pen, true);
      const Int64 d = static_cast<Int64>(line.start) + pen;
      std::pair<Int32, Int32> stop;
      // In document mode 3 the first tab of a paragraph's first line goes
      // to the paragraph's first stop: a stop not beyond the pen passes the
      // tab over, a default stop beyond it takes the tab as it is.
      bool first_stop = false;
      if (m_settings.document_mode == 3 && m_settings.paragraph_start && m_lines == 0 && !m_tab_on_line &&
          m_settings.first_tab_stop) {
        const LineBuilderSettings::FirstTabStop f = m_settings.first_tab_stop();
        if (f.position <= d) return false;
        if (f.is_default) {
          stop = {f.kind, f.position};
          first_stop = true;
        }
      }
      // Elsewhere the tab after a list label goes where the level puts
      // the text, with no leader.
      bool label_stop = false;
      if (!first_stop && m_settings.document_mode != 3 && m_settings.paragraph_start && m_lines == 0 &&
          !m_tab_on_line && m_settings.list_label_tab.present) {
        stop = {kTabLeft, ListLabelTabStop(Sat(d), m_settings.list_label_tab)};
        first_stop = label_stop = true;
      }
      // In document mode 1 a list label's own tab is passed over where the
      // text would start anyway (at the start indent, or at a stop the
      // paragraph sets there); elsewhere it goes to the next stop as a left
      // tab, whatever that stop's alignment.
      const bool label_tab = !first_stop && m_settings.document_mode == 1 &&
                             (item.element_flags & InlineItem::kLabelElement) != 0;
      if (label_tab) {
        if (d == m_settings.start_indent && !m_settings.label_tab_at_indent) return false;
        if (m_settings.explicit_stop_at && m_settings.explicit_stop_at(Sat(d))) return false;
      }
      if (!first_stop) stop = NextTabStop(d);
      if (label_tab) stop.first = kTabLeft;
      std::string stop_leader;
      if (item.leader.empty() && !label_stop && m_settings.next_tab_leader) stop_leader = m_settings.next_tab_leader(Sat(d));
      // A hanging indent gives an implicit stop at the start indent, which
      // has no leader: in place of a stop beyond it, or of a list indent
      // stop wherever that lies.
      if (!first_stop && d < m_settings.start_indent && item.signal != SignalTempTab &&
          (stop.second > m_settings.start_indent ||
           (m_settings.next_tab_is_list_indent && m_settings.next_tab_is_list_indent(Sat(d))))) {
        stop = {kTabLeft, m_settings.start_indent};
        stop_leader.clear();
      }
      // In document mode 1 at older levels a right, centre or decimal stop
      // past the line's end widens the line just enough to reach it.
      if (m_settings.document_mode == 1 && m_settings.compatibility_level < 15 && stop.first != kTabLeft) {
        const Int64 end = static_cast<Int64>(line.start) + available;
        if (stop.second > end) {
          available = Sat(static_cast<Int64>(available) + (stop.second - end));
          m_line_stretched = true;
        }
      }
      const StringRef leader =
          !item.leader.empty() && !label_stop ? item.leader : StringRef(stop_leader.data(), static_cast<UInt32>(stop_leader.size()));
      LinePiece tab;
      tab.kind = LinePiece::kTab;
      tab.item = m_cursor.item - 1;
      TabLineRules rules;
      rules.document_mode = m_settings.document_mode;
      rules.compatibility_level = m_settings.compatibility_level;
      rules.stop_never_extends = m_settings.next_tab_never_extends && m_settings.next_tab_never_extends(Sat(d));
      rules.line_holds_nothing = line.items_placed <= 1;
      rules.line_marked = m_line_marked;
      rules.no_wrap = m_unwrapped || m_settings.no_wrap;
      if (m_line_cut && !m_settings.right_to_left) {
        const LineRange full = NextLineExtent();
        rules.has_line_end = true;
        rules.line_end = Sat(static_cast<Int64>(full.start) + full.extent);
        rules.may_add_range = m_ranges_left <= 0;
      }
      const Int32 width = m_tabs.PlaceTab(stop.first, stop.second, Sat(d),
                                          Sat(static_cast<Int64>(line.start) + available), leader, rules);
      if (m_tabs.AddedRange().added) {
        // The tab ends its range with nothing drawn; the content after it
        // goes on in the range it added, from its stop to the line's end.
        const AddedTabRange& added = m_tabs.AddedRange();
        tab.space = MakeSpace(item.style, 0, true, StringRef(), StringRef(), item.link);
        tab.space->SetExtraFlags(item.element_flags & InlineItem::kLabelElement);
        line.pieces.push_back(std::move(tab));
        ++line.items_placed;
        m_tab_on_line = true;
        m_line_ranges.push_back(LineRange{added.start, added.extent});
        line.status = 1;
        return true;
      }
      // The line grew to keep a stop past its end.
      available = Sat(static_cast<Int64>(available) + m_tabs.Widening());
      if (m_tabs.Widening() > 0) m_line_stretched = true;
      // A left tab is a fixed space of its width at once (with the leader it
      // settled with); the others open with a space of no extent until they
      // are settled.
      const bool open = m_tabs.HasOpenTab();
      const StringRef space_leader = open ? leader : StringRef(m_tabs.Settled().back().leader);
      tab.space = MakeSpace(item.style, open ? 0 : width, true, StringRef(), space_leader, item.link);
      // The space of a list label's tab belongs to the label as its tab does.
      tab.space->SetExtraFlags(item.element_flags & InlineItem::kLabelElement);
      if (open) {
        m_open_tab_piece = static_cast<Int32>(line.pieces.size());
      } else {
        tab.width = tab.space->GetSettings().maximum;
        pen = Sat(static_cast<Int64>(pen) + tab.width);
      }
      line.pieces.push_back(std::move(tab));
      ++line.items_placed;
      m_tab_on_line = true;
      return false;
    }
    case SignalEffect::kSeparator:
    case SignalEffect::kContinuationSeparator: {
      // A space of one space character that draws a line through its
      // middle: a footnote separator at most 144 pt wide, a continuation
      // separator over the free extent of the line.
      SettleTab(line, pen);
      const Int32 free_extent = std::max<Int32>(0, Sat(static_cast<Int64>(available) - pen));
      LinePiece separator;
      separator.kind = LinePiece::kSeparator;
      separator.item = m_cursor.item - 1;
      separator.space = MakeSpace(item.style, SeparatorWidth(item.signal, free_extent), false, StringRef(" "),
                                  StringRef(), StringRef());
      separator.width = separator.space->GetSettings().maximum;
      pen = Sat(static_cast<Int64>(pen) + separator.width);
      line.pieces.push_back(std::move(separator));
      ++line.items_placed;
      return false;
    }
    case SignalEffect::kMarkLine:
      m_line_marked = true;
      return false;
    case SignalEffect::kBeginTag:
    case SignalEffect::kEndTag:
    case SignalEffect::kTarget:
      // Written by the paragraph where the line puts them.
      line.marks.push_back(BuiltLine::SignalMark{static_cast<UInt32>(line.pieces.size()), m_cursor.item - 1,
                                                 action});
      return false;
    case SignalEffect::kNextRange:
      // The content goes on in the next free range of the line, if any.
      if (m_ranges_left <= 0) return false;
      SettleTab(line, pen);
      line.status = 1;
      return true;
    case SignalEffect::kLineHeightHint:
      NoteLineHeightHint(item);
      return false;
    case SignalEffect::kBadFloat: {
      // Stops before a float that waits for a later page; before anything
      // else it is passed over, and at the end it ends the content.
      if (m_cursor.item >= m_items.size()) {
        line.status = 1;
        return true;
      }
      const InlineItem& next = m_items[m_cursor.item];
      if (next.kind != InlineItem::kFloat || !next.float_waits) return false;
      ++m_cursor.item, m_cursor.offset = 0;
      line.status = 4;
      return true;
    }
    case SignalEffect::kEndLineClearAll:
      line.clear_all = m_range_state.range_count > 0;
      line.ended_by_signal = true;
      line.status = 1;
      return true;
    case SignalEffect::kEndLine:
    case SignalEffect::kForcedEndLine:
      line.ended_by_signal = true;
      line.status = 1;
      return true;
    case SignalEffect::kPageBreak:
    case SignalEffect::kColumnBreak:
      MoveBreakBehindMarkers(line);
      line.status = effect == SignalEffect::kPageBreak ? 2 : 3;
      if (line.items_placed == 0 && (effect == SignalEffect::kColumnBreak || m_settings.page_break_at_end_counts ||
                                     m_cursor.item < m_items.size()))
        line.break_at_line_start = true;
      return true;
    default:
      return false;
  }
}

void LineBuilder::NoteLineHeightHint(const InlineItem& hint) {
  // A hint of a structure element lifts the line to its style's box. In a
  // paragraph spaced tighter than single, the next piece loses what the
  // tight spacing takes from a line of the hint's style; spaced wider, the
  // line takes the hint's spacing above it.
  if (hint.structured) {
    m_height_hints.push_back(hint.style);
    return;
  }
  const double m = m_settings.line_height_multiple;
  if (!(m > 0) || m == 1.0) return;
  const std::pair<Int32, Int32> box = m_measurer.LineBox(hint.style);
  if (m < 1.0) {
    const double offset = hint.style != nullptr ? hint.style->GetVerticalPositionAdjustment() : 0.0;
    m_pending_leading = ParagraphMarkHeightCorrection(box.first, box.second, m, offset);
    return;
  }
  const double natural = static_cast<double>(std::max(0, box.first)) + std::max(0, box.second);
  const double extra = std::min(natural * (std::min(m, 1000.0) - 1.0), static_cast<double>(kUnbounded));
  m_hint_extra_above = std::max(m_hint_extra_above, RoundToInt32(extra));
}

void LineBuilder::MoveBreakBehindMarkers(BuiltLine& line) {
  // Only when nothing but zero-width markers (tags, targets, line-height
  // hints) follows: they stay on the line the break ends.
  auto marker = [](const InlineItem& it) {
    return it.kind == InlineItem::kSignal &&
           (it.signal == SignalBeginStructureTag || it.signal == SignalEndStructureTag ||
            it.signal == SignalRefTarget || it.signal == SignalLineHeightHint);
  };
  if (m_cursor.item >= m_items.size()) return;
  for (std::size_t k = m_cursor.item; k < m_items.size(); ++k)
    if (!marker(m_items[k])) return;
  for (; m_cursor.item < m_items.size(); ++m_cursor.item) {
    const InlineItem& it = m_items[m_cursor.item];
    if (it.signal == SignalLineHeightHint) NoteLineHeightHint(it);
    else line.marks.push_back(BuiltLine::SignalMark{static_cast<UInt32>(line.pieces.size()), m_cursor.item, it.signal});
  }
  m_cursor.offset = 0;
}

bool LineBuilder::NextLine(BuiltLine& line) {
  line = BuiltLine{};
  m_line_embeddings = m_embeddings;
  if (m_done) return false;
  if (AtEnd()) {
    m_done = true;
    return false;
  }
  // The ranges the line fills, in filling order: one full range unless
  // floats cut the line.
  // Kept between lines, so that ordinary lines allocate nothing here.
  std::vector<LineRange>& ranges = m_line_ranges;
  ranges.swap(m_ranges);
  m_ranges.clear();
  const bool cut_by_floats = !ranges.empty();
  m_line_cut = cut_by_floats;
  // A full line must take something; beside floats a line may stay empty.
  const bool force = !cut_by_floats || m_force_beside_floats;
  const InlineCursor line_start = m_cursor;
  const Int32 leading_at_start = m_pending_leading;
  for (LineRange& r : ranges) r.extent = std::max(0, r.extent);
  if (!cut_by_floats) ranges.push_back(NextLineExtent());
  else if (m_settings.right_to_left) std::reverse(ranges.begin(), ranges.end());
  std::size_t range = 0;
  std::size_t range_first = 0;  // the first piece of the range being filled
  std::vector<Int32>& range_used = m_range_used;
  range_used.clear();
  line.start = ranges[0].start;
  line.available = ranges[0].extent;
  Int32 available = line.available;
  m_height_hints.clear();
  m_hint_extra_above = 0;
  const LineRange full = NextLineExtent();
  // The clear rules see the ranges in line order.
  auto set_range_state = [&](std::size_t r) {
    m_range_state = SignalRangeState{};
    m_ranges_left = 0;
    if (!cut_by_floats) return;
    const Int32 n = static_cast<Int32>(ranges.size());
    m_range_state.range_count = n;
    m_range_state.range_index = m_settings.right_to_left ? n - 1 - static_cast<Int32>(r) : static_cast<Int32>(r);
    m_ranges_left = n - 1 - static_cast<Int32>(r);
    const Int64 start = ranges[r].start, end = start + ranges[r].extent;
    m_range_state.reaches_line_start = start <= full.start;
    m_range_state.reaches_line_end = end >= static_cast<Int64>(full.start) + full.extent;
  };
  set_range_state(0);
  // Under the place-all rule a line takes all its content up to a
  // line-ending signal, and becomes a fill of "#" when that is too wide.
  const bool place_all = m_settings.line_breaking_rule == 4;
  // Manual line ends (rule 2) and none at all (rule 5) never wrap either:
  // only signals end their lines, and a line may pass its extent.
  const bool unwrapped = place_all || m_settings.line_breaking_rule == 2 || m_settings.line_breaking_rule == 5;
  m_unwrapped = unwrapped;
  Int32 fit_limit = unwrapped ? kUnbounded : available;
  Int32 pen = 0;
  m_tabs.ResetLine();
  m_tabs.StartRange(m_range_state.range_index);
  m_open_tab_piece = -1;
  m_line_marked = false;
  m_tab_on_line = false;
  m_line_stretched = false;
  m_pending_hyphen = -1;
  std::vector<Int32> adv;
  std::vector<UInt32> codes;
  bool placed_text = false;

  auto place = [&](UInt32 item, UInt32 offset, UInt32 length, Int32 width, const Span& span, Int32 trailing) {
    LinePiece p;
    p.kind = LinePiece::kText;
    p.item = item;
    p.offset = offset;
    p.length = length;
    p.width = width;
    p.trailing_space = trailing;
    p.span_kind = span.kind;
    p.direction = span.direction;
    if (span.kind != eSpaceSpan) TakePendingLeading(p);
    if (m_open_tab_piece >= 0) {
      const StringRef text = m_items[item].text.SubStr(static_cast<Int32>(offset), length);
      m_tabs.NoteDeferred(width, text, [&](UInt32 bytes) { return Measure(item, offset, bytes); });
    }
    line.pieces.push_back(std::move(p));
    pen = Sat(static_cast<Int64>(pen) + width);
    if (span.kind != eSpaceSpan) {
      ++line.items_placed;
      placed_text = true;
    }
  };
  // Where the content would end with `w` more.
  auto end_with = [&](Int32 w) -> Int64 {
    if (m_open_tab_piece >= 0) return m_tabs.EndIfSettled(w) - line.start;
    return static_cast<Int64>(pen) + w;
  };
  // Places the first `count` characters of a span (their advances in
  // `advances`) and answers their bytes.
  auto place_chars = [&](UInt32 index, UInt32 offset, const Span& span, StringRef span_text, UInt32 count,
                         const std::vector<Int32>& advances) {
    const UInt32 bytes = BytesOfChars(span_text, count);
    Int64 cw = 0;
    for (UInt32 k = 0; k < count && k < advances.size(); ++k) cw += advances[k];
    Span part = span;
    if (bytes < span.length) part.kind = eSplitSpan;
    place(index, offset, bytes, Sat(cw), part, 0);
    m_cursor.offset += bytes;
    return bytes;
  };
  // The first `count` characters of a span, then a hyphen; the line ends
  // there.
  auto place_hyphenated = [&](UInt32 index, UInt32 offset, const Span& span, StringRef span_text, UInt32 count,
                              const std::vector<Int32>& advances) {
    place_chars(index, offset, span, span_text, count, advances);
    std::vector<Int32> hyphen;
    m_measurer.MeasureCharacters(StringRef("-"), m_items[index].style, hyphen);
    LinePiece h;
    h.kind = LinePiece::kHyphen;
    h.item = index;
    h.width = hyphen.empty() ? 0 : hyphen.front();
    pen = Sat(static_cast<Int64>(pen) + h.width);
    line.pieces.push_back(std::move(h));
    line.hyphenated = true;
    line.status = 1;
  };
  auto dictionary_of = [&](const InlineItem& item) -> const VOKHyphenDict* {
    if (!m_settings.auto_hyphenation || item.style == nullptr || m_settings.dictionaries == nullptr) return nullptr;
    return m_settings.dictionaries->ForLanguage(item.style->GetLocale());
  };

  for (;;) {
  // Only the last range must take something when nothing fits: content
  // too wide for a range tries the next one first.
  const bool last_range = range + 1 >= ranges.size();
  const bool must_take = last_range && force;
  while (m_cursor.item < m_items.size()) {
    const InlineItem& item = m_items[m_cursor.item];
    if (item.kind == InlineItem::kSignal) {
      const bool ends = PlaceSignal(line, item, pen, available);
      fit_limit = unwrapped ? kUnbounded : available;
      if (ends) break;
      continue;
    }
    if (item.kind == InlineItem::kFloat) {
      if (item.float_waits) {
        // The float went to a later page: the line ends at its anchor and
        // the rest of the content follows it there.
        ++m_cursor.item, m_cursor.offset = 0;
        line.status = 4;
        break;
      }
      if (item.float_looks_ahead && line.items_placed > 0 &&
          !LookAheadFits(m_cursor.item, static_cast<Int64>(fit_limit) - end_with(0))) {
        // The float starts the next line, with what follows it.
        line.status = 1;
        break;
      }
      // The line that names the float has it placed.
      m_items[m_cursor.item].float_looks_ahead = false;
      line.floats.push_back(m_cursor.item);
      ++m_cursor.item, m_cursor.offset = 0;
      continue;
    }
    if (item.kind == InlineItem::kBox) {
      // A box is one piece: it goes on this line (range) when it fits, or
      // when the line must take something; else the line wraps before it.
      const Int32 w = std::clamp(item.box_width, 0, kUnbounded);
      if (end_with(w) > fit_limit && (placed_text || !must_take)) {
        line.status = 1;
        break;
      }
      LinePiece p;
      p.kind = LinePiece::kBox;
      p.item = m_cursor.item;
      p.width = w;
      p.span_kind = eWordSpan;
      TakePendingLeading(p);
      if (m_open_tab_piece >= 0) m_tabs.NoteDeferred(w, StringRef());
      line.pieces.push_back(std::move(p));
      pen = Sat(static_cast<Int64>(pen) + w);
      ++line.items_placed;
      placed_text = true;
      ++m_cursor.item, m_cursor.offset = 0;
      continue;
    }
    if (m_cursor.offset >= item.text.size()) {
      ++m_cursor.item, m_cursor.offset = 0;
      continue;
    }
    const UInt32 index = m_cursor.item;
    const UInt32 offset = m_cursor.offset;
    // A span is measured from its front, in windows that double until the
    // front no longer fits (so a huge word costs each line only about what
    // it can hold) or the span is whole.
    Span span;
    Int32 w = 0;
    // The front measured last is twice one that did not fit, so that what
    // is decided at the line's end (hyphens, CJK breaks) sees the word
    // well beyond it.
    bool past_end = false;
    for (UInt32 window = kSpanWindow;;) {
      bool cut = false;
      span = SpanAt(m_cursor, window, &cut);
      w = Measure(index, offset, span.length, &adv);
      if (!cut || past_end) break;
      if (end_with(w) > fit_limit) past_end = true;
      window = window > 0x40000000u ? 0 : window * 2;
    }
    const bool empty_line = !placed_text && must_take;
    if ((m_settings.cjk_start && StartsWithCjk(item)) || m_settings.line_breaking_rule == 6) {
      // A character a line (text that starts with a CJK character in a box
      // that asks for it, and every text under the vertical rule 6): the
      // line takes the span's first character when it is empty, else it
      // ends before it; spaces never fit and drop.
      if (span.kind == eSpaceSpan) {
        m_cursor.offset += span.length;
        if (line.pieces.size() == range_first) continue;
        line.status = 1;
        break;
      }
      if (!empty_line) {
        line.status = 1;
        break;
      }
      const StringRef rest = item.text.SubStr(static_cast<Int32>(offset), span.length);
      const UInt32 bytes = BytesOfChars(rest, 1);
      Span part = span;
      if (bytes < span.length) part.kind = eSplitSpan;
      place(index, offset, bytes, Measure(index, offset, bytes), part, 0);
      m_cursor.offset += bytes;
      line.status = 1;
      break;
    }
    if (span.kind == eSpaceSpan) {
      if (end_with(w) <= fit_limit || w == 0) {
        place(index, offset, span.length, w, span, w);
        m_cursor.offset += span.length;
        continue;
      }
      // Spaces at a break are dropped, not carried to the next line.
      m_cursor.offset += span.length;
      while (m_cursor.item < m_items.size() && m_items[m_cursor.item].kind == InlineItem::kText) {
        const InlineItem& it = m_items[m_cursor.item];
        if (m_cursor.offset >= it.text.size()) {
          ++m_cursor.item, m_cursor.offset = 0;
          continue;
        }
        if (SpanAt(m_cursor).kind != eSpaceSpan) break;
        m_cursor.offset += SpanAt(m_cursor).length;
      }
      // At the start of a line or range they are simply passed over.
      if (line.pieces.size() == range_first) continue;
      line.status = 1;
      break;
    }
    const StringRef span_text = item.text.SubStr(static_cast<Int32>(offset), span.length);
    DecodeAll(span_text, codes);
    // One advance per character, whatever the measurer answered.
    adv.resize(codes.size(), 0);
    Int32 word_width = w;
    UInt32 word_chars = static_cast<UInt32>(codes.size());
    Int32 space_width = 0;
    if (span.kind == eWordSpaceSpan) {
      // The word's trailing space takes no room at a break: the span's
      // glyphs go into the run record, which keeps its trailing-free width.
      space_width = SpanTrailingSpace(span_text, span.kind, codes, adv);
      while (word_chars > 0 && IsSpaceCode(codes[word_chars - 1])) --word_chars;
      word_width = w - space_width;
    }
    // The rest of a word hyphenated past its first piece: up to the break
    // when it lies in this span, else the whole span.
    if (m_pending_hyphen >= 0) {
      const UInt32 h = static_cast<UInt32>(m_pending_hyphen);
      const bool here = m_pending_hyphen_item == index && offset == 0;
      m_pending_hyphen = -1;
      if (here && h < word_chars) {
        place_hyphenated(index, offset, span, span_text, h + 1, adv);
        break;
      }
      if (here) {
        place(index, offset, span.length, w, span, space_width);
        m_cursor.offset += span.length;
        m_pending_hyphen = static_cast<Int32>(h - word_chars);
        m_pending_hyphen_item = index + 1;
        continue;
      }
    }
    // The word may go on in the next pieces (a style change inside a word).
    Int32 ahead = 0;
    bool ahead_cjk = false;
    const bool last_span = offset + span.length >= item.text.size();
    const bool look_ahead = last_span && (span.kind == eWordSpan || span.kind == eSplitSpan) && span.direction != 1;
    // The last word of a list label that a signal of the label follows
    // (newer documents, and not when the line must take it): when the
    // room left does not reach the next tab stop, the word goes to the
    // next line whole.
    if (look_ahead && !empty_line && !m_settings.no_wrap && m_settings.compatibility_level >= 15 &&
        (item.element_flags & InlineItem::kLabelElement) != 0 && index + 1 < m_items.size() &&
        m_items[index + 1].kind == InlineItem::kSignal &&
        (m_items[index + 1].element_flags & InlineItem::kLabelElement) != 0) {
      const Int64 position = static_cast<Int64>(line.start) + end_with(0);
      const Int64 room = static_cast<Int64>(fit_limit) - end_with(0);
      if (room < static_cast<Int64>(NextTabStop(position).second) - position) {
        line.status = 1;
        break;
      }
    }
    if (look_ahead) ahead = LookAheadWidth(InlineCursor{index, offset + span.length}, ahead_cjk);
    if (end_with(Sat(static_cast<Int64>(w) + (ahead_cjk ? 0 : ahead))) <= fit_limit) {
      place(index, offset, span.length, w, span, space_width);
      m_cursor.offset += span.length;
      continue;
    }
    if (span.kind == eWordSpaceSpan && end_with(word_width) <= fit_limit) {
      // The word fits but its space does not: the span is consumed whole.
      place(index, offset, span.length, w, span, space_width);
      m_cursor.offset += span.length;
      line.status = 1;
      break;
    }
    // A word that goes on in the next pieces is hyphenated over its whole
    // length: the last point before the character that reaches the line's
    // end, in this span or in a later piece.
    if (ahead > 0 && !ahead_cjk && m_settings.hyphenation_zone < static_cast<Int64>(fit_limit) - end_with(0)) {
      const Int64 room = static_cast<Int64>(fit_limit) - end_with(0);
      std::string word(span_text.Data(), span_text.size());
      std::vector<Int32> word_advances(adv.begin(), adv.end());
      bool unused = false;
      LookAheadWidth(InlineCursor{index, offset + span.length}, unused, &word, &word_advances);
      const StringRef whole(word.data(), static_cast<UInt32>(word.size()));
      const std::vector<UInt32> marks = WordHyphenMarks(whole, m_settings.auto_hyphenation, dictionary_of(item));
      const std::vector<UInt32> starts = CharacterStarts(whole);
      const Int32 h = PendingHyphenIndex(marks, starts, starts.data(), word_advances.data(),
                                         static_cast<UInt32>(std::min(starts.size(), word_advances.size())), room);
      if (h >= 0 && static_cast<UInt32>(h) < word_chars) {
        place_hyphenated(index, offset, span, span_text, static_cast<UInt32>(h) + 1, adv);
        break;
      }
      if (h >= 0) {
        place(index, offset, span.length, w, span, 0);
        m_cursor.offset += span.length;
        m_pending_hyphen = h - static_cast<Int32>(word_chars);
        m_pending_hyphen_item = index + 1;
        continue;
      }
    }
    if (ahead > 0 && end_with(w) <= fit_limit && empty_line) {
      // Alone on the line, the word stays whole; its continuation wraps.
      place(index, offset, span.length, w, span, 0);
      m_cursor.offset += span.length;
      continue;
    }
    // The characters of the word that fit.
    const Int64 room = static_cast<Int64>(fit_limit) - (end_with(0));
    UInt32 fit = 0;
    Int64 sum = 0;
    while (fit < word_chars && sum + adv[fit] <= room) sum += adv[fit++];
    // A span that ends with a CJK closing mark is placed whole when all but
    // that mark fits: the mark hangs past the line's end rather than pull
    // the character before it onto the next line.
    if (span.kind == eClosingPunctSpan && room > 0 && fit + 1 == word_chars) {
      place(index, offset, span.length, w, span, space_width);
      m_cursor.offset += span.length;
      continue;
    }
    // A CJK break opportunity at or before the last fitting character.
    UInt32 cut = 0;
    for (UInt32 k = std::min(fit, word_chars - (word_chars > 0 ? 1 : 0)); k >= 1; --k) {
      if (k < codes.size() && IsBreakAllowedBetween(codes[k - 1], codes[k])) {
        cut = k;
        break;
      }
    }
    if (cut > 0) {
      place_chars(index, offset, span, span_text, cut, adv);
      line.status = 1;
      break;
    }
    // A hyphenation point: soft hyphens, else patterns.
    if (fit >= 3 && m_settings.hyphenation_zone < room) {
      const UInt32 word_bytes = BytesOfChars(span_text, word_chars);
      const std::vector<UInt32> marks =
          WordHyphenMarks(span_text.SubStr(0, word_bytes), m_settings.auto_hyphenation, dictionary_of(item));
      const UInt32 c = ChooseHyphenCount(marks, fit);
      if (c > 0) {
        place_hyphenated(index, offset, span, span_text, c, adv);
        break;
      }
    }
    if (empty_line) {
      // An empty line must take something: what fits, at least one character.
      const UInt32 take = std::max<UInt32>(1, fit);
      if (place_chars(index, offset, span, span_text, take, adv) < span.length) {
        line.status = 1;
        break;
      }
      continue;
    }
    line.status = 1;
    break;
  }
  // Content that wrapped goes on in the next free range of the line (a tab
  // may have added one).
  if (line.status != 1 || line.ended_by_signal || range + 1 >= ranges.size() || AtEnd()) break;
  range_used.push_back(CloseRange(line, pen, range_first));
  ++range;
  range_first = line.pieces.size();
  line.range_first.push_back(static_cast<UInt32>(range_first));
  line.start = ranges[range].start;
  available = ranges[range].extent;
  set_range_state(range);
  fit_limit = unwrapped ? kUnbounded : available;
  pen = 0;
  m_tabs.StartRange(m_range_state.range_index);
  line.status = 0;
  }
  if (line.status == 0) line.status = 1;
  if (cut_by_floats && !force && line.items_placed == 0 && line.status == 1 && !line.ended_by_signal && !AtEnd()) {
    // Nothing fitted beside the floats: the line stays empty, with the
    // height of the content that waits, which it gives back whole.
    const iTextStyle* waiting = m_cursor.item < m_items.size() ? m_items[m_cursor.item].style : nullptr;
    m_cursor = line_start;
    m_pending_leading = leading_at_start;
    line.pieces.clear();
    line.marks.clear();
    line.ranges = ranges;
    line.start = ranges.front().start;
    line.available = 0;
    line.empty_beside_floats = true;
    line.break_at_line_start = false;
    ApplyHeights(line, waiting);
    return true;
  }
  line.last = AtEnd();
  if (line.last && line.status == 1) m_done = true;
  if (cut_by_floats) {
    line.ranges.assign(ranges.begin(), ranges.begin() + static_cast<std::ptrdiff_t>(range + 1));
    line.range_first.insert(line.range_first.begin(), 0);
  }
  range_used.push_back(CloseRange(line, pen, range_first));
  if (place_all && !cut_by_floats && range_used.back() > Sat(static_cast<Int64>(available) + kHashFillTolerance)) {
    FillLineWithHashSigns(line, available);
    range_used.back() = line.used;
  }
  Finish(line, pen, ranges, range_used);
  ++m_lines;
  return true;
}

void LineBuilder::FillLineWithHashSigns(BuiltLine& line, Int32 width) {
  // The style of the line's first text stands for the paragraph's.
  UInt32 item = 0;
  for (const LinePiece& p : line.pieces) {
    if (p.kind == LinePiece::kText) {
      item = p.item;
      break;
    }
  }
  const iTextStyle* style = item < m_items.size() ? m_items[item].style : nullptr;
  std::vector<Int32> hash;
  m_measurer.MeasureCharacters(StringRef("#"), style, hash);
  const Int32 advance = hash.empty() ? 0 : hash.front();
  const Int32 count = std::min<Int32>(FillRepeatCount(std::max(0, width), advance, 0), kMaxHashFill);
  m_fill_text.assign(static_cast<std::size_t>(count), '#');
  line.pieces.clear();
  line.gap_extras.clear();
  if (count > 0) {
    LinePiece fill;
    fill.kind = LinePiece::kFill;
    fill.item = item;
    fill.length = static_cast<UInt32>(count);
    fill.width = Sat(static_cast<Int64>(advance) * count);
    line.pieces.push_back(fill);
  }
  line.used = count > 0 ? line.pieces.front().width : 0;
  line.items_placed = 1;
  line.status = 1;
  line.hyphenated = false;
  // The rest of the paragraph is dropped.
  m_cursor = InlineCursor{static_cast<UInt32>(m_items.size()), 0};
  line.last = true;
  m_done = true;
}

Int32 LineBuilder::CloseRange(BuiltLine& line, Int32 pen, std::size_t first_piece) {
  SettleTab(line, pen);
  return TrimTrailingSpace(line, pen, first_piece);
}

Int32 LineBuilder::TrimTrailingSpace(BuiltLine& line, Int32 pen, std::size_t first_piece) {
  if (m_settings.document_mode == 2 && m_settings.no_wrap) {
    line.trailing_space_kept = true;
    return pen;
  }
  // Trailing spaces take no room at the range's end.
  while (line.pieces.size() > first_piece && line.pieces.back().kind == LinePiece::kText &&
         line.pieces.back().span_kind == eSpaceSpan) {
    pen = Sat(static_cast<Int64>(pen) - line.pieces.back().width);
    line.pieces.pop_back();
  }
  if (line.pieces.size() <= first_piece) return pen;
  const LinePiece& last = line.pieces.back();
  if (last.kind == LinePiece::kText) return Sat(static_cast<Int64>(pen) - last.trailing_space);
  // In mode 3 a tab that ends the range gives back its space's least extent.
  if (m_settings.document_mode == 3 && last.kind == LinePiece::kTab && last.space != nullptr)
    return Sat(static_cast<Int64>(pen) - last.space->GetSettings().minimum);
  return pen;
}

void LineBuilder::AlignRange(BuiltLine& line, std::size_t first, std::size_t end, const LineRange& range,
                             Int32 used) {
  Int32 a = m_settings.justification;
  if (m_settings.right_to_left) {
    if (a == 1) a = 2;
    else if (a == 2) a = 1;
  }
  const Int32 left_over = Sat(static_cast<Int64>(range.extent) - used);
  Int32 r = std::max(0, left_over);
  // A centre tab stretched past the line's margin leaves the line where
  // its tabs put it: neither shifted nor justified.
  const bool tab_stretched = m_tabs.Stretched();
  if (tab_stretched) a = 1, r = 0;
  // Only the range that ends a wrapped line is justified; a range that
  // content left for the next one counts as wrapped too.
  const bool last_range = end == line.pieces.size();
  const bool justify = a == 4 && (!last_range || (!line.last && !line.ended_by_signal && line.status == 1));
  if (a == 4 && !justify) a = m_settings.right_to_left ? 2 : 1;
  // Content that overflows the range is shifted back too, so that its end
  // meets the range's end (or its middle the range's middle); not a lone
  // piece, which keeps its start, nor a line that a tab stretched past its
  // end.
  Int32 s = r;
  if (left_over < 0 && !m_line_stretched && !tab_stretched) {
    std::size_t items = 0;
    for (std::size_t i = first; i < end && items < 2; ++i)
      if (line.pieces[i].kind != LinePiece::kText || line.pieces[i].span_kind != eSpaceSpan) ++items;
    if (items > 1) s = left_over;
  }
  Int32 shift = 0;
  if (a == 2) shift = s;
  else if (a == 3) shift = s / 2;
  if (m_settings.lines_distributed && (!line.last || m_lines > 0 || m_settings.lines_before > 0)) {
    const bool mirrored = m_settings.right_to_left && (m_settings.document_mode == 1 || m_settings.document_mode == 3);
    shift = mirrored ? s : 0;
  }
  std::vector<Int32> extras;
  // The gaps each piece leaves before the next piece of text, from the
  // space statistics of the range's text pieces.
  std::vector<Int32>& gap_units = m_gap_units;
  gap_units.assign(end - first, 0);
  if (justify) {
    SpaceStatistics stats;
    // Pieces whose gaps wait for a following piece of text, with their
    // gap counts.
    std::vector<std::pair<std::size_t, Int32>> pending;
    std::vector<UInt32> codes;
    for (std::size_t i = first; i < end; ++i) {
      const LinePiece& p = line.pieces[i];
      if (p.kind != LinePiece::kText) continue;
      if (p.span_kind == eSpaceSpan) {
        DecodeAll(PieceText(p), codes);
        const Int32 spaces = static_cast<Int32>(codes.size());
        stats.AddPieceStatistics(p.span_kind, spaces, p.width);
        pending.emplace_back(i, spaces);
        continue;
      }
      stats.AddPieceStatistics(p.span_kind, 0, p.trailing_space);
      for (const auto& [k, units] : pending) gap_units[k - first] = units;
      pending.clear();
      if (stats.pending_gaps > 0) pending.emplace_back(i, stats.pending_gaps);
    }
    extras = JustificationExtras(r, stats.gaps);
  }
  // The range's extra widths go onto the pagination's adjustment stack as
  // one list, the first gap's last, and the pieces take them off its end,
  // as many as they have gaps; the range then takes its list off again.
  AdvanceAdjustmentStack& stack = m_settings.context != nullptr ? m_settings.context->Adjustments() : m_adjustments;
  stack.emplace_back(extras.rbegin(), extras.rend());
  struct PushedList {
    AdvanceAdjustmentStack& stack;
    ~PushedList() { stack.pop_back(); }
  } pushed{stack};
  const UInt8 direction = m_settings.right_to_left ? 0 : 2;
  if (first == 0) line.shift = shift;
  Int64 x = static_cast<Int64>(range.start) + shift;
  for (std::size_t i = first; i < end; ++i) {
    LinePiece& p = line.pieces[i];
    p.x = Sat(x);
    x += p.width;
    // The gap's widths add up along the line in a record of their own.
    ResetRunRecord(m_gap_run, direction);
    for (Int32 u = 0; u < gap_units[i - first] && !stack.back().empty(); ++u)
      AddPoppedAdvance(m_gap_run, direction, stack);
    const Int32 extra = m_gap_run.extents[direction];
    if (extra != 0) p.gap_after = Sat(extra);
    x += p.gap_after;
  }
  line.gap_extras.insert(line.gap_extras.end(), extras.begin(), extras.end());
}

void LineBuilder::Finish(BuiltLine& line, Int32 pen, const std::vector<LineRange>& ranges,
                         std::vector<Int32>& used) {
  (void)pen;
  // Leaders fill the width of their tab.
  for (LinePiece& p : line.pieces) {
    if (p.kind != LinePiece::kTab || p.space == nullptr || p.width <= 0) continue;
    const std::string& leader = p.space->GetSettings().leader;
    if (leader.empty()) continue;
    std::vector<Int32> a;
    m_measurer.MeasureCharacters(StringRef(leader.data(), static_cast<UInt32>(leader.size())),
                                 m_items[p.item].style, a);
    Int64 advance = 0;
    for (Int32 v : a) advance += v;
    p.leader_repeats = FillRepeatCount(p.width, Sat(advance), 0);
  }
  const bool cut = !line.ranges.empty();
  if (!cut) {
    line.start = ranges[0].start;
    line.available = ranges[0].extent;
    line.used = used.back();
    AlignRange(line, 0, line.pieces.size(), ranges[0], line.used);
  } else {
    // A line cut by floats: each range aligned on its own.
    for (std::size_t k = 0; k < line.ranges.size(); ++k) {
      const std::size_t end = k + 1 < line.ranges.size() ? line.range_first[k + 1] : line.pieces.size();
      AlignRange(line, line.range_first[k], end, line.ranges[k], used[k]);
    }
  }
  ApplyHeights(line);
  if (line.break_at_line_start) line.ascent = line.descent = line.height = 0;
  RetryLine(line);
  if (cut) {
    // The line spans its ranges, and its content ends where the last
    // filled piece ends.
    Int64 lo = INT64_MAX, hi = INT64_MIN;
    for (const LineRange& r : line.ranges) {
      lo = std::min<Int64>(lo, r.start);
      hi = std::max<Int64>(hi, static_cast<Int64>(r.start) + r.extent);
    }
    line.shift = 0;
    line.start = Sat(lo);
    line.available = Sat(hi - lo);
    Int64 end_x = lo;
    for (const LinePiece& p : line.pieces) end_x = std::max<Int64>(end_x, static_cast<Int64>(p.x) + p.width);
    line.used = Sat(end_x - lo);
  }
  FeedSpanAccumulators(line);
}

void LineBuilder::ApplyHeights(BuiltLine& line, const iTextStyle* empty_style) {
  // Each piece of text needs the insets its style and the paragraph's
  // spacing give it; the line takes the largest before and after its
  // baseline. The face's own extents (the natural line) are kept too: a
  // line-height hint's spacing adds to what the line's spacing added.
  const LineSpacing spacing{m_settings.line_height_mode, m_settings.line_height_value,
                            m_settings.line_height_multiple};
  Int32 ascent = 0, descent = 0, natural_ascent = 0, natural_descent = 0;
  bool any = false;
  auto merge = [&](const iTextStyle* style, Int32 adjust) {
    const std::pair<Int32, Int32> box = m_measurer.LineBox(style);
    LineInsetInputs in;
    in.baseline_offset = style != nullptr ? style->GetVerticalPositionAdjustment() : 0.0;
    in.spacing = spacing;
    in.ascent = box.first;
    in.descent = box.second;
    in.document_mode = m_settings.document_mode;
    in.block_direction = kDown;
    const LineInsets insets = LineHeightInsets(in);
    // A piece's leading adjustment takes from the room before it.
    ascent = std::max(ascent, std::max<Int32>(0, Sat(static_cast<Int64>(insets.Before(kDown)) + adjust)));
    descent = std::max(descent, insets.After(kDown));
    natural_ascent = std::max(natural_ascent, std::max(0, box.first));
    natural_descent = std::max(natural_descent, std::max(0, box.second));
    any = true;
  };
  for (const LinePiece& p : line.pieces) {
    if (p.item >= m_items.size()) continue;
    if (p.kind == LinePiece::kBox) {
      // A box stands on the baseline with its own extents.
      const Int32 up = std::max<Int32>(0, Sat(static_cast<Int64>(std::max(0, m_items[p.item].box_ascent)) +
                                                 p.leading_adjust));
      const Int32 down = std::max(0, m_items[p.item].box_descent);
      ascent = std::max(ascent, up);
      descent = std::max(descent, down);
      natural_ascent = std::max(natural_ascent, up);
      natural_descent = std::max(natural_descent, down);
      any = true;
      continue;
    }
    if (p.kind != LinePiece::kText && p.kind != LinePiece::kFill) continue;
    merge(m_items[p.item].style, p.leading_adjust);
  }
  // A line-height hint's style counts as if its text stood on the line.
  for (const iTextStyle* hint : m_height_hints) merge(hint, 0);
  if (!any) {
    // An empty line takes the height of the style of what ended it.
    const iTextStyle* style = nullptr;
    const UInt32 at = m_cursor.item > 0 ? m_cursor.item - 1 : 0;
    if (empty_style != nullptr) style = empty_style;
    else if (at < m_items.size()) style = m_items[at].style;
    merge(style, 0);
  }
  const Int32 natural = Sat(static_cast<Int64>(natural_ascent) + natural_descent);
  Int32 height = Sat(static_cast<Int64>(ascent) + descent);
  switch (m_settings.line_height_mode) {
    case 1: {
      // A hint asking more spacing than the line's own puts the rest above.
      const double m = m_settings.line_height_multiple > 0 ? m_settings.line_height_multiple : 1.0;
      const Int32 more = Sat(static_cast<Int64>(m_hint_extra_above) - (static_cast<Int64>(height) - natural));
      if (m > 1.0 && more > 0) {
        height = Sat(static_cast<Int64>(height) + more);
        ascent = Sat(static_cast<Int64>(ascent) + more);
      }
      break;
    }
    case 3:
      if (m_settings.line_height_value * 40.0 > 0) {
        // Exact lines hold their shares whatever stands on them: taller
        // boxes are cut to them.
        const LineInsets exact = LineHeightInsets(LineInsetInputs{0.0, spacing, 0, 0, m_settings.document_mode});
        ascent = exact.Before(kDown);
        height = Sat(static_cast<Int64>(ascent) + exact.After(kDown));
      }
      break;
    case 4: {
      const Int32 n = RoundToInt32(m_settings.line_height_multiple);
      const GridLineHeight grid = SnapLineToGrid(height, m_settings.line_height_value, n);
      height = grid.height;
      ascent = Sat(static_cast<Int64>(ascent) + grid.add_above);
      break;
    }
    default:
      break;
  }
  if (height < 0) height = 0;
  line.ascent = ascent;
  line.descent = std::max(0, height - ascent);
  line.height = height;
}

bool LineBuilder::RetryLine(BuiltLine& line) {
  bool rtl_text = m_settings.right_to_left;
  for (const LinePiece& p : line.pieces) rtl_text = rtl_text || (p.kind == LinePiece::kText && p.direction == 1);
  // Open or opening embeddings change the order of any text.
  rtl_text = rtl_text || m_embedding_controls || !m_embeddings.empty();
  if (!rtl_text) return false;
  const bool cut = !line.ranges.empty();
  const std::size_t n = cut ? line.ranges.size() : 1;
  auto first_of = [&](std::size_t k) -> std::size_t { return cut ? line.range_first[k] : 0; };
  auto end_of = [&](std::size_t k) -> std::size_t { return k + 1 < n ? line.range_first[k + 1] : line.pieces.size(); };
  // The first layout's text, range by range: tabs and separators as the
  // white space they stand for, a box as nothing (it goes with the text
  // around it).
  for (std::size_t k = 0; k < n; ++k) {
    m_retry.SetCurrentRange(static_cast<UInt32>(k));
    for (std::size_t i = first_of(k); i < end_of(k); ++i) {
      const LinePiece& p = line.pieces[i];
      const Int32 element = static_cast<Int32>(std::min<UInt32>(p.item, 0x7FFFFFFF));
      if (p.kind == LinePiece::kTab) m_retry.Collect(element, StringRef("\t"));
      else if (p.kind == LinePiece::kSeparator) m_retry.Collect(element, StringRef(" "));
      else if (p.kind == LinePiece::kHyphen) m_retry.Collect(element, StringRef("-"));
      else if (p.kind != LinePiece::kBox) m_retry.Collect(element, PieceText(p));
    }
  }
  m_retry.SetEmbeddings(m_embeddings);
  const Int32 retry_start = m_retry.RetryStartElement(m_settings.right_to_left);
  m_line_embeddings = m_retry.EndEmbeddings();
  if (retry_start < 0) return false;
  // The second layout: the ranges that need it in visual order, from where
  // their alignment put them.
  std::vector<LinePiece> pieces;
  std::vector<UInt32> firsts;
  pieces.reserve(line.pieces.size());
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t first = first_of(k), end = end_of(k);
    firsts.push_back(static_cast<UInt32>(pieces.size()));
    if (first == end || !m_retry.RangeReorders(static_cast<UInt32>(k))) {
      pieces.insert(pieces.end(), line.pieces.begin() + static_cast<std::ptrdiff_t>(first),
                    line.pieces.begin() + static_cast<std::ptrdiff_t>(end));
      continue;
    }
    BuiltLine part;
    part.pieces.assign(line.pieces.begin() + static_cast<std::ptrdiff_t>(first),
                       line.pieces.begin() + static_cast<std::ptrdiff_t>(end));
    OrderVisually(part, part.pieces.front().x, m_retry.RangeEmbeddings(static_cast<UInt32>(k)));
    const std::vector<VisualRunLength>& runs = m_retry.RangeRuns(static_cast<UInt32>(k));
    line.visual_runs.insert(line.visual_runs.end(), runs.begin(), runs.end());
    pieces.insert(pieces.end(), part.pieces.begin(), part.pieces.end());
  }
  m_retry.EndRetry();
  line.pieces = std::move(pieces);
  if (cut) line.range_first = std::move(firsts);
  line.bidi = true;
  line.bidi_marker = BidiLineLengthsMarker(line.visual_runs);
  // Reordered pieces keep no place between them for tags and targets.
  for (BuiltLine::SignalMark& m : line.marks)
    m.before_piece = m.signal == SignalEndStructureTag ? static_cast<UInt32>(line.pieces.size()) : 0;
  return true;
}

void LineBuilder::OrderVisually(BuiltLine& line, Int64 origin, const std::vector<UInt16>& embeddings) {
  // Each piece is one element of a single line record; the visual chain
  // tells where each piece goes and where a piece is cut because the
  // direction changes inside it.
  VisualLineBuilder visual;
  visual.SetEmbeddings(embeddings.data(), static_cast<UInt32>(embeddings.size()));
  visual.StartLineRecord(0, m_settings.right_to_left ? 1 : 0);
  static constexpr char kHyphenText[] = "-";
  for (std::size_t i = 0; i < line.pieces.size(); ++i) {
    const LinePiece& p = line.pieces[i];
    const UInt32 id = static_cast<UInt32>(i);
    if (p.kind == LinePiece::kTab || p.kind == LinePiece::kSeparator) {
      visual.AddTab(id);
    } else if (p.kind == LinePiece::kBox) {
      visual.AddElement(id, LineElementKind::kOther);
    } else {
      // The piece's style tells its direction.
      const iTextStyle* style = p.item < m_items.size() ? m_items[p.item].style : nullptr;
      const StringRef text = p.kind == LinePiece::kHyphen ? StringRef(kHyphenText, 1) : PieceText(p);
      visual.AddLineSpan(id, static_cast<UInt32>(text.size()), text, 0, style);
    }
  }
  VisualLine chain;
  if (!visual.BuildVisualLine(m_settings.right_to_left, chain)) return;

  // The stretches of each piece that the chain holds, with their places.
  struct Stretch {
    UInt32 start = 0, length = 0;
    std::size_t place = 0;
    bool rtl = false;
  };
  std::vector<std::vector<Stretch>> stretches(line.pieces.size());
  for (std::size_t k = 0; k < chain.chain.size(); ++k) {
    const VisualLinePiece& v = chain.chain[k];
    if (v.id >= line.pieces.size()) continue;
    const LinePiece& p = line.pieces[v.id];
    if (!v.piece || p.kind != LinePiece::kText) {
      stretches[v.id].push_back(Stretch{0, p.length, k, v.reversed});
    } else {
      stretches[v.id].push_back(Stretch{v.byte_start, v.byte_length, k, v.reversed});
    }
  }
  // The pieces again, cut where the chain cuts them, in logical order; each
  // with its place in the visual order. Pieces the chain left out (spaces at
  // the line's end) go after everything else.
  std::vector<LinePiece> cut;
  std::vector<std::size_t> places;
  std::vector<bool> rtl;
  const std::size_t tail = chain.chain.size();
  for (std::size_t i = 0; i < line.pieces.size(); ++i) {
    const LinePiece& p = line.pieces[i];
    std::vector<Stretch>& parts = stretches[i];
    std::sort(parts.begin(), parts.end(), [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
    bool tiles = !parts.empty() && parts.front().start == 0 && p.kind == LinePiece::kText;
    for (std::size_t j = 0; tiles && j + 1 < parts.size(); ++j)
      tiles = parts[j].length > 0 && parts[j].start + parts[j].length == parts[j + 1].start;
    if (tiles) {
      // Spaces the chain dropped from the line's end stay with the last stretch.
      Stretch& last = parts.back();
      tiles = last.start < p.length && last.start + last.length <= p.length;
      if (tiles) last.length = p.length - last.start;
    }
    if (!tiles || parts.size() == 1) {
      cut.push_back(p);
      places.push_back(parts.empty() ? tail + i : parts.front().place);
      rtl.push_back(!parts.empty() && parts.front().rtl);
      continue;
    }
    for (std::size_t j = 0; j < parts.size(); ++j) {
      LinePiece q = p;
      q.offset = p.offset + parts[j].start;
      q.length = parts[j].length;
      q.width = Measure(p.item, q.offset, q.length);
      const bool ends_piece = j + 1 == parts.size();
      q.trailing_space = ends_piece ? std::min(p.trailing_space, q.width) : 0;
      // Only the stretch that ends the piece keeps a word space's kind.
      if (!ends_piece && q.span_kind == eWordSpaceSpan) q.span_kind = eWordSpan;
      // So does the justification gap after it.
      if (!ends_piece) q.gap_after = 0;
      cut.push_back(std::move(q));
      places.push_back(parts[j].place);
      rtl.push_back(parts[j].rtl);
    }
  }
  std::vector<std::size_t> order(cut.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return places[a] < places[b]; });
  Int64 x = origin;
  for (std::size_t i : order) {
    // A gap after a piece in the logical order lies before it where its
    // text runs right to left.
    if (rtl[i]) x += cut[i].gap_after;
    cut[i].gap_before = rtl[i];
    cut[i].x = Sat(x);
    x += cut[i].width;
    if (!rtl[i]) x += cut[i].gap_after;
  }
  line.pieces = std::move(cut);
}

}  // namespace Layout
}  // namespace zel
