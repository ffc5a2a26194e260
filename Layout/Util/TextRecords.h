// Text and record utilities shared by the flow engine and its users: French
// capitals, "{name: value, ...}" style lists, the text joins behind the keys
// of the tagged structure output's nodes, and two geometry conversions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Filters {
class iDataProvider;
}
namespace Layout {

// Upper case for French text: the Latin-1 vowels with grave, acute or
// circumflex accent lose the accent (é gives E); every other character takes
// the general upper-case mapping (ë keeps its diaeresis).
UInt32 FrenchUpper(UInt32 c) noexcept;

// Walks "name: value" items separated by commas, optionally in braces.
class StyleListReader {
 public:
  explicit StyleListReader(StringRef text);

  // At the end, or on an item without ':'.
  bool AtStop() const noexcept;
  void Advance() noexcept;
  // Moves on and answers whether the new item has a ':'; false without
  // moving at the end or on an item without ':'.
  bool NextValid() noexcept;
  StringRef Current() const noexcept { return m_item; }
  // (name, value) of an item: the texts before and after its first ':'.
  static std::pair<StringRef, StringRef> Split(StringRef item) noexcept;
  // The value of the first item from the current one named `name`; empty
  // when the list ends or an item without ':' comes first.
  StringRef Find(StringRef name) const noexcept;

 private:
  void Next() noexcept;

  StringRef m_item;
  StringRef m_rest;
};

// True when `text` is the three texts joined in order: it begins with the
// first, then the second, and the rest is exactly the third.
bool MatchesJoinedTexts(StringRef text, StringRef first, StringRef second, StringRef third) noexcept;

// The first text followed by the second and the third.
std::string JoinTexts(StringRef first, StringRef second, StringRef third);

// x' = m0 x + m2 y, y' = m1 x + m3 y, in 64 bits.
std::pair<Int64, Int64> TransformPoint(const Int8 m[4], Int32 x, Int32 y) noexcept;

// An image as the PDF content writer receives it (the record that content
// handlers get through OnImage). The flag word says which optional fields
// the record carries; the packed form keeps only those.
struct ImageRecord {
  const Byte* buffer = nullptr;  // the image bytes, not owned
  UInt32 buffer_size = 0;
  // 0x1 cropped, 0x2 turned, 0x4 flipped vertically, 0x8 flipped
  // horizontally, 0x10 opacity given, 0x20 read through a provider, 0x40
  // path given, 0x80 bytes kept inside a packed record, 0x100 turned about
  // three axes, 0x200 repeated, 0x400 embedded rotation given.
  UInt32 content_flags = 0;
  Int32 width = 0;           // layout units
  Int32 height = 0;
  float left_crop = 0, top_crop = 0, right_crop = 0, bottom_crop = 0;
  double opacity = 1.0;
  double rotation = 0, rotation_lat = 0, rotation_lon = 0, rotation_rev = 0;
  double embedded_rotation = 0;
  // Where the bytes come from when the record carries none: `path` is read
  // through `provider` when one is given (not owned; it outlives the
  // layout run), else it names a file. The provider is the package the
  // record carries with its data: packed and written by its address.
  std::string path;
  Filters::iDataProvider* provider = nullptr;
  Int32 tiles_x = 1;  // a negative count mirrors on that axis
  Int32 tiles_y = 1;

  bool IsCropped() const noexcept { return (content_flags & 0x1) != 0; }
  double Opacity() const noexcept { return (content_flags & 0x10) != 0 ? opacity : 1.0; }
  UInt32 TilesX() const noexcept { return Magnitude(tiles_x); }
  UInt32 TilesY() const noexcept { return Magnitude(tiles_y); }
  bool FlipsVertically() const noexcept { return (content_flags & 0x4) != 0; }
  bool FlipsHorizontally() const noexcept { return (content_flags & 0x8) != 0; }
  bool HasThreeAxisRotation() const noexcept {
    return rotation_lat != 0 || rotation_lon != 0 || rotation_rev != 0;
  }
  // Every second copy of a repeated image is mirrored on an axis whose
  // count is negative.
  bool FlipsX() const noexcept { return tiles_x < 0; }
  bool FlipsY() const noexcept { return tiles_y < 0; }

 private:
  static UInt32 Magnitude(Int32 v) noexcept { return v < 0 ? 0u - static_cast<UInt32>(v) : UInt32(v); }
};

// The image's size in points before cropping: a valid crop (both sums of
// opposite fractions below 1) enlarges the placed size back.
std::pair<double, double> UncroppedImageSize(const ImageRecord& image) noexcept;
// The point moved to the uncropped image's origin when the image is cropped.
std::pair<double, double> ImageCropOrigin(const ImageRecord& image, double x, double y) noexcept;

// First and second axis of a frame whose first axis points in direction d
// (0 Left, 1 Up, 2 Right, 3 Down): dx, dy of d and of (d + 1) mod 4.
struct DirectionAxisPair {
  Int8 first_dx, first_dy, second_dx, second_dy;
};
DirectionAxisPair DirectionAxes(UInt8 direction) noexcept;

// True for "P" and for "H" followed by a digit.
bool IsParagraphOrHeadingTag(StringRef tag) noexcept;

// True when the inner rectangle lies inside the outer one, edges included.
bool RectContains(Int32 ox, Int32 oy, Int32 ow, Int32 oh, Int32 ix, Int32 iy, Int32 iw, Int32 ih) noexcept;

// Yields the points of a path with the operation of their run: runs are
// (operation, count) pairs over the point list.
class PathElementCursor {
 public:
  struct Run {
    UInt8 op;
    UInt32 count;
  };
  PathElementCursor(const std::vector<Run>& runs, const std::vector<std::pair<double, double>>& points)
      : m_runs(runs), m_points(points) {}
  bool Next(std::pair<double, double>& point, UInt8& op) noexcept;

 private:
  const std::vector<Run>& m_runs;
  const std::vector<std::pair<double, double>>& m_points;
  std::size_t m_run = 0;
  UInt32 m_used = 0;
  std::size_t m_point = 0;
};

}  // namespace Layout
}  // namespace zel
