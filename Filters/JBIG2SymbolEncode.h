// JBIG2 symbol-mode encoding (ITU-T T.88) of a batch of bilevel pages that
// share one symbol dictionary. Each page is cut into its 8-connected
// components; components that match (same size, correlation score at least
// the threshold) become one symbol. The dictionary is a global segment
// stream (a PDF JBIG2Globals stream); each page is an embedded segment
// stream holding page information and one text region placing the
// symbols (no end-of-page segment: PDF leaves it out). With a threshold of 1 only identical components share a
// symbol and the pages decode to exactly what was added.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

class JBIG2SymbolEncoder {
 public:
  // threshold: the matching threshold, used as given (callers clamp it).
  explicit JBIG2SymbolEncoder(float threshold);

  // `rows` holds `height` rows `stride` bytes apart, each starting with
  // (width + 7) / 8 bytes of pixels, most significant bit first, 1 black.
  void AddPage(const Byte* rows, UInt32 width, UInt32 height, UInt64 stride);

  // The symbol dictionary of every page added (segment number 0).
  std::vector<Byte> PagesComplete() const;
  // Page `index` (in the order added), referring to the dictionary.
  std::vector<Byte> ProducePage(std::size_t index) const;

  std::size_t SymbolCount() const noexcept { return m_symbols.size(); }

 private:
  struct Symbol {
    UInt32 width, height;
    UInt32 black;             // pixel count
    std::vector<Byte> bits;   // rows of (width + 7) / 8 bytes
  };
  struct Instance {
    UInt32 x, bottom;  // left column and bottom row on the page
    UInt32 symbol;
  };
  struct Page {
    UInt32 width, height;
    std::vector<Instance> instances;
    bool exact = true;  // every component is its symbol exactly
  };

  UInt32 Classify(Symbol&& candidate, bool& exact);

  float m_threshold;
  std::vector<Symbol> m_symbols;
  // Symbols by size and by exact content, for matching.
  std::unordered_map<UInt64, std::vector<UInt32>> m_by_size;
  std::unordered_map<UInt64, std::vector<UInt32>> m_by_hash;
  std::vector<Page> m_pages;
};

}  // namespace Filters
}  // namespace zel
