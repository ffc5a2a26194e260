// The look of a free-text appearance read back from its content (the most
// used font, size and colours), and the two lenient tests that the merge of
// imported annotation data uses for DS and AP: styles that describe the
// same look, and a missing imported appearance where the document's one is
// exactly what would be generated anyway.
#pragma once

#include <map>
#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class Annot;
class ElementReader;

namespace Annots {

// Use counts of one kind of key; the most used key wins, the last in key
// order among equal counts.
template <typename Key>
struct FrequencyTable {
  std::map<Key, Int32> counts;
  void Count(const Key& k) { ++counts[k]; }
  bool Empty() const { return counts.empty(); }
  const Key* MostFrequent() const {
    const Key* best = nullptr;
    Int32 n = 0;
    for (const auto& [k, c] : counts)
      if (c >= n) best = &k, n = c;
    return best;
  }
};

struct AppearanceStatistics {
  FrequencyTable<std::string> fonts;  // font names as the text uses them
  FrequencyTable<double> sizes;
  FrequencyTable<std::string> text_colors;
  FrequencyTable<std::string> rect_stroke_colors;
  FrequencyTable<std::string> rect_fill_colors;
};

// Nested forms entered at most while collecting.
constexpr Int32 kMaxStatisticsDepth = 32;

// Walks the stream the reader is positioned on, forms included (each once
// along a path, at most kMaxStatisticsDepth deep).
void CollectAppearanceStatistics(ElementReader& reader, AppearanceStatistics& stats, double scale);

// "font: <name> <size>pt;color: <#RRGGBB>" with the alignment of Q, from the
// normal appearance of a free-text annotation; both outputs empty when
// nothing applies or anything fails. `unscaled` skips the fit of the
// appearance box to the rectangle.
void DeriveStyleFromAppearance(const Annot& annot, std::string& style, std::string& color, bool unscaled);

// The derived style, else DS.
std::string GetStyleForComparison(SDF::Obj* annot);

// The difference tests for DS and AP of a document annotation `a` against
// an imported dictionary `b`.
bool CompareDS(SDF::Obj* a, SDF::Obj* b);
bool CompareAP(SDF::Obj* a, SDF::Obj* b);

// True when both normal appearances draw the same content.
bool NormalAppearancesDrawAlike(const Annot& a, const Annot& b);

// True when the appearance of that kind and state records the same content
// as a fresh generation of it into a scratch document.
bool AppearanceMatchesGenerated(const Annot& annot, Int32 kind, const char* state);

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
