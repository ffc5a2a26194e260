#include "SDF/HintTableReader.h"

#include <cstring>
#include <limits>

#include "Common/Exception.h"

namespace zel {
namespace SDF {

namespace {

// Page and group counts a table may declare: far above real files, low
// enough that a damaged count cannot make the reader allocate without end.
constexpr UInt64 kMaxEntries = UInt64(1) << 24;
constexpr UInt64 kMaxSharedRefs = UInt64(1) << 26;

// Bits most significant first over a byte range; reading past the end or a
// field wider than 32 bits throws.
class Bits {
 public:
  Bits(const Byte* data, UInt64 size, UInt64 start, const char* table)
      : m_data(data), m_size(size), m_table(table) {
    ZEL_VERIFY(start <= size, "The %s hint table starts at %llu, past the end of the hint stream (%llu bytes)",
               table, static_cast<unsigned long long>(start), static_cast<unsigned long long>(size));
    m_bit = start * 8;
  }
  UInt32 Get(UInt32 width) {
    ZEL_VERIFY(width <= 32, "A field of the %s hint table is %u bits wide", m_table, width);
    ZEL_VERIFY(width <= Left(), "The %s hint table ends early", m_table);
    UInt32 value = 0;
    for (UInt32 i = 0; i < width; ++i, ++m_bit)
      value = (value << 1) | ((m_data[m_bit >> 3] >> (7 - (m_bit & 7))) & 1u);
    return value;
  }
  void Align() { m_bit = (m_bit + 7) / 8 * 8; }
  UInt64 Left() const { return m_size * 8 - std::min(m_bit, m_size * 8); }
  // A count of entries of `width` bits each that the remaining data must hold.
  void CheckRoom(UInt64 count, UInt64 width) const {
    ZEL_VERIFY(count <= kMaxEntries || width > 0, "The %s hint table declares %llu entries", m_table,
               static_cast<unsigned long long>(count));
    ZEL_VERIFY(width == 0 || count <= Left() / width, "The %s hint table declares more entries than it holds",
               m_table);
  }

