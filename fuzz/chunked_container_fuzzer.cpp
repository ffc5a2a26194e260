// Fuzzes the chunked container. With the first byte even, the rest is taken
// as an archive as it is; otherwise two 16-bit lengths split the rest into
// item table, name table and chunk data, and the records get correct CRCs,
// so that mutations reach past the CRC checks. Every name found in the name
// table is then read.
#include <zlib.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Filters/ChunkedFileContainer.h"

namespace {

void AppendLE32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

void AppendRecord(std::string& out, const uint8_t* p, size_t n) {
  AppendLE32(out, static_cast<uint32_t>(n));
  out.append(reinterpret_cast<const char*>(p), n);
  while ((out.size() % 4) != 0) out += '\0';
  AppendLE32(out, static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  using Filters::ChunkedFileContainer;
  fuzz::Params p(data, size);
  const bool verbatim = (p.Byte() & 1) == 0;
  std::string archive;
  std::string names;
  if (verbatim) {
    archive.assign(reinterpret_cast<const char*>(p.Rest()), p.RestSize());
  } else {
    const size_t items_len = p.Word();
    const size_t names_len = p.Word();
    const uint8_t* rest = p.Rest();
    size_t left = p.RestSize();
    const size_t a = std::min(items_len, left);
    const size_t b = std::min(names_len, left - a);
    AppendRecord(archive, rest, a);
    AppendRecord(archive, rest + a, b);
    AppendRecord(archive, rest + a + b, left - a - b);
    names.assign(reinterpret_cast<const char*>(rest + a), b);
    for (size_t i = 0; i + 4 <= names.size(); i += 4)
      for (size_t k = 0; k < 4; ++k)
        names[i + k] = static_cast<char>(names[i + k] ^ ChunkedFileContainer::kNameMask[k]);
  }
  try {
    ChunkedFileContainer box(
        {reinterpret_cast<const Byte*>(archive.data()), static_cast<UInt32>(archive.size())},
        nullptr, UInt64{16} << 20);
    size_t start = 0;
    for (int tries = 0; tries < 64 && start < names.size(); ++tries) {
      size_t end = names.find('\0', start);
      if (end == std::string::npos) end = names.size();
      const std::string name = names.substr(start, end - start);
      try {
        const ChunkedFileContainer::View v = box.ReadChunk(name);
        if (v.size > 0) {
          volatile Byte last = v.data[v.size - 1];
          (void)last;
        }
        (void)box.Contains(name);
      } catch (const Common::Exception&) {
      }
      start = end + 1;
    }
  } catch (const Common::Exception&) {
  }
  return 0;
}
