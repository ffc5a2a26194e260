#include "Layout/FlowOutput/VisualLineOrder.h"

#include <algorithm>

#include "Common/UString.h"
#include "Common/Utf8.h"
#include "Layout/FlowOutput/LineAndCellHelpers.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace Layout {

namespace {

// The record's text length without its trailing spaces.
Int32 TrimmedLength(const LineRecord& r) {
  Int32 t = static_cast<Int32>(r.text.size());
  while (t > 0 && r.text[static_cast<size_t>(t) - 1] == 0x20) --t;
  return t;
}

// Break position k, clamped into the table.
Int32 Break(const LineRecord& r, Int32 k) {
  if (k <= 0) return 0;
  const size_t i = std::min(static_cast<size_t>(k), r.break_positions.size() - 1);
  return r.break_positions[i];
}

VisualLinePiece Whole(const VisualLineElement& e) { return VisualLinePiece{e.id, e.kind, false, 0, 0, false}; }

VisualLinePiece Piece(const VisualLineElement& e, Int32 byte_start, Int32 byte_length, bool reversed) {
  return VisualLinePiece{e.id, e.kind, true, static_cast<UInt32>(std::max(byte_start, 0)),
                         static_cast<UInt32>(std::max(byte_length, 0)), reversed};
}

}  // namespace

VisualLineBuilder::VisualLineBuilder() : m_bidi(std::make_unique<ICU::BidiWrapper>()) {}
VisualLineBuilder::~VisualLineBuilder() = default;

void VisualLineBuilder::StartLineRecord(UInt32 number, UInt8 base_level) {
  // A held line takes no new records until the next line starts.
  if (Layout::StartLineRecord(m_hold, m_records, number)) m_records.back().segments.emplace_back(base_level, 0);
}

void VisualLineBuilder::AddLineSpan(UInt32 id, UInt32 text_length, StringRef utf8, UInt32 byte_offset) {
  if (m_hold) return;
  if (m_records.empty()) StartLineRecord(0, 0);
  LineRecord& r = m_records.back();
  if (r.elements.empty() || r.elements.back().id != id || r.elements.back().kind != LineElementKind::kTextRun)
    r.elements.push_back(VisualLineElement{id, LineElementKind::kTextRun, text_length});
  LineTextEntry entry;
  entry.start = static_cast<Int32>(r.text.size());
  entry.element = static_cast<Int32>(r.elements.size() - 1);
  entry.byte_offset = static_cast<Int32>(byte_offset);
  const char* p = utf8.Data();
  size_t left = utf8.size();
  while (left > 0) {
    UInt32 cp = 0;
    size_t used = Common::DecodeUtf8(p, left, cp);
    if (used == 0) {
      // One byte, one replacement character: the walk always moves on.
      used = 1;
      cp = 0xFFFD;
    }
    const Int32 bytes = static_cast<Int32>(used);
    auto add = [&](UInt16 unit, Int32 width) {
      r.text.push_back(unit);
      r.break_positions.push_back(r.break_positions.back() + width);
    };
    if (cp >= 0x10000) {
      // The byte offset of the low surrogate is that of the whole
      // character's end; the high one sits at its start.
      r.text.push_back(static_cast<UInt16>(0xD800 + ((cp - 0x10000) >> 10)));
      r.break_positions.push_back(r.break_positions.back());
      add(static_cast<UInt16>(0xDC00 + ((cp - 0x10000) & 0x3FF)), bytes);
    } else {
      add(static_cast<UInt16>(cp), bytes);
    }
    p += used;
    left -= used;
  }
  entry.length = static_cast<Int32>(r.text.size()) - entry.start;
  if (entry.length > 0) r.entries.push_back(entry);
}

void VisualLineBuilder::AddTab(UInt32 id) {
  if (m_hold) return;
  if (m_records.empty()) StartLineRecord(0, 0);
  LineRecord& r = m_records.back();
  r.elements.push_back(VisualLineElement{id, LineElementKind::kTab, 0});
  const Int32 at = static_cast<Int32>(r.text.size());
  r.entries.push_back(LineTextEntry{at, 1, static_cast<Int32>(r.elements.size() - 1), 0});
  r.segments.emplace_back(0, at);
  r.text.push_back(0x09);
  r.break_positions.push_back(r.break_positions.back() + 1);
}

void VisualLineBuilder::AddElement(UInt32 id, LineElementKind kind) {
  if (m_hold) return;
  if (m_records.empty()) StartLineRecord(0, 0);
  m_records.back().elements.push_back(VisualLineElement{id, kind, 0});
}

bool VisualLineBuilder::BuildVisualLine(bool right_to_left, VisualLine& out) {
  out = VisualLine{};
  if (m_hold) return false;
  bool built = right_to_left;
  for (const LineRecord& r : m_records) {
    if (out.empty_records.size() < r.number + size_t{1}) out.empty_records.resize(r.number + size_t{1}, 0);
    out.empty_records[r.number] = r.elements.empty() ? 1 : 0;
    if (r.entries.empty()) {
      AppendLogicalPieces(r, out);
      continue;
    }
    std::vector<ICU::BidiParagraph> paragraphs;
    for (const auto& s : r.segments) paragraphs.push_back(ICU::BidiParagraph{s.first, s.second});
    const UString text(r.text.data(), static_cast<int>(r.text.size()));
    m_bidi->CalculateRuns(text, paragraphs, right_to_left);
    if (m_bidi->GetRunCount() == 1 && !m_bidi->GetRun(0).rtl) {
      AppendLogicalPieces(r, out);
    } else {
      AppendVisualPieces(r, right_to_left, out);
      built = true;
    }
  }
  built = built && !out.chain.empty();
  m_records.clear();
  m_hold = built;
  if (!built) out = VisualLine{};
  return built;
}

