/*
 * Turns logical text into display order in two separate ways, both through the functions Icu()
 * hands out. LogicalToVisual keeps no state: it cuts the text into lines and ReorderLine appends
 * each one, reordered and shaped, to the output. BidiWrapper reports runs instead of text:
 * SetParagraphText builds the text for ICU, then CalculateAndAppendVisualRuns maps ICU's runs back
 * to the caller's positions, so the two go in that order for each paragraph. The embedding stack
 * is the state that links paragraphs and calls.
 */
#include "icu/BidiWrapper.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "icu/ICUException.h"
#include "icu/IcuLibrary.h"

namespace zel {
namespace ICU {

namespace {

bool IsLineSeparator(UInt16 u) { return u == 0x0A || u == 0x0C || u == 0x0D; }

bool IsSpace(UInt16 u) { return u == 0x20 || u == 0xF020; }

bool IsEmbeddingStart(UInt16 u) {
  return u == 0x202A || u == 0x202B || u == 0x202D || u == 0x202E;
}

constexpr UInt16 kPopDirectional = 0x202C;

bool IsIsolateStart(UInt16 u) { return u == 0x2066 || u == 0x2067 || u == 0x2068; }

constexpr UInt16 kPopIsolate = 0x2069;

// Moves an open embedding and isolate stack over text units: a PDF pops
// the innermost embedding but not past an open isolate; a PDI closes the
// innermost open isolate and the embeddings opened in it.
void AdvanceEmbeddings(std::vector<UInt16>& stack, const UInt16* units, Int32 count) {
  // With LRE, RLI, RLE open, a PDI leaves only LRE; with LRE, RLI open, a PDF changes nothing.
  // Pops that match nothing are ignored.
  for (Int32 i = 0; i < count; ++i) {
    const UInt16 u = units[i];
    if (IsEmbeddingStart(u) || IsIsolateStart(u)) {
      stack.push_back(u);
    } else if (u == kPopDirectional) {
      if (!stack.empty() && !IsIsolateStart(stack.back())) stack.pop_back();
    } else if (u == kPopIsolate) {
      auto isolate = std::find_if(stack.rbegin(), stack.rend(), IsIsolateStart);
      // base() of a reverse iterator points one past its element, so prev() lands on the isolate
      // itself, which goes together with everything above it.
      if (isolate != stack.rend()) stack.erase(std::prev(isolate.base()), stack.end());
    }
  }
}

void CheckIcu(UErrorCode error, int line, const char* function) {
  // U_FAILURE holds for error codes only; ICU's warnings pass.
  if (U_FAILURE(error))
    throw Common::Exception("U_FAILURE(error_code) == 0", line, __FILE__, function, "%s",
                            Icu().error_name(error));
}

// Closes a UBiDi when the scope ends, also on exceptions.
struct BidiCloser {
  UBiDi* bidi;
  ~BidiCloser() {
    if (bidi != nullptr) Icu().bidi_close(bidi);
  }
};

const UChar* AsUChar(const UInt16* p) { return reinterpret_cast<const UChar*>(p); }

// Reorders and shapes one line into `out`.
void ReorderLine(UBiDi* bidi, const UInt16* units, Int32 length, bool rtl, UInt16 options,
                 std::vector<UInt16>& out) {
  UErrorCode error = U_ZERO_ERROR;
  // The mode takes effect at the next bidi_set_para, so it is set first.
  Icu().bidi_set_reordering_mode(bidi, UBIDI_REORDER_DEFAULT);
  Icu().bidi_set_para(bidi, AsUChar(units), length, rtl ? 1 : 0, nullptr, &error);
  CheckIcu(error, __LINE__, "LogicalToVisual");

  // Mirroring replaces units one for one and removing controls only shortens the line, so the
  // line's own length is enough room.
  std::vector<UChar> reordered(static_cast<size_t>(length));
  const Int32 reordered_length =
      Icu().bidi_write_reordered(bidi, reordered.data(), length, options, &error);
  CheckIcu(error, __LINE__, "LogicalToVisual");

  std::vector<UChar> shaped(static_cast<size_t>(length) * 2 + 1);
  // The capacity passed is reordered_length, not the vector's size. The result can be shorter than
  // its input, as a lam-alef pair becomes one ligature; only shaped_length units are valid.
  const Int32 shaped_length =
      Icu().shape_arabic(reordered.data(), reordered_length, shaped.data(), reordered_length,
                    U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_VISUAL_LTR, &error);
  CheckIcu(error, __LINE__, "LogicalToVisual");

  // Shaped tashkeel (U+FE70..U+FE7F) goes back to its nominal mark, two
  // presentation forms per mark; one that ends the line or precedes a
  // shadda form is dropped.
  for (Int32 i = 0; i < shaped_length; ++i) {
    const UInt16 u = shaped[static_cast<size_t>(i)];
    if (u >= 0xFE70 && u <= 0xFE7F) {
      const bool last = i + 1 == shaped_length;
      if (last || shaped[static_cast<size_t>(i) + 1] == 0xFE76) continue;
      // Integer division brings both forms of a mark to one value: U+FE7C gives 12 / 2 = 6 and
      // U+FE7D gives 13 / 2 = 6, both U+0651.
      out.push_back(static_cast<UInt16>(0x064B + (u - 0xFE70) / 2));
    } else {
      out.push_back(u);
    }
  }
}

}  // namespace

UString LogicalToVisual(const UString& text, bool rtl, bool reversed) {
  if (text.Empty()) return UString();
  const std::vector<UInt16> units(text.GetBuffer(), text.GetBuffer() + text.GetLength());

  // One UBiDi serves all lines; the closer releases it even when ReorderLine throws halfway.
  BidiCloser closer{Icu().bidi_open()};
  if (closer.bidi == nullptr)
    throw Common::Exception("bidi != NULL", __LINE__, __FILE__, "LogicalToVisual",
                            "ubidi_open failed");
  UInt16 options = UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS;
  if (reversed) options |= UBIDI_OUTPUT_REVERSE;

  std::vector<UInt16> out;
  out.reserve(units.size());
  const Int32 total = static_cast<Int32>(units.size());
  Int32 begin = 0;
  // For "AB", LF, "C" the first pass writes two units and the LF and sets begin to 3; the second
  // writes "C" and stops at end == total. After a trailing separator begin equals total, and that
  // pass adds nothing.
  while (begin <= total) {
    Int32 end = begin;
    while (end < total && !IsLineSeparator(units[static_cast<size_t>(end)])) ++end;
    if (end > begin) ReorderLine(closer.bidi, units.data() + begin, end - begin, rtl, options, out);
    if (end == total) break;
    out.push_back(units[static_cast<size_t>(end)]);
    begin = end + 1;
  }
  return UString(out.data(), static_cast<int>(out.size()));
}

// Arabic-Indic digits, the first-strong isolate and the popping controls fall into class 2, along
// with spaces and punctuation.
int GetCharDirectionClass(UInt32 code_point) {
  switch (Icu().char_direction(static_cast<UChar32>(code_point))) {
    case U_LEFT_TO_RIGHT:
    case U_EUROPEAN_NUMBER:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_LEFT_TO_RIGHT_ISOLATE:
      return 0;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_RIGHT_TO_LEFT_ISOLATE:
      return 1;
    default:
      return 2;
  }
}

BidiWrapper::BidiWrapper() = default;

BidiWrapper::~BidiWrapper() {
  // The null test also keeps a wrapper that never opened a UBiDi from loading ICU here, where an
  // exception from Icu() would end the program.
  if (m_bidi != nullptr) Icu().bidi_close(m_bidi);
}

BidiRun BidiWrapper::GetRun(Int32 index) const {
  ZEL_VERIFY(index >= 0 && index < GetRunCount(), "BiDi run index %d out of range", index);
  return m_runs[static_cast<size_t>(index)];
}

// The view points into the member vector: it is valid only until the stack next changes, which
// SetParagraphText and CalculateRuns can also do.
EmbeddingView BidiWrapper::GetEmbeddingStack() const noexcept {
  if (m_embedding_stack.empty()) return {};
  return {m_embedding_stack.data(), static_cast<UInt32>(m_embedding_stack.size())};
}

void BidiWrapper::SetEmbeddingStack(const UInt16* units, UInt32 count) {
  // Null counts as an empty stack. The units must not lie in this wrapper's own stack, since
  // assign() cannot take a range of the vector it fills.
  if (units == nullptr) count = 0;
  m_embedding_stack.assign(units, units + count);
}

void BidiWrapper::SetParagraphText(const UString& text, Int32 start, Int32 count) {
  const Int32 length = text.GetLength();
  // The start is clipped first so that length - start cannot be negative: with length 10, start 12
  // and count 5 become 10 and 0.
  start = std::clamp(start, 0, length);
  count = std::clamp(count, 0, length - start);

  m_text.clear();
  m_text.reserve(static_cast<size_t>(count) + m_embedding_stack.size());
  // The prefix is copied before AdvanceEmbeddings moves the stack on to the paragraph's end state.
  // Setting the same paragraph twice therefore applies its controls twice.
  m_text.insert(m_text.end(), m_embedding_stack.begin(), m_embedding_stack.end());
  m_prefix_length = static_cast<Int32>(m_embedding_stack.size());
  m_space_runs.clear();

  const UInt16* units = text.GetBuffer() + start;
  AdvanceEmbeddings(m_embedding_stack, units, count);
  bool previous_space = false;
  for (Int32 i = 0; i < count; ++i) {
    const UInt16 u = units[i];
    const bool space = IsSpace(u);
    // For "a", three spaces, "b", the text becomes "a b" with the space run {1, 3}. Positions
    // count the caller's units from the paragraph's start, not the collapsed ones.
    if (space && previous_space) {
      ++m_space_runs.back().count;
      continue;
    }
    if (space) m_space_runs.push_back({i, 1});
    previous_space = space;
    m_text.push_back(u);
  }
}

void BidiWrapper::CalculateAndAppendVisualRuns(Int32 start, UInt8 level) {
  if (m_bidi == nullptr) m_bidi = Icu().bidi_open();
  if (m_bidi == nullptr)
    throw ICUException("bidi != NULL", __LINE__, __FILE__, "CalculateAndAppendVisualRuns",
                       "ubidi_open failed", Common::Exception::Code(-1));
  UErrorCode error = U_ZERO_ERROR;
  // ICU keeps a pointer to the text rather than a copy, so m_text must stay unchanged until the
  // runs below are read.
  Icu().bidi_set_para(m_bidi, AsUChar(m_text.data()), static_cast<int32_t>(m_text.size()), level,
                nullptr, &error);
  if (U_FAILURE(error))
    throw ICUException("U_FAILURE(error_code) == 0", __LINE__, __FILE__,
                       "CalculateAndAppendVisualRuns", Icu().error_name(error),
                       Common::Exception::Code(-1));

  const Int32 run_count = Icu().bidi_count_runs(m_bidi, &error);
  for (Int32 i = 0; i < run_count; ++i) {
    int32_t s = 0, n = 0;
    const UBiDiDirection direction = Icu().bidi_get_visual_run(m_bidi, i, &s, &n);
    // Leave out the carried embeddings at the front of the text.
    if (s >= m_prefix_length) {
      s -= m_prefix_length;
    } else if (s + n > m_prefix_length) {
      // With a prefix of 2, a run at 1 of length 5 becomes start 0, length 4.
      n -= m_prefix_length - s;
      s = 0;
    } else {
      s = 0;
      n = 0;
    }
    // Give back the spaces that were collapsed before and inside the run.
    for (const SpaceRun& r : m_space_runs) {
      // Space runs are in ascending order, so s and n are already in the caller's units up to each
      // one. With {1, 3}, a run at 2 of length 1 moves to 4, and a run at 0 of length 3 grows to
      // 5.
      if (r.position < s) {
        s += r.count - 1;
      } else if (r.position < s + n) {
        n += r.count - 1;
      } else {
        break;
      }
    }
    if (n == 0) continue;  // nothing of the caller's text
    const bool rtl = direction == UBIDI_RTL;
    // Left-to-right neighbours that also abut in the text are joined, even across paragraphs: {0,
    // 5} and {5, 3} become {0, 8}. Joining right-to-left runs this way would swap their places on
    // the line.
    if (!rtl && !m_runs.empty() && !m_runs.back().rtl &&
        m_runs.back().start + m_runs.back().length == s + start) {
      m_runs.back().length += n;
    } else {
      m_runs.push_back({rtl, s + start, n});
    }
  }
}

void BidiWrapper::CalculateRuns(const UString& text, const std::vector<BidiParagraph>& paragraphs,
                                bool reverse_order) {
  if (m_bidi == nullptr) m_bidi = Icu().bidi_open();
  // Only this method clears the runs; a caller using the two steps directly keeps adding to them.
  m_runs.clear();
  const size_t count = paragraphs.size();
  const Int32 length = text.GetLength();
  auto bounds = [&](size_t i) {
    const Int32 begin = std::clamp(paragraphs[i].start, 0, length);
    // Starts out of order give an empty paragraph, not a negative length: 6 followed by 4 yields a
    // count of 0.
    const Int32 end = i + 1 < count ? paragraphs[i + 1].start : length;
    return std::pair<Int32, Int32>{begin, std::clamp(end - begin, 0, length - begin)};
  };
  // Embeddings run on in the text's order whatever order the paragraphs are
  // visited in: visited last to first, each starts from the state the
  // paragraphs before it in the text leave, and the last one's end state is
  // carried on.
  std::vector<std::vector<UInt16>> starts;
  std::vector<UInt16> end_state;
  if (reverse_order && count > 1) {
    starts.reserve(count);
    end_state = m_embedding_stack;
    for (size_t i = 0; i < count; ++i) {
      starts.push_back(end_state);
      const auto [begin, n] = bounds(i);
      AdvanceEmbeddings(end_state, text.GetBuffer() + begin, n);
    }
  }
  for (size_t k = 0; k < count; ++k) {
    const size_t i = reverse_order ? count - 1 - k : k;
    // The previous visit left the end state of a later paragraph on the stack, so it is replaced
    // before each step. In forward order starts is empty and the stack simply runs on.
    if (!starts.empty()) m_embedding_stack = starts[i];
    const auto [begin, n] = bounds(i);
    SetParagraphText(text, begin, n);
    CalculateAndAppendVisualRuns(begin, paragraphs[i].level);
  }
  if (!starts.empty()) m_embedding_stack = std::move(end_state);
}

void CreateBidiWrapper(std::unique_ptr<BidiWrapper>& holder) {
  // A wrapper already held is destroyed, and its carried embeddings go with it.
  holder = std::make_unique<BidiWrapper>();
}

void DestroyBidiWrapper(std::unique_ptr<BidiWrapper>& holder) { holder.reset(); }

void CalculateRuns(std::unique_ptr<BidiWrapper>& holder, const UString& text,
                   const std::vector<BidiParagraph>& paragraphs, bool reverse_order) {
  // The holder keeps the wrapper after the call, so embeddings left open carry into the next one
  // until it is destroyed or recreated.
  if (!holder) CreateBidiWrapper(holder);
  holder->CalculateRuns(text, paragraphs, reverse_order);
}

}  // namespace ICU
}  // namespace zel
