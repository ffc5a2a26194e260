// Simple polygons with integer vertices (1/40 pt): the wrap outlines of
// floating boxes as the float placement copies, extends and measures them.
// No closing vertex is implied. A compact byte form (a 32-bit count, then
// x, y pairs, little-endian) carries a polygon through caches; reading it
// back checks the count against the bytes present.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/StringRef.h"
#include "Layout/Util/IntRect.h"

namespace zel {
namespace Layout {

struct PolygonVertex {
  Int32 x = 0;
  Int32 y = 0;
  bool operator==(const PolygonVertex&) const noexcept = default;
};

struct PolygonVertexRange {
  const PolygonVertex* first = nullptr;
  UInt32 count = 0;
};

class iPolygon2D {
 public:
  virtual ~iPolygon2D() = default;
  virtual IntRect BoundingBox() const = 0;
  virtual iPolygon2D& AddVertex(const PolygonVertex& v) = 0;
  virtual iPolygon2D& Assign(const iPolygon2D& other) { return SetVertices(other.Vertices()); }
  // "Type": "Polygon2D", "Vertices": an array of [x, y] arrays.
  virtual Common::KeyValueSerializerBase& Serialize(Common::KeyValueSerializerBase& out) const;
  virtual PolygonVertexRange Vertices() const = 0;
  virtual iPolygon2D& SetVertices(PolygonVertexRange range) = 0;
};

class SimplePolygon final : public iPolygon2D {
 public:
  static constexpr UInt32 kMaxVertices = 0x0FFFFFFF;

  IntRect BoundingBox() const override;
  SimplePolygon& AddVertex(const PolygonVertex& v) override;
  PolygonVertexRange Vertices() const override;
  SimplePolygon& SetVertices(PolygonVertexRange range) override;

  bool HasList() const noexcept { return m_vertices != nullptr; }
  std::string ToBytes() const;
  // False (and the polygon unchanged) when the bytes are short or the count
  // claims more vertices than they hold.
  bool FromBytes(StringRef bytes);

 private:
  std::unique_ptr<std::vector<PolygonVertex>> m_vertices;
};

}  // namespace Layout
}  // namespace zel