void VisualLineBuilder::AppendVisualPieces(const LineRecord& r, bool rtl, VisualLine& out) {
  const Int32 trimmed = TrimmedLength(r);
  const Int32 count = static_cast<Int32>(r.elements.size());
  const Int32 entries = static_cast<Int32>(r.entries.size());
  Int32 first = -1;
  for (Int32 j = 0; j < m_bidi->GetRunCount(); ++j) {
    const ICU::BidiRun run = m_bidi->GetRun(j);
    const Int32 s = run.start, n = run.length;
    std::vector<VisualLinePiece> list;
    // The last entry that starts at or before s.
    auto after = std::upper_bound(r.entries.begin(), r.entries.end(), s,
                                  [](Int32 v, const LineTextEntry& e) { return v < e.start; });
    Int32 e_index = static_cast<Int32>(after - r.entries.begin()) - 1;
    if (e_index < 0) e_index = 0;
    Int32 i = s == 0 ? 0 : r.entries[static_cast<size_t>(e_index)].element;
    Int32 o16 = s - r.entries[static_cast<size_t>(e_index)].start;
    Int32 o8 = Break(r, s) - Break(r, r.entries[static_cast<size_t>(e_index)].start);
    Int32 consumed = 0;
    bool carry_on = true;
    if (n > 0) {
      while (consumed < n && i < count) {
        const VisualLineElement& e = r.elements[static_cast<size_t>(i)];
        switch (e.kind) {
          case LineElementKind::kTextRun:
            if (e_index < entries && r.entries[static_cast<size_t>(e_index)].element == i) {
              const LineTextEntry& E = r.entries[static_cast<size_t>(e_index)];
              const Int32 avail = E.length - o16;
              const Int32 take = std::min(avail, n - consumed);
              carry_on = avail <= n - consumed;
              const Int32 u = s + consumed;
              // Pieces in the trailing spaces of the line are not made.
              if (u < trimmed)
                list.push_back(Piece(e, E.byte_offset + o8, Break(r, std::min(u + take, trimmed)) - Break(r, u),
                                     run.rtl));
              consumed += take;
              ++e_index;
              o16 = o8 = 0;
            } else {
              carry_on = true;  // passed over
            }
            break;
          case LineElementKind::kTab:
            consumed += 1;
            ++e_index;
            list.push_back(Whole(e));
            carry_on = true;
            break;
          case LineElementKind::kLineEnd:
            out.line_end = Whole(e);
            carry_on = true;
            break;
          default:
            list.push_back(Whole(e));
            carry_on = true;
            break;
        }
        ++i;
      }
    }
    if (n == 0 || carry_on) {
      // What follows up to the next text: markers, images, line ends.
      for (; i < count; ++i) {
        const VisualLineElement& e = r.elements[static_cast<size_t>(i)];
        if (e.kind == LineElementKind::kTextRun || e.kind == LineElementKind::kTab) break;
        if (e.kind == LineElementKind::kLineEnd) {
          out.line_end = Whole(e);
        } else {
          list.push_back(Whole(e));
        }
      }
    }
    const bool lone_tab = n == 1 && s >= 0 && static_cast<size_t>(s) < r.text.size() && r.text[static_cast<size_t>(s)] == 0x09;
    if (run.rtl || (lone_tab && rtl)) std::reverse(list.begin(), list.end());
    if (first < 0 && !list.empty()) first = static_cast<Int32>(out.chain.size());
    out.chain.insert(out.chain.end(), list.begin(), list.end());
  }
  out.record_heads.push_back(first);
}

void VisualLineBuilder::AppendLogicalPieces(const LineRecord& r, VisualLine& out) {
  if (!r.elements.empty()) out.record_heads.push_back(static_cast<Int32>(out.chain.size()));
  const Int32 trimmed = TrimmedLength(r);
  for (size_t i = 0; i < r.elements.size(); ++i) {
    const VisualLineElement& e = r.elements[i];
    const Int32 index = static_cast<Int32>(i);
    // Entries are in element order too: the first of this element.
    auto found = std::lower_bound(r.entries.begin(), r.entries.end(), index,
                                  [](const LineTextEntry& x, Int32 v) { return x.element < v; });
    if (e.kind == LineElementKind::kTextRun && found != r.entries.end() && found->element == index) {
      const Int32 a = found->start, b = a + found->length;
      // Cut where the run does not cover the whole of its element, and
      // before the line's trailing spaces.
      if (found->byte_offset != 0 || Break(r, b) - Break(r, a) != static_cast<Int32>(e.text_length) ||
          a >= trimmed || b > trimmed) {
        out.chain.push_back(Piece(e, found->byte_offset, Break(r, std::min(b, trimmed)) - Break(r, a), false));
        continue;
      }
    }
    out.chain.push_back(Whole(e));
  }
}

}  // namespace Layout
}  // namespace zel
