// A test-only writer of chunked container archives (the library has only
// the reader): named items, each stored plain in a chunk of its own.
#pragma once

#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "Filters/ChunkedFileContainer.h"

namespace zel {
namespace testing_support {

// Gathers items in memory and writes them as three records in a fixed order: item table, names,
// chunks. Offsets in the table are relative to the start of the names or chunks payload.
class ChunkedArchiveWriter {
 public:
  void Add(const std::string& name, const std::string& bytes) { m_items.emplace_back(name, bytes); }

  std::string Build() const {
    std::string names, chunks, items;
    for (const auto& [name, bytes] : m_items) {
      const UInt32 name_at = static_cast<UInt32>(names.size());
      names += name;
      names += '\0';
      const UInt32 chunk_at = static_cast<UInt32>(chunks.size());
      chunks += '\0';  // stored
      chunks += bytes;
      // Each entry is 16 bytes. With items "a" holding "xyz" and then "b", the second has name
      // offset 2 and chunk offset 4, as the stored marker takes one byte.
      items += LE32(name_at) + LE32(chunk_at) + LE32(0) + LE32(static_cast<UInt32>(bytes.size()));
    }
    // Only whole groups of four are masked: of 6 name bytes the last 2 stay plain.
    for (size_t i = 0; i + 4 <= names.size(); i += 4)
      for (size_t k = 0; k < 4; ++k)
        names[i + k] = static_cast<char>(names[i + k] ^ Filters::ChunkedFileContainer::kNameMask[k]);
    return Record(items) + Record(names) + Record(chunks);
  }

 private:
  static std::string LE32(UInt32 v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  }
  // The length and the CRC cover the unpadded payload: 5 bytes get 3 of padding, making a 16-byte
  // record.
  static std::string Record(const std::string& payload) {
    std::string r = LE32(static_cast<UInt32>(payload.size())) + payload;
    while ((r.size() - 4) % 4 != 0) r += '\xAA';
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(payload.data()),
                            static_cast<uInt>(payload.size()));
    return r + LE32(static_cast<UInt32>(crc));
  }

  std::vector<std::pair<std::string, std::string>> m_items;
};

}  // namespace testing_support
}  // namespace zel
