// Small routines of pagination and line building: character classes, math
// digit forms, font-family style words, provider order, paragraph spacing
// and the joining of texts into an output sink.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace FontSupport {
class FontRequest;
}
namespace Layout {

// The wide ranges pagination's wide-character test checks last: halfwidth
// and fullwidth forms and the CJK extension planes.
bool IsWideCharTail(UInt32 c) noexcept;

// A digit in the mathematical alphabet of a text class (3 bold, only with
// bold on; 4 sans-serif; 5 monospace; 6 double-struck); other classes keep it.
UInt32 MathDigitForm(UInt32 c, UInt8 text_class, bool bold) noexcept;

// Cuts a trailing " italic" and then " bold" off the family name, setting
// italic and bold weight instead; true when anything was cut.
bool StripStyleWordsFromFamily(FontSupport::FontRequest& request);

// Puts the provider named "BoxFontLibrary" before the one named
// "WebFontProvider" when the web fonts come first (the last of each name
// counts). `name_of` maps an entry to its name.
template <typename tEntry, typename tNameOf>
void OrderFontProviders(std::vector<tEntry>& providers, tNameOf name_of) {
  std::size_t box = providers.size();
  std::size_t web = providers.size();
  for (std::size_t i = 0; i < providers.size(); ++i) {
    const StringRef name = name_of(providers[i]);
    if (name == StringRef("BoxFontLibrary")) {
      box = i;
    } else if (name == StringRef("WebFontProvider")) {
      web = i;
    }
  }
  if (box != providers.size() && web != providers.size() && web < box) {
    std::swap(providers[box], providers[web]);
  }
}

// The shaping face of a pagination state as SyncShapingFace sees it: its
// character size (width in 1/64 pt in the low half, height in the high
// half) and its resolution in dots per inch.
class iShapingFace {
 public:
  virtual ~iShapingFace() = default;
  virtual UInt64 CharSize() const = 0;
  virtual void SetCharSize(UInt64 size) = 0;
  virtual UInt32 Resolution() const = 0;
  virtual void SetResolution(UInt32 dpi) = 0;
};

// Brings the face to the wanted size at the state's resolution: true when
// the size had to change (the resolution is set first); otherwise only a
// differing resolution is brought up to date. False without a face.
bool SyncShapingFace(iShapingFace* face, UInt64 wanted_size, UInt32 resolution);

// The space-before settings of a paragraph style.
struct SpaceBeforeSettings {
  bool automatic = false;  // SpaceBeforeAuto
  Int32 lines = 0;         // SpaceBeforeLines, in 1/100 line
  double percent = 0;      // SpaceBeforePercent
  double points = 0;       // SpaceBefore
};

// The space before a paragraph in layout units for a font size in points.
// Computed in signed 64 bits; a negative setting gives 0, and the result
// stays within 32 bits.
Int32 SpaceBeforeUnits(const SpaceBeforeSettings& style, double font_size) noexcept;

// Field texts of a pagination state, by level and by style name: each entry
// holds two texts (first, second).
using FieldTextMap = std::map<Int32, std::pair<std::string, std::string>>;
using NamedFieldTextMap = std::map<std::string, std::pair<std::string, std::string>>;

// For every entry in key order: an empty first text takes the second (the
// two are exchanged); otherwise the second is emptied. Afterwards every
// second text is empty.
void RollFieldValues(FieldTextMap& fields);
void RollFieldValues(NamedFieldTextMap& fields);

// Where joined text goes: a buffer of `size` bytes is asked for (with a size
// hint), filled, and the output is then declared complete.
class iTextOutputSink {
 public:
  virtual ~iTextOutputSink() = default;
  virtual char* RequestBuffer(UInt32 size, UInt32 size_hint) = 0;
  virtual void Complete() = 0;
};

// Writes the texts with `separator` between consecutive ones into one
// buffer of the sink, then completes it; no texts only complete it.
void JoinWithSeparator(iTextOutputSink& sink, StringRef separator, const std::vector<StringRef>& texts);

// A sink that fills a string.
class StringTextSink final : public iTextOutputSink {
 public:
  explicit StringTextSink(std::string& out) noexcept : m_out(out) {}
  char* RequestBuffer(UInt32 size, UInt32) override {
    m_out.assign(size, '\0');
    return m_out.data();
  }
  void Complete() override {}

 private:
  std::string& m_out;
};

// The first element of a chain, walked by `next`, that `accepts` refuses;
// null when every element passes.
template <typename tElement, typename tNext, typename tAccepts>
tElement* FirstRefused(tElement* first, tNext next, tAccepts accepts) {
  for (tElement* e = first; e != nullptr; e = next(e))
    if (!accepts(e)) return e;
  return nullptr;
}

// Whether, walking a chain from `first`, an element reports `a` or `b`
// before one for which `ends` holds; false at the end of the chain.
template <typename tElement, typename tNext, typename tCondition, typename tEnds>
bool ChainReports(tElement* first, tNext next, tCondition a, tCondition b, tEnds ends) {
  for (tElement* e = first; e != nullptr; e = next(e)) {
    if (a(e) || b(e)) return true;
    if (ends(e)) return false;
  }
  return false;
}

// Advances two sequences together; when the first reaches `target`, the
// second's current element, else null.
template <typename tA, typename tB, typename tNextA, typename tNextB>
tB* ParallelLookup(tA* a, tB* b, const tA* target, tNextA next_a, tNextB next_b) {
  for (; a != nullptr && b != nullptr; a = next_a(a), b = next_b(b))
    if (a == target) return b;
  return nullptr;
}

// The visible text of a laid-out run: cut after the end of its last span;
// with two spans or more and the first marked, without the first span's
// length at the front. Offsets are relative to the run's text.
StringRef VisibleRunText(StringRef text, UInt32 span_count, UInt32 first_length, UInt64 last_end, bool first_marked);

}  // namespace Layout
}  // namespace zel
