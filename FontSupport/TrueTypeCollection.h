// Cutting one TrueType font out of a TrueType collection ("ttcf"), and the
// choice of the character map used when a TrueType font is embedded.
#pragma once

#include <span>
#include <string_view>
#include <utility>

#include "Common/BasicTypes.h"

struct FT_FaceRec_;

namespace zel {

class AlignedBuffer;

namespace FontSupport {

// Writes a stand-alone TrueType file of one font of the collection into
// `out`: its table directory with fresh offsets and checksums, then its
// tables, each padded with zeros to a multiple of 4 bytes.
//
// Without a name the font at `face_index` is taken; with a name (a leading
// '@' is ignored) the first font whose Windows unique, full or PostScript
// name matches it. A target font that is not a TrueType-outline font leaves
// `out` empty without an exception. Bad tags and versions, a name or index
// that finds nothing, and offsets, counts or lengths that point outside the
// data throw Common::Exception.
void ExtractTtfFromTtc(std::span<const Byte> collection, AlignedBuffer& out,
                       std::wstring_view face_name, UInt32 face_index);

// Kinds of character map, in the order of the table that names them.
enum class CharmapKind : Int32 {
  kUnicodeFull = 0,   // (3, 10)
  kSymbol = 1,        // (3, 0)
  kUnicodeBmp = 2,    // (3, 1)
  kWansung = 3,       // (3, 5)
  kShiftJis = 4,      // (3, 2)
  kMacRoman = 5,      // (1, 0)
  kUnicodePlatform = 6,  // platform 0, any encoding
  kPrc = 7,           // (3, 3)
  kBig5 = 8,          // (3, 4)
  kNone = 9,
};

struct CharmapId {
  UInt16 platform = 0;
  UInt16 encoding = 0;
};

// The map to use among maps listed by (platform, encoding): the first full
// Unicode map, else the last map of the first kind present among (3, 1),
// (3, 5), (3, 4), (3, 3), (3, 2), (3, 0), platform 0, (1, 0); else index 0
// and kNone.
std::pair<UInt32, CharmapKind> ChooseCharmap(std::span<const CharmapId> maps);

// The same over the character maps of an open FreeType face.
std::pair<UInt32, CharmapKind> ChooseTrueTypeCharmap(FT_FaceRec_* face);

}  // namespace FontSupport
}  // namespace zel
