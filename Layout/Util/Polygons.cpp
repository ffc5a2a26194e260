/*
 * Holds a polygon's vertices in a list that is created by the first write, measures it, and turns
 * it into text or bytes and back. Readers go through Vertices, which makes a missing list and an
 * empty one look the same. ToBytes and FromBytes must keep the same layout, which both build from
 * the two 32-bit helpers.
 */
#include "Layout/Util/Polygons.h"

#include <algorithm>

#include "Common/AlignedBufferStorage.h"

namespace zel {
namespace Layout {
namespace {

void PutU32(std::string& out, UInt32 v) {
  // Shifting fixes the byte order whatever the machine's own: 0x01020304 is written as 04 03 02
  // 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

UInt32 GetU32(const char* p) {
  UInt32 v = 0;
  // The step through UInt8 matters where char is signed: byte 0xFF would otherwise widen to -1 and
  // set all the higher bits.
  for (int i = 0; i < 4; ++i) v |= UInt32{static_cast<UInt8>(p[i])} << (8 * i);
  return v;
}

}  // namespace

Common::KeyValueSerializerBase& iPolygon2D::Serialize(Common::KeyValueSerializerBase& out) const {
  out.PutText(StringRef("Type"), StringRef("Polygon2D"));
  out.StartArray(StringRef("Vertices"));
  const PolygonVertexRange range = Vertices();
  for (UInt32 i = 0; i < range.count; ++i) {
    out.StartArray(StringRef());
    out.PutInt32(StringRef(), range.first[i].x);
    out.PutInt32(StringRef(), range.first[i].y);
    out.EndArray();
  }
  return out.EndArray();
}

IntRect SimplePolygon::BoundingBox() const {
  if (!m_vertices || m_vertices->empty()) return IntRect{};
  // Differences need 64 bits: x from -2000000000 to 2000000000 is 4000000000 wide, which is then
  // cut to 0x7FFFFFFF. A single vertex gives a width and height of 0.
  Int64 x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (const PolygonVertex& v : *m_vertices) {
    x0 = std::min<Int64>(x0, v.x), y0 = std::min<Int64>(y0, v.y);
    x1 = std::max<Int64>(x1, v.x), y1 = std::max<Int64>(y1, v.y);
  }
  return IntRect{static_cast<Int32>(x0), static_cast<Int32>(y0), static_cast<Int32>(std::min<Int64>(x1 - x0, 0x7FFFFFFF)),
                 static_cast<Int32>(std::min<Int64>(y1 - y0, 0x7FFFFFFF))};
}

SimplePolygon& SimplePolygon::AddVertex(const PolygonVertex& v) {
  if (!m_vertices) m_vertices = std::make_unique<std::vector<PolygonVertex>>();
  if (m_vertices->size() >= kMaxVertices) {
    throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__, "Layout/Util/Polygons",
                                   "AddVertex", "required buffer exceeds maximum size", Common::Exception::Code(0));
  }
  m_vertices->push_back(v);
  return *this;
}

// The range only borrows the list, so adding, setting or reading in vertices can leave it
// dangling.
PolygonVertexRange SimplePolygon::Vertices() const {
  if (!m_vertices || m_vertices->empty()) return PolygonVertexRange{};
  return PolygonVertexRange{m_vertices->data(), static_cast<UInt32>(m_vertices->size())};
}

SimplePolygon& SimplePolygon::SetVertices(PolygonVertexRange range) {
  // The range may point into this polygon's own list.
  std::vector<PolygonVertex> copy;
  // A null start gives an empty list whatever the count says.
  if (range.first != nullptr) copy.assign(range.first, range.first + range.count);
  if (!m_vertices) m_vertices = std::make_unique<std::vector<PolygonVertex>>();
  m_vertices->swap(copy);
  return *this;
}

std::string SimplePolygon::ToBytes() const {
  const PolygonVertexRange r = Vertices();
  std::string out;
  out.reserve(4 + size_t{r.count} * 8);
  PutU32(out, r.count);
  for (UInt32 i = 0; i < r.count; ++i) {
    PutU32(out, static_cast<UInt32>(r.first[i].x));
    PutU32(out, static_cast<UInt32>(r.first[i].y));
  }
  return out;
}

bool SimplePolygon::FromBytes(StringRef bytes) {
  if (bytes.size() < 4) return false;
  const UInt32 count = GetU32(bytes.Data());
  // Both checks come before the allocation, so a damaged count cannot ask for a huge list. Two
  // vertices need 4 + 16 = 20 bytes; extra bytes at the end are ignored. The size test above keeps
  // the subtraction from wrapping.
  if (count > kMaxVertices || UInt64{count} * 8 > UInt64{bytes.size()} - 4) return false;
  std::vector<PolygonVertex> read(count);
  for (UInt32 i = 0; i < count; ++i) {
    const char* p = bytes.Data() + 4 + size_t{i} * 8;
    read[i] = PolygonVertex{static_cast<Int32>(GetU32(p)), static_cast<Int32>(GetU32(p + 4))};
  }
  if (!m_vertices) m_vertices = std::make_unique<std::vector<PolygonVertex>>();
  // The swap comes last, so the old vertices stay until the new ones are fully read.
  m_vertices->swap(read);
  return true;
}

}  // namespace Layout
}  // namespace zel
