// Helpers shared by the font kinds: the records of the standard 14 fonts,
// their glyph-width hash tables, standard-font names, number conversion of
// dictionary entries, the descriptor's font box, the process's FreeType
// library, and FreeType glyph helpers that write outlines in
// the font path format (operators 1 move, 2 line, 3 cubic, 4 quadratic,
// 6 close; points x then y, y negated).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

struct FT_FaceRec_;

namespace zel {
namespace SDF {
class Obj;
}
namespace FT {
class FreeTypeLibrary;
}
namespace PDF {
namespace Fnt {

// One glyph of a standard font's width table (thousandths of an em). The
// tables hold offsets and indices instead of pointers, so the generated ones
// stay read-only data that start-up does not relocate.
struct StandardWidthEntry {
  UInt32 name;   // offset of the NUL-terminated name in the table's names
  UInt16 width;
  UInt16 next;   // 1 + index of the next entry of the chain, 0 at its end
};

// A hash table of glyph widths: one chain per bucket over `entries`.
struct StandardWidthTable {
  const char* names;
  const StandardWidthEntry* entries;
  const UInt16* buckets;  // 1 + index of the chain's first entry, 0 for none
  UInt32 size;            // bucket count

  const char* NameOf(const StandardWidthEntry& e) const noexcept { return names + e.name; }
  const StandardWidthEntry* First(UInt32 bucket) const noexcept {
    return buckets[bucket] ? &entries[buckets[bucket] - 1] : nullptr;
  }
  const StandardWidthEntry* Next(const StandardWidthEntry& e) const noexcept {
    return e.next ? &entries[e.next - 1] : nullptr;
  }
};

// The built-in record of one standard 14 font.
struct StandardFontMetrics {
  const char* name;
  const char* const* encoding;
  Int16 ascent, descent;
  Int16 bbox[4];
  // The generated table; library termination detaches it and start-up
  // installs it again.
  const StandardWidthTable* widths;
};

constexpr Int32 kStandardFontCount = 14;

// The glyph-width tables of kinds 0..13, generated from the fonts' AFM
// metrics at build time.
extern const StandardWidthTable kStandardWidthTables[kStandardFontCount];

// The record of kind 0..13; any other kind throws "The font is not Standard Font".
const StandardFontMetrics& GetBase14Font(Int32 kind);
// Installs (or with null removes) the width table of a standard font.
void SetBase14FontWidths(Int32 kind, const StandardWidthTable* widths);
// The bucket of a glyph name: h = h * 17 + byte over the name, modulo size.
UInt32 StandardWidthHash(const char* name, UInt32 size);
bool LookupGlyphWidth(const StandardWidthTable* table, const char* name, double& width);

// A dictionary number truncated toward zero into 32 bits, saturating at
// the range ends; NaN gives 0. Every integer read from a font dictionary
// goes through it.
Int32 NumberToInt(double value) noexcept;
// The same for unsigned keys (CIDs, codes): truncated toward zero into
// [0, 0xFFFFFFFF], negative values give 0, NaN gives 0.
UInt32 NumberToUInt(double value) noexcept;
// The integer of a number object, `fallback` when absent or not a number.
Int32 IntEntry(SDF::Obj* dict, const char* key, Int32 fallback);
// The FontBBox of a font descriptor, normalized, entries that are no number
// read as 0; false (box untouched) unless it is an array of four.
bool ReadFontBBox(SDF::Obj* descriptor, Common::Rect& box);

// The FreeType library of the process, made by library start-up (or on
// first use before it); null when it cannot start.
std::shared_ptr<FT::FreeTypeLibrary> ProcessFreeTypeLibrary();

// Library start-up: makes the process-wide FreeType library with the
// environment's cache folder (the web-font download cache) and the
// background task runner, lets a "fonts.json" index in a resource folder
// serve web fonts from that folder, and creates the web-font provider.
// Termination releases the library; holders keep their share of it.
void StartProcessFreeTypeLibrary();
void ReleaseProcessFreeTypeLibrary();

// The glyph of a character through the active map, trying the symbol
// areas F000, F100 and F200, and U+2026 for U+22EF.
UInt32 CharIndexWithFallbacks(FT_FaceRec_* face, UInt32 value);

// Fills descriptor entries (FontName, Ascent, Descent, FontBBox, Flags,
// CapHeight, StemV, AvgWidth, MaxWidth) from a face; false when the face is
// not scalable. Sets the face to 1000 pixels per em. Takes the FreeType lock.
bool FreeTypeInitFontDescriptor(FT_FaceRec_* face, SDF::Obj* descriptor);
// The advance of a code (or glyph index when the code is 0) at the face's
// current size, in pixels. Takes the FreeType lock.
bool GetFaceGlyphAdvance(FT_FaceRec_* face, UInt32 code, UInt32 glyph_index, double& advance, bool strict);
// The unscaled outline of a character or glyph of a substitute face,
// narrowed to fit the expected advance. Takes the FreeType lock.
bool LoadSubstGlyphOutline(FT_FaceRec_* face, UInt32 value, bool is_glyph_index, std::vector<Byte>& ops,
                           std::vector<double>& points, double expected_advance, bool convert_quadratic,
                           bool strict);
// Decomposes the outline of the face's glyph slot; the caller holds the
// FreeType lock. Appends the final close. False on a decomposition error.
bool DecomposeSlotOutline(FT_FaceRec_* face, std::vector<Byte>& ops, std::vector<double>& points,
                          bool convert_quadratic);

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
