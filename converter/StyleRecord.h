// The paint of one graphics-state level as CSS declarations, and the class
// names that stand for them on the page. Every painted SVG element refers
// to its fill, stroke and text paint by class instead of inline styles: a
// record formats the declarations from the PDF graphics state, and the
// three class maps of the converter state turn each distinct declaration
// text into a name ("ps0", "ps1" or "ps2" and a number) that the page's
// style section later defines.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"

namespace zel {
class ColorPt;
namespace Filters {
class FilterWriter;
}
namespace PDF {
class Element;
class IPDFElementReader;
}  // namespace PDF
namespace dravik {

class TextBlock;

// Declaration text -> class name, for one page. Every map, and every
// emptying of one, has a serial number of its own: a record that looked a
// key up can tell that the class it was given still stands.
class StyleClassMap {
 public:
  using Entries = std::map<std::string, std::string>;
  using const_iterator = Entries::const_iterator;

  StyleClassMap() noexcept;
  StyleClassMap(std::initializer_list<Entries::value_type> entries);
  StyleClassMap(const StyleClassMap& other);
  StyleClassMap(StyleClassMap&& other) noexcept;
  StyleClassMap& operator=(const StyleClassMap& other);
  StyleClassMap& operator=(StyleClassMap&& other) noexcept;
  ~StyleClassMap() = default;

  const_iterator begin() const noexcept { return m_entries.begin(); }
  const_iterator end() const noexcept { return m_entries.end(); }
  bool empty() const noexcept { return m_entries.empty(); }
  std::size_t size() const noexcept { return m_entries.size(); }
  std::size_t count(const std::string& key) const { return m_entries.count(key); }
  void clear() noexcept;

  // The class name of `key`, inserted as `prefix` + the map's size when new.
  const std::string& ClassFor(const std::string& key, const char* prefix);
  // Changes whenever an entry could have gone; insertions keep it.
  UInt64 Serial() const noexcept { return m_serial; }

 private:
  Entries m_entries;
  UInt64 m_serial;
};

// The class a record was last given for one of its parts, with the key it
// was looked up by and the map it came from.
struct StyleClassCache {
  UInt64 map_serial = 0;
  std::string key;
  std::string name;
};

// The number a declaration was last formatted from.
struct NumberCache {
  bool valid = false;
  UInt64 bits = 0;
};

struct StyleRecord {
  // Fill part. `stroke_paint` holds the stroke colour followed by the
  // opacity declarations of both paints.
  std::string fill_class;
  std::string stroke_paint;
  std::string fill_paint;
  std::string fill_rule;
  // Stroke part.
  std::string stroke_class;
  std::string stroke_width;
  std::string line_cap;
  std::string line_join;
  std::string miter_limit;
  std::string dash_array;
  std::string dash_offset;
  // Text part.
  std::string text_class;
  std::string letter_spacing;
  std::string word_spacing;
  std::string font_face;
  std::string font_size;
  // The shared formatting buffer (not owned).
  char* buffer = nullptr;
  UInt32 buffer_size = 0;

  // What the setters and updates last worked from, so that a declaration
  // is formatted again only when its number or colour changes and a class
  // is looked up again only when its declarations or its map change. The
  // declaration texts above are the setters' to write.
  NumberCache letter_spacing_from;
  NumberCache word_spacing_from;
  NumberCache font_size_from;
  // The colour `fill_paint` holds when it holds one (bit 24 set).
  UInt32 fill_paint_rgb = 0;
  StyleClassCache fill_cache;
  StyleClassCache stroke_cache;
  StyleClassCache text_cache;
  // Whether text_cache's key is the text part as it stands: set when a
  // class is assigned from a non-empty text part, cleared by every setter
  // that changes the part.
  bool text_key_current = false;
  // The same for fill_cache and the fill part.
  bool fill_key_current = false;
  // The same for stroke_cache and the line-style part, set by every class
  // assignment; `stroke_part_empty` says the part had no declaration then
  // (the class was left as it was).
  bool stroke_key_current = false;
  bool stroke_part_empty = false;
  // The last colour of a device space converted to RGB: a device space's
  // conversion depends on its family and components alone.
  struct RgbMemo {
    Int32 family = -1;
    double in[4] = {0, 0, 0, 0};
    double rgb[3] = {0, 0, 0};
  } rgb_memo;
};

// Makes the record equal to a new one (its texts keep their storage) and
// binds it to the formatting buffer.
void InitStyleRecord(StyleRecord& record, char* buffer, UInt32 buffer_size);

// Recomputes the fill part for `element` and assigns `fill_class`.
// `pattern_base_color` asks for the base colour of uncoloured patterns;
// `pattern_counter`, the two pattern ids and `fill_rgb` may be null.
void UpdateFillStyle(StyleRecord& record, PDF::IPDFElementReader& reader, PDF::Element& element,
                     StyleClassMap& fill_map, bool pattern_base_color, Int32* pattern_counter,
                     Int32* stroke_pattern, Int32* fill_pattern, const ColorPt* fill_rgb);
// Applies the line-style changes the reader reports since its change list
// was last cleared and assigns `stroke_class`.
void UpdateStrokeStyle(StyleRecord& record, PDF::IPDFElementReader& reader, PDF::Element& element,
                       StyleClassMap& stroke_map);
// Assigns `text_class` from the text declarations set by the caller.
void UpdateTextStyle(StyleRecord& record, PDF::IPDFElementReader& reader, PDF::Element& element,
                     StyleClassMap& text_map);

// ` class="..."` with the selected, non-empty class names, appended to a
// text or written.
void AppendClassAttribute(const StyleRecord& record, std::string& out, bool fill, bool stroke, bool text);
void WriteClassAttribute(const StyleRecord& record, Filters::FilterWriter& writer, bool fill, bool stroke,
                         bool text);
void WriteClassAttribute(const StyleRecord& record, TextBlock& block, bool fill, bool stroke, bool text);

// The class name of `key` in `map`, inserted as `prefix` + the map's size
// when new.
const std::string& StyleClassFor(StyleClassMap& map, const std::string& key, const char* prefix);

// Setters; each formats one declaration.
void SetStrokeColor(StyleRecord& record, double r, double g, double b);
void AddFillOpacity(StyleRecord& record, double opacity);
void AddStrokeOpacity(StyleRecord& record, double opacity);
void SetFillColor(StyleRecord& record, double r, double g, double b);
void SetNoFill(StyleRecord& record);
void SetFillRule(StyleRecord& record, bool nonzero);
void SetStrokeWidth(StyleRecord& record, double width, const Common::Matrix2D& ctm);
void SetLineCap(StyleRecord& record, Int32 cap);
void SetLineJoin(StyleRecord& record, Int32 join);
void SetMiterLimit(StyleRecord& record, double limit);
void SetDashArray(StyleRecord& record, const std::vector<double>& dashes, const Common::Matrix2D& ctm);
void SetDashOffset(StyleRecord& record, double phase);
void SetLetterSpacing(StyleRecord& record, double spacing);
void SetWordSpacing(StyleRecord& record, double spacing);
void SetFontFace(StyleRecord& record, const char* family, const char* style, const char* weight);
// The declaration SetFontFace makes, and setting one made before (a text
// run's font keeps its own).
std::string FontFaceDeclaration(const char* family, const char* style, const char* weight);
void SetFontFaceDeclaration(StyleRecord& record, const std::string& declaration);
void SetFontSize(StyleRecord& record, double size);

}  // namespace dravik
}  // namespace zel
