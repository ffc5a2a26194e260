// Conformance levels and the numbered findings recorded under them. A
// document's level is fixed when it opens: 0 none; 1-2 PDF/A part 1, 3-5
// part 2, 6-8 part 3, 9-11 part 4. Each check names the window of levels in
// which it applies; a finding outside its window is not recorded.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

// A closed range of conformance levels.
struct LevelWindow {
  Int32 lo;
  Int32 hi;
  constexpr bool Contains(Int32 level) const noexcept { return level >= lo && level <= hi; }
};

// Every PDF/A part.
inline constexpr LevelWindow kAnyPdfALevel{1, 11};
// The structure checks (repairs, reported content, font dictionaries):
// one level wider than the PDF/A parts.
inline constexpr LevelWindow kCheckedLevels{1, 12};
inline constexpr LevelWindow kPdfA1Levels{1, 2};
inline constexpr LevelWindow kPdfA1To3Levels{1, 8};
inline constexpr LevelWindow kPdfA2To3Levels{3, 8};
inline constexpr LevelWindow kPdfA2To4Levels{3, 11};
inline constexpr LevelWindow kPdfA4Levels{9, 11};
// Any level at all (checks that hold whatever the level).
inline constexpr LevelWindow kAnyLevel{1, 0x7FFFFFFF};

// The PDF/A part (1 to 4) of a conformance level 1 to 11; 0 otherwise.
constexpr Int32 PdfAPartOfLevel(Int32 level) noexcept {
  if (level < 1 || level > 11) return 0;
  if (level <= 2) return 1;
  if (level <= 5) return 2;
  if (level <= 8) return 3;
  return 4;
}

// The codes of the findings; the numbers are what a report shows.
enum class Finding : Int32 {
  e_repaired = 11,                  // damaged structure read anyway
  e_reported_content = 12,          // a reported operator or a skipped content part
  e_compressed_object = 14,         // an object read from an object stream (PDF/A-1)
  e_xref_stream = 15,               // the newest cross-reference section is a stream (PDF/A-1)
  e_header_misplaced = 121,         // no file header, or one not at the start
  e_header_binary = 122,            // no comment of four binary bytes after the header
  e_header_version = 123,           // a header line of a version the part does not allow
  e_trailer_id = 131,               // the newest trailer's ID missing or not two direct strings
  e_file_end = 133,                 // no "%%EOF" line right after the startxref number
  e_trailer_ids_differ = 134,       // the oldest and the newest trailer's IDs differ
  e_empty_trailer_id = 135,         // an empty string in the newest trailer's ID
  e_subsection_spacing = 141,       // not one space after a subsection's first number
  e_xref_line_end = 142,            // "xref" not followed by one line end and a digit
  e_odd_hex_digits = 161,           // a hex string with an odd number of digits
  e_stream_line_end = 171,          // "stream" not followed by LF or CR LF
  e_stream_length = 173,            // a stream's Length missing or not its data's length
  e_object_number_space = 181,      // not one space between object number and generation
  e_generation_space = 182,         // not one space between generation and "obj"
  e_object_start = 183,             // an object that does not start on a line of its own
  e_endobj_line = 184,              // a closing keyword that does not start a line
  e_obj_line_end = 185,             // "obj" not followed by a line end
  e_endobj_line_end = 186,          // a closing keyword not followed by a line end
  e_name_not_utf8 = 187,            // a name whose bytes are not UTF-8
  e_bad_profile = 232,              // an ICC profile missing, unusable or too new
  e_profile_components = 233,       // an ICC profile's component count differs from /N
  e_unusual_xobject = 271,          // `Do` of an XObject that is neither image nor form
  e_font_type_missing = 322,        // a font dictionary without /Type /Font
  e_unknown_font_subtype = 323,     // a font /Subtype of no known kind
  e_base_font_missing = 324,        // a font dictionary without /BaseFont
  e_embedded_font = 341,            // an embedded font program missing or of the wrong kind
  e_lzw_inline_image = 1101,        // an inline image with the LZW filter
  e_inline_image_filter = 1103,     // an inline image with an unknown filter
  e_long_array = 1121,              // an array of more than 8191 elements
  e_long_dict = 1122,               // a dictionary of more than 8191 keys and values
  e_long_name = 1123,               // a name of 128 bytes or more
  e_number_limit = 1127,            // a number unreadable or past the PDF/A-1 limits
  e_real_underflow = 1128,          // a real closer to 0 than single precision holds
  e_real_range = 1129,              // a number unreadable or past single precision
  e_long_string_a1 = 11211,         // a string of 65536 bytes or more
  e_long_string = 11212,            // a string of 32768 bytes or more
  e_operator_not_processed = 2101,  // an operator the reader does not process
  e_too_many_colorants = 11213,     // more DeviceN colorants than PDF/A-1 allows
  e_large_cid = 11215,              // a CMap maps to a CID above 65535
  e_blend_mode = 21021,             // a blend mode outside the standard set
  e_missing_resource = 46223,       // a resource named by content that is not there
};

// The number a finding is stored and reported under.
constexpr Int32 FindingCode(Finding f) noexcept { return static_cast<Int32>(f); }

}  // namespace SDF
}  // namespace zel