 private:
  const Byte* m_data;
  UInt64 m_size;
  const char* m_table;
  UInt64 m_bit = 0;
};

UInt64 Add(UInt64 a, UInt64 b, const char* what) {
  ZEL_VERIFY(a <= std::numeric_limits<UInt64>::max() - b, "The %s overflows", what);
  return a + b;
}

UInt32 Width(Bits& bits, const char* table) {
  const UInt32 w = bits.Get(16);
  ZEL_VERIFY(w <= 32, "The %s hint table gives a field width of %u bits", table, w);
  return w;
}

GenericHint ReadGeneric(const Byte* data, UInt64 size, UInt64 at, const char* table) {
  Bits bits(data, size, at, table);
  GenericHint g;
  g.first_object = bits.Get(32);
  g.location = bits.Get(32);
  g.objects = bits.Get(32);
  g.length = bits.Get(32);
  return g;
}

}  // namespace

HintTables HintTables::Read(const Byte* data, UInt64 size, const HintTableLayout& layout) {
  HintTables t;
  t.m_layout = layout;
  const UInt64 pages = layout.page_count;
  ZEL_VERIFY(pages >= 1 && pages <= kMaxEntries, "A linearized file of %llu pages", static_cast<unsigned long long>(pages));

  // Page offset table.
  {
    const char* kTable = "page offset";
    Bits bits(data, size, 0, kTable);
    PageOffsetHintHeader& h = t.m_page_header;
    h.least_objects = bits.Get(32);
    h.first_page_location = bits.Get(32);
    h.bits_objects = Width(bits, kTable);
    h.least_length = bits.Get(32);
    h.bits_length = Width(bits, kTable);
    h.least_content_offset = bits.Get(32);
    h.bits_content_offset = Width(bits, kTable);
    h.least_content_length = bits.Get(32);
    h.bits_content_length = Width(bits, kTable);
    h.bits_shared_refs = Width(bits, kTable);
    h.bits_shared_id = Width(bits, kTable);
    h.bits_numerator = Width(bits, kTable);
    h.denominator = bits.Get(16);
    t.m_pages.resize(pages);
    bits.CheckRoom(pages, h.bits_objects);
    for (PageHint& p : t.m_pages) p.objects = UInt64{h.least_objects} + bits.Get(h.bits_objects);
    bits.Align();
    bits.CheckRoom(pages, h.bits_length);
    for (PageHint& p : t.m_pages) p.length = UInt64{h.least_length} + bits.Get(h.bits_length);
    bits.Align();
    UInt64 total_refs = 0;
    std::vector<UInt64> counts(pages);
    bits.CheckRoom(pages, h.bits_shared_refs);
    for (UInt64& c : counts) {
      c = bits.Get(h.bits_shared_refs);
      total_refs += c;
    }
    bits.Align();
    ZEL_VERIFY(total_refs <= kMaxSharedRefs, "The page offset hint table declares %llu shared references",
               static_cast<unsigned long long>(total_refs));
    bits.CheckRoom(total_refs, h.bits_shared_id);
    for (UInt64 i = 0; i < pages; ++i) {
      t.m_pages[i].shared_ids.resize(counts[i]);
      for (UInt32& id : t.m_pages[i].shared_ids) id = bits.Get(h.bits_shared_id);
    }
    bits.Align();
    bits.CheckRoom(total_refs, h.bits_numerator);
    for (UInt64 i = 0; i < pages; ++i) {
      t.m_pages[i].numerators.resize(counts[i]);
      for (UInt32& n : t.m_pages[i].numerators) n = bits.Get(h.bits_numerator);
    }
    bits.Align();
    bits.CheckRoom(pages, h.bits_content_offset);
    for (PageHint& p : t.m_pages) p.content_offset = UInt64{h.least_content_offset} + bits.Get(h.bits_content_offset);
    bits.Align();
    bits.CheckRoom(pages, h.bits_content_length);
    for (PageHint& p : t.m_pages) p.content_length = UInt64{h.least_content_length} + bits.Get(h.bits_content_length);
  }

  // Shared object table.
  {
    const char* kTable = "shared object";
    Bits bits(data, size, layout.shared_offset, kTable);
    SharedObjectHintHeader& h = t.m_shared_header;
    h.first_object = bits.Get(32);
    h.first_location = bits.Get(32);
    h.first_page_entries = bits.Get(32);
    h.total_entries = bits.Get(32);
    h.bits_group_objects = Width(bits, kTable);
    h.least_group_length = bits.Get(32);
    h.bits_group_length = Width(bits, kTable);
    ZEL_VERIFY(h.first_page_entries <= h.total_entries,
               "The shared object hint table gives the first page %u of %u entries", h.first_page_entries,
               h.total_entries);
    const UInt64 n = h.total_entries;
    // Each entry holds at least its signature flag.
    bits.CheckRoom(n, 1);
    t.m_shared.resize(n);
    for (SharedGroupHint& g : t.m_shared) g.length = UInt64{h.least_group_length} + bits.Get(h.bits_group_length);
    bits.Align();
    for (SharedGroupHint& g : t.m_shared) g.has_signature = bits.Get(1) != 0;
    bits.Align();
    for (SharedGroupHint& g : t.m_shared) {
      if (!g.has_signature) continue;
      for (Byte& b : g.signature) b = static_cast<Byte>(bits.Get(8));
    }
    bits.Align();
    for (SharedGroupHint& g : t.m_shared) g.objects = UInt64{1} + bits.Get(h.bits_group_objects);
  }
  for (const PageHint& p : t.m_pages)
    for (UInt32 id : p.shared_ids)
      ZEL_VERIFY(id < t.m_shared.size(), "A page refers to shared object group %u of %zu", id, t.m_shared.size());

  if (layout.thumbnail_offset) {
    const char* kTable = "thumbnail";
    Bits bits(data, size, *layout.thumbnail_offset, kTable);
    ThumbnailHintHeader h;
    h.first_object = bits.Get(32);
    h.location = bits.Get(32);
    h.pages_with_thumbnail = bits.Get(32);
    h.bits_run = Width(bits, kTable);
    h.least_length = bits.Get(32);
    h.bits_length = Width(bits, kTable);
    h.least_objects = bits.Get(32);
    h.bits_objects = Width(bits, kTable);
    h.shared_first_object = bits.Get(32);
    h.shared_location = bits.Get(32);
    h.shared_objects = bits.Get(32);
    h.shared_length = bits.Get(32);
    ZEL_VERIFY(h.pages_with_thumbnail <= pages, "The thumbnail hint table lists %u thumbnails for %llu pages",
               h.pages_with_thumbnail, static_cast<unsigned long long>(pages));
    t.m_thumbs.resize(h.pages_with_thumbnail);
    for (ThumbnailHint& th : t.m_thumbs) th.run = bits.Get(h.bits_run);
    bits.Align();
    for (ThumbnailHint& th : t.m_thumbs) th.objects = UInt64{h.least_objects} + bits.Get(h.bits_objects);
    bits.Align();
    for (ThumbnailHint& th : t.m_thumbs) th.length = UInt64{h.least_length} + bits.Get(h.bits_length);
    t.m_thumb_header = h;
  }
  if (layout.outline_offset) t.m_outlines = ReadGeneric(data, size, *layout.outline_offset, "outline");
  if (layout.names_offset) t.m_names = ReadGeneric(data, size, *layout.names_offset, "named destination");

  // Where each page and group starts, before the hint stream is counted in.
  t.m_page_starts.resize(pages);
  UInt64 at = t.m_page_header.first_page_location;
  for (UInt64 i = 0; i < pages; ++i) {
    t.m_page_starts[i] = at;
    at = Add(at, t.m_pages[i].length, "page offset hint table");
  }
  t.m_shared_starts.resize(t.m_shared.size());
  UInt64 first_page = t.m_page_header.first_page_location;
  UInt64 shared = t.m_shared_header.first_location;
  for (std::size_t i = 0; i < t.m_shared.size(); ++i) {
    UInt64& cursor = i < t.m_shared_header.first_page_entries ? first_page : shared;
    t.m_shared_starts[i] = cursor;
    cursor = Add(cursor, t.m_shared[i].length, "shared object hint table");
  }
  return t;
}

FileRange HintTables::Place(UInt64 location, UInt64 length, const char* what) const {
  // Offsets in the tables leave the hint stream out.
  UInt64 start = location;
  if (m_layout.hint_length && start >= m_layout.hint_offset) start = Add(start, m_layout.hint_length, what);
  const UInt64 end = Add(start, length, what);
  ZEL_VERIFY(m_layout.file_length == 0 || end <= m_layout.file_length,
             "The %s ends at %llu, past the end of the file (%llu bytes)", what,
             static_cast<unsigned long long>(end), static_cast<unsigned long long>(m_layout.file_length));
  return {start, length};
}

FileRange HintTables::GetPageRange(UInt32 index) const {
  ZEL_VERIFY(index < m_pages.size(), "Page %u of %zu", index, m_pages.size());
  return Place(m_page_starts[index], m_pages[index].length, "page range");
}

std::vector<FileRange> HintTables::GetSharedRanges(UInt32 index) const {
  ZEL_VERIFY(index < m_pages.size(), "Page %u of %zu", index, m_pages.size());
  std::vector<FileRange> out;
  for (UInt32 id : m_pages[index].shared_ids) out.push_back(Place(m_shared_starts[id], m_shared[id].length, "shared object group"));
  return out;
}

FileRange HintTables::GetOutlineRange() const {
  if (!m_outlines || m_outlines->objects == 0) return {};
  return Place(m_outlines->location, m_outlines->length, "outline range");
}

FileRange HintTables::GetNamesRange() const {
  if (!m_names || m_names->objects == 0) return {};
  return Place(m_names->location, m_names->length, "named destination range");
}

}  // namespace SDF
}  // namespace zel
