/*
 * Small independent helpers for text, image records and geometry. StyleListReader walks a list in
 * place, holding a view of the current item and of the text still to come, and its lookups work on
 * views of the caller's bytes. The image functions build on each other: the crop origin is found
 * from the uncropped size. PathElementCursor steps through two lists side by side, one of runs and
 * one of points.
 */
#include "Layout/Util/TextRecords.h"

#include <cmath>
#include <cstring>

#include "Common/UnicodeTables.h"
#include "Layout/FlowDocument/StartupTables.h"

namespace zel {
namespace Layout {
namespace {

// Only the space character is cut; tabs and line breaks stay. The result is a view into the same
// bytes.
StringRef TrimSpaces(StringRef s) noexcept {
  while (!s.empty() && s[0] == ' ') s.RemovePrefix(1);
  while (!s.empty() && s[s.size() - 1] == ' ') s = StringRef(s.Data(), s.size() - 1);
  return s;
}

}  // namespace

// The ranges stop short of the other accented letters: 224 to 226 give A, while 227 (ã) goes to
// the general mapping.
UInt32 FrenchUpper(UInt32 c) noexcept {
  if (c >= 224 && c <= 226) return 'A';
  if (c >= 232 && c <= 234) return 'E';
  if (c >= 236 && c <= 238) return 'I';
  if (c >= 242 && c <= 244) return 'O';
  if (c >= 249 && c <= 251) return 'U';
  return Uni::SimpleUpperCase(c);
}

StyleListReader::StyleListReader(StringRef text) {
  text = TrimSpaces(text);
  if (text.StartsWithChar('{') && text.EndsWithChar('}') && text.size() >= 2) {
    text = TrimSpaces(StringRef(text.Data() + 1, text.size() - 2));
  }
  while (!text.empty() && (text[0] == ',' || text[0] == ' ')) text.RemovePrefix(1);
  m_rest = text;
  // Loads the first item, so Current and AtStop can be used right after construction.
  Next();
}

void StyleListReader::Next() noexcept {
  // Each comma separates, as there is no quoting. "a: 1,b: 2" yields "a: 1", then "b: 2", then an
  // empty item, which is the end.
  const UInt32 comma = m_rest.FindChar(',');
  if (comma == StringRef::npos) {
    m_item = TrimSpaces(m_rest);
    m_rest = StringRef();
  } else {
    m_item = TrimSpaces(StringRef(m_rest.Data(), comma));
    m_rest.RemovePrefix(comma + 1);
  }
}

bool StyleListReader::AtStop() const noexcept {
  // An empty item between two commas stops the walk too, though Advance can still step over it.
  return (m_item.empty() && m_rest.empty()) || !m_item.Contains(':');
}

void StyleListReader::Advance() noexcept { Next(); }

bool StyleListReader::NextValid() noexcept {
  if (AtStop()) return false;
  Next();
  // When this is false the reader has already moved and stands on the new item.
  return m_item.Contains(':');
}

std::pair<StringRef, StringRef> StyleListReader::Split(StringRef item) noexcept {
  // Only the first colon separates, so "a: b:c" gives the value "b:c".
  const UInt32 colon = item.FindChar(':');
  if (colon == StringRef::npos) return {TrimSpaces(item), StringRef()};
  return {TrimSpaces(StringRef(item.Data(), colon)),
          TrimSpaces(StringRef(item.Data() + colon + 1, item.size() - colon - 1))};
}

StringRef StyleListReader::Find(StringRef name) const noexcept {
  // The search runs on a copy, so the reader keeps its place and can be asked for several names in
  // turn.
  StyleListReader walk = *this;
  while (!walk.AtStop()) {
    const auto parts = Split(walk.m_item);
    if (parts.first == name) return parts.second;
    walk.Next();
  }
  return StringRef();
}

bool MatchesJoinedTexts(StringRef text, StringRef first, StringRef second, StringRef third) noexcept {
  // Texts of another length are turned away before any byte is compared.
  const UInt64 n1 = first.size(), n2 = second.size();
  if (UInt64{text.size()} != n1 + n2 + third.size()) return false;
  auto same = [](const char* at, StringRef part) {
    // An empty part may have no data pointer, and memcmp must not be given a null one even for
    // zero bytes.
    return part.size() == 0 || std::memcmp(at, part.Data(), part.size()) == 0;
  };
  const char* p = text.Data();
  return same(p, first) && same(p + n1, second) && same(p + n1 + n2, third);
}

std::string JoinTexts(StringRef first, StringRef second, StringRef third) {
  std::string out = first.ToStdString();
  out.append(second.Data() ? second.Data() : "", second.size());
  out.append(third.Data() ? third.Data() : "", third.size());
  return out;
}

std::pair<Int64, Int64> TransformPoint(const Int8 m[4], Int32 x, Int32 y) noexcept {
  // With m = {0, 1, -1, 0} the point (3, 4) becomes (-4, 3). Widening the factors first keeps the
  // products from overflowing 32 bits.
  return {Int64{m[0]} * x + Int64{m[2]} * y, Int64{m[1]} * x + Int64{m[3]} * y};
}

std::pair<double, double> UncroppedImageSize(const ImageRecord& image) noexcept {
  const double w = image.width * 0.025;
  const double h = image.height * 0.025;
  if (image.IsCropped()) {
    const double across = double(image.left_crop) + double(image.right_crop);
    const double down = double(image.top_crop) + double(image.bottom_crop);
    // A sum of 1 or more would divide by zero or turn the size negative, so the placed size is
    // returned then. A width of 800 is 20 points; crops of 0.25 left and right make it 20 / 0.5 =
    // 40.
    if (across < 1 && down < 1 && 1 - across != 0 && 1 - down != 0) {
      return {w / (1 - across), h / (1 - down)};
    }
  }
  return {w, h};
}

std::pair<double, double> ImageCropOrigin(const ImageRecord& image, double x, double y) noexcept {
  if (!image.IsCropped()) return {x, y};
  const auto full = UncroppedImageSize(image);
  // Fractions refer to the full size: with a full width of 40 and a left crop of 0.25, x = 100
  // moves to 90. The bottom crop shifts y, as y is measured from the lower edge.
  return {x - full.first * image.left_crop, y - full.second * image.bottom_crop};
}

DirectionAxisPair DirectionAxes(UInt8 direction) noexcept {
  const DirectionStep first = DirectionVector(direction);
  // Cutting the sum to eight bits turns 255 + 1 into 0, which agrees with counting directions mod
  // 4.
  const DirectionStep second = DirectionVector(static_cast<UInt8>(direction + 1));
  return {static_cast<Int8>(first.dx), static_cast<Int8>(first.dy), static_cast<Int8>(second.dx),
          static_cast<Int8>(second.dy)};
}

bool IsParagraphOrHeadingTag(StringRef tag) noexcept {
  if (tag == StringRef("P")) return true;
  // Just the character after H is tested: "H1" and "H12" pass, "H" alone does not.
  return tag.size() >= 2 && tag[0] == 'H' && tag[1] >= '0' && tag[1] <= '9';
}

bool RectContains(Int32 ox, Int32 oy, Int32 ow, Int32 oh, Int32 ix, Int32 iy, Int32 iw, Int32 ih) noexcept {
  // The sums are 64-bit, so a rectangle near the Int32 limit does not wrap to a negative end.
  return ix >= ox && iy >= oy && Int64{ix} + iw <= Int64{ox} + ow && Int64{iy} + ih <= Int64{oy} + oh;
}

bool PathElementCursor::Next(std::pair<double, double>& point, UInt8& op) noexcept {
  // A loop rather than a single step, so that runs with a count of 0 are passed over.
  while (m_run < m_runs.size() && m_used >= m_runs[m_run].count) {
    ++m_run;
    m_used = 0;
  }
  // Whichever list runs out first ends the walk, and point and op keep their old values.
  if (m_run >= m_runs.size() || m_point >= m_points.size()) return false;
  point = m_points[m_point++];
  op = m_runs[m_run].op;
  ++m_used;
  return true;
}

}  // namespace Layout
}  // namespace zel
