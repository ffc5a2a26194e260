// Reads the primary hint stream of a linearized file: the page offset and
// shared object tables, and the thumbnail, outline and named-destination
// tables when present. It answers what a reader needs while the file is
// still arriving: the byte range of each page and of the outline and names
// sections. Input is hostile: every count is bounded by the bits left and
// by the limits given, every offset sum is checked for overflow.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

struct PageOffsetHintHeader {
  UInt32 least_objects = 0;
  UInt32 first_page_location = 0;
  UInt32 bits_objects = 0;
  UInt32 least_length = 0;
  UInt32 bits_length = 0;
  UInt32 least_content_offset = 0;
  UInt32 bits_content_offset = 0;
  UInt32 least_content_length = 0;
  UInt32 bits_content_length = 0;
  UInt32 bits_shared_refs = 0;
  UInt32 bits_shared_id = 0;
  UInt32 bits_numerator = 0;
  UInt32 denominator = 0;
};

struct PageHint {
  UInt64 objects = 0;  // least + delta
  UInt64 length = 0;
  std::vector<UInt32> shared_ids;
  std::vector<UInt32> numerators;
  UInt64 content_offset = 0;
  UInt64 content_length = 0;
};

struct SharedObjectHintHeader {
  UInt32 first_object = 0;
  UInt32 first_location = 0;
  UInt32 first_page_entries = 0;
  UInt32 total_entries = 0;
  UInt32 bits_group_objects = 0;
  UInt32 least_group_length = 0;
  UInt32 bits_group_length = 0;
};

struct SharedGroupHint {
  UInt64 length = 0;
  bool has_signature = false;
  Byte signature[16] = {};
  UInt64 objects = 1;
};

struct ThumbnailHintHeader {
  UInt32 first_object = 0;
  UInt32 location = 0;
  UInt32 pages_with_thumbnail = 0;
  UInt32 bits_run = 0;
  UInt32 least_length = 0;
  UInt32 bits_length = 0;
  UInt32 least_objects = 0;
  UInt32 bits_objects = 0;
  UInt32 shared_first_object = 0;
  UInt32 shared_location = 0;
  UInt32 shared_objects = 0;
  UInt32 shared_length = 0;
};

struct ThumbnailHint {
  UInt64 run = 0;  // pages without a thumbnail before this one
  UInt64 objects = 0;
  UInt64 length = 0;
};

// The outline and named-destination tables: one group each.
struct GenericHint {
  UInt32 first_object = 0;
  UInt32 location = 0;
  UInt32 objects = 0;
  UInt32 length = 0;
};

// A range of bytes of the file.
struct FileRange {
  UInt64 start = 0;
  UInt64 length = 0;
  bool operator==(const FileRange& o) const { return start == o.start && length == o.length; }
};

// Where the tables start in the stream data (the hint stream dictionary's
// S, T, O and E) and how much the reader may believe.
struct HintTableLayout {
  UInt64 shared_offset = 0;
  std::optional<UInt64> thumbnail_offset;
  std::optional<UInt64> outline_offset;
  std::optional<UInt64> names_offset;
  UInt32 page_count = 0;       // the linearization dictionary's N
  UInt64 hint_offset = 0;      // where the hint stream object lies in the file
  UInt64 hint_length = 0;      // and its length
  UInt64 file_length = 0;      // L; 0 when unknown
};

class HintTables {
 public:
  // Reads all tables from the decoded stream data; throws a
  // Common::Exception naming the table when the data is damaged.
  static HintTables Read(const Byte* data, UInt64 size, const HintTableLayout& layout);

  const PageOffsetHintHeader& GetPageHeader() const noexcept { return m_page_header; }
  const std::vector<PageHint>& GetPages() const noexcept { return m_pages; }
  const SharedObjectHintHeader& GetSharedHeader() const noexcept { return m_shared_header; }
  const std::vector<SharedGroupHint>& GetSharedGroups() const noexcept { return m_shared; }
  const std::optional<ThumbnailHintHeader>& GetThumbnailHeader() const noexcept { return m_thumb_header; }
  const std::vector<ThumbnailHint>& GetThumbnails() const noexcept { return m_thumbs; }
  const std::optional<GenericHint>& GetOutlines() const noexcept { return m_outlines; }
  const std::optional<GenericHint>& GetNames() const noexcept { return m_names; }

  // The bytes of page `index` (0-based) in the file, the hint stream
  // counted in where the page lies behind it. Throws for a range past the
  // end of the file or one that overflows.
  FileRange GetPageRange(UInt32 index) const;
  // The ranges a page needs besides its own: its shared object groups.
  std::vector<FileRange> GetSharedRanges(UInt32 index) const;
  // The outline and names sections; an empty range when there is none.
  FileRange GetOutlineRange() const;
  FileRange GetNamesRange() const;

 private:
  FileRange Place(UInt64 location, UInt64 length, const char* what) const;

  HintTableLayout m_layout;
  PageOffsetHintHeader m_page_header;
  std::vector<PageHint> m_pages;
  std::vector<UInt64> m_page_starts;
  SharedObjectHintHeader m_shared_header;
  std::vector<SharedGroupHint> m_shared;
  std::vector<UInt64> m_shared_starts;
  std::optional<ThumbnailHintHeader> m_thumb_header;
  std::vector<ThumbnailHint> m_thumbs;
  std::optional<GenericHint> m_outlines;
  std::optional<GenericHint> m_names;
};

}  // namespace SDF
}  // namespace zel
