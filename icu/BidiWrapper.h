// Bidirectional text through ICU: the visual order of one drawn line with
// Arabic shaping, the visual runs of flow-document lines paragraph by
// paragraph, and the coarse direction of a code point.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/UString.h"

struct UBiDi;

namespace zel {
namespace ICU {

// The text in display order: each line (split at LF, FF and CR, which stay
// in place) is reordered with mirroring and without BiDi controls, then its
// Arabic letters are shaped into presentation forms; shaped tashkeel goes
// back to its nominal marks. `rtl` sets the paragraph direction; `reversed`
// writes each line in reverse. ICU failures throw Common::Exception.
UString LogicalToVisual(const UString& text, bool rtl, bool reversed);

// 0 left-to-right (strong, European digits, LTR embeddings), 1 right-to-left
// (strong, Arabic letters, RTL embeddings), 2 anything else.
int GetCharDirectionClass(UInt32 code_point);

struct BidiRun {
  bool rtl = false;
  Int32 start = 0;   // position in the caller's text
  Int32 length = 0;

  bool operator==(const BidiRun&) const = default;
};

// One paragraph of a flow line: its ICU paragraph level and where it starts
// in the text; it ends where the next one starts.
struct BidiParagraph {
  UInt8 level = 0;
  Int32 start = 0;
};

struct EmbeddingView {
  const UInt16* units = nullptr;  // null when empty
  UInt32 count = 0;
};

// Visual runs of flow lines. Explicit embeddings and isolates (LRE, RLE,
// LRO, RLO, LRI, RLI, FSI) left open at the end of a paragraph are carried
// to the start of the next one, and across calls, until the caller
// replaces them. Runs of spaces are
// collapsed for ICU and restored in the runs it reports.
class BidiWrapper {
 public:
  BidiWrapper();
  BidiWrapper(const BidiWrapper&) = delete;
  BidiWrapper& operator=(const BidiWrapper&) = delete;
  ~BidiWrapper();

  // Replaces the runs with those of the text's paragraphs, visited from
  // first to last, or last to first with `reverse_order`. Paragraph bounds
  // are clipped to the text.
  void CalculateRuns(const UString& text, const std::vector<BidiParagraph>& paragraphs,
                     bool reverse_order);

  Int32 GetRunCount() const noexcept { return static_cast<Int32>(m_runs.size()); }
  // Throws Common::Exception for an index outside the runs.
  BidiRun GetRun(Int32 index) const;

  EmbeddingView GetEmbeddingStack() const noexcept;
  void SetEmbeddingStack(const UInt16* units, UInt32 count);

  // The two steps of CalculateRuns for one paragraph: text[start, start +
  // count) becomes the text given to ICU, behind the carried embeddings;
  // then its runs are appended, shifted by `start`.
  void SetParagraphText(const UString& text, Int32 start, Int32 count);
  void CalculateAndAppendVisualRuns(Int32 start, UInt8 level);

 private:
  struct SpaceRun {
    Int32 position;
    Int32 count;
  };

  UBiDi* m_bidi = nullptr;
  std::vector<UInt16> m_text;
  std::vector<SpaceRun> m_space_runs;
  std::vector<BidiRun> m_runs;
  Int32 m_prefix_length = 0;
  std::vector<UInt16> m_embedding_stack;
};

// The holder functions of the flow engine.
void CreateBidiWrapper(std::unique_ptr<BidiWrapper>& holder);
void DestroyBidiWrapper(std::unique_ptr<BidiWrapper>& holder);
void CalculateRuns(std::unique_ptr<BidiWrapper>& holder, const UString& text,
                   const std::vector<BidiParagraph>& paragraphs, bool reverse_order);

}  // namespace ICU
}  // namespace zel
