// Writes the tables of the primary hint stream of a linearized file from
// the layout a linearizing save measured: the page offset and shared object
// tables, and the thumbnail, outline and named-destination tables when
// there are such sections. The writer's choices: no content-stream fields
// (their widths and least values are 0), numerators 0 over a denominator of
// 8, every shared group one object without a signature, thumbnails without
// shared objects. Values wider than their fields throw.
#pragma once

#include <optional>
#include <vector>

#include "Common/BasicTypes.h"
#include "SDF/HintTableReader.h"

namespace zel {
namespace SDF {

struct HintStreamLayout {
  // Where the first page's page object would start without the hint stream.
  UInt64 first_page_location = 0;
  // Per page, in page order: its object count, its length in bytes and the
  // identifiers of the shared groups (first-page objects included) it uses.
  std::vector<UInt64> page_objects;
  std::vector<UInt64> page_lengths;
  std::vector<std::vector<UInt32>> page_shared_ids;
  // The shared object table: the first page's objects (one group each, in
  // identifier order), then the shared objects.
  UInt64 first_page_groups = 0;
  std::vector<UInt64> group_lengths;
  UInt32 first_shared_object = 0;  // number of the first shared object (when any)
  UInt64 first_shared_location = 0;
  // Per page: objects of its thumbnail (0: none) and their length.
  std::vector<UInt64> thumbnail_objects;
  std::vector<UInt64> thumbnail_lengths;
  UInt32 first_thumbnail_object = 0;
  UInt64 thumbnail_location = 0;
  std::optional<GenericHint> outlines;
  std::optional<GenericHint> names;
};

struct HintStreamData {
  std::vector<Byte> bytes;  // the uncompressed stream data
  UInt64 shared_offset = 0;  // "S"
  std::optional<UInt64> thumbnail_offset;  // "T"
  std::optional<UInt64> outline_offset;    // "O"
  std::optional<UInt64> names_offset;      // "E"
};

HintStreamData WriteHintTables(const HintStreamLayout& layout);

}  // namespace SDF
}  // namespace zel
