// Fuzzes the replay of stored binary key/value streams: the bytes are taken
// as a stream, replayed into a JSON sink and into another binary sink, and
// the copy is replayed again.
#include <cstddef>
#include <cstdint>

#include "Common/BinaryKeyValueSerializer.h"
#include "Common/JsonSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  if (size > (1u << 20)) return 0;
  const Common::BinaryKeyValueSerializer stored(
      StringRef(reinterpret_cast<const char*>(data), static_cast<UInt32>(size)));
  Common::JsonSerializer json(true, false, true);
  stored.Replay(json);
  json.GetResult();
  Common::BinaryKeyValueSerializer copy;
  stored.Replay(copy);
  Common::JsonSerializer again(false, true, false);
  copy.Replay(again);
  again.GetResult();
  copy.GetHash();
  return 0;
}
