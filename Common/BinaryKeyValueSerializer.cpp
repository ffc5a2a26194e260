/*
 * Writes keys and values as a flat run of tagged byte records in one growing buffer, and can hash
 * that buffer or play it back into another serializer. Each Put or Start method calls BeginRecord,
 * which reserves key, tag and payload with one Append and returns the place for the payload.
 * Replay walks the same bytes: RecordLength finds where a record ends, and RecordReplayer joins a
 * key to the value after it. The writers, RecordLength and RecordReplayer must therefore agree on
 * the layout of every tag.
 */
#include "Common/BinaryKeyValueSerializer.h"

#include <cstdint>
#include <cstring>

#include <xxhash.h>

#include "Common/StringStream.h"

namespace zel {
namespace Common {

namespace {

// The number is the first byte of a record, so renumbering a tag changes the meaning of streams
// already written. Tags 19 to 22 are keys: records of their own that stand before the value they
// name.
enum Tag : Byte {
  kCText = 1,
  kText = 2,
  kBytes = 3,
  kDouble = 4,
  kNull = 5,
  kAddress = 6,
  kInt8 = 7,
  kInt32 = 8,
  kInt64 = 9,
  kUInt32 = 10,
  kUInt64 = 11,
  kIntPair = 12,
  kStartArray = 13,
  kEndArray = 14,
  kStartObject = 15,
  kEndObject = 16,
  kTrue = 17,
  kFalse = 18,
  kShortKey = 19,
  kLongKey = 20,
  kShortId = 21,
  kLongId = 22,
};

// Stores the low 16 bits, low byte first, and returns the position after them so that writes can
// be chained. 0x1234 becomes the bytes 34 12.
Byte* Put16(Byte* p, UInt32 v) noexcept {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
  return p + 2;
}

Byte* Put32(Byte* p, UInt32 v) noexcept {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
  return p + 4;
}

Byte* Put64(Byte* p, UInt64 v) noexcept {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
  return p + 8;
}

// Built byte by byte, so p needs no alignment and the result is the same on machines of either
// byte order.
UInt32 Get32(const Byte* p) noexcept {
  return UInt32{p[0]} | (UInt32{p[1]} << 8) | (UInt32{p[2]} << 16) | (UInt32{p[3]} << 24);
}

UInt64 Get64(const Byte* p) noexcept { return UInt64{Get32(p)} | (UInt64{Get32(p + 4)} << 32); }

// Copying the bit pattern keeps negative zero and NaN payloads, and avoids reading a double
// through an integer pointer.
UInt64 DoubleBits(double d) noexcept {
  UInt64 bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

double BitsToDouble(UInt64 bits) noexcept {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

UInt64 AddressBits(const void* address) noexcept {
  return static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(address));
}

// The range that survives a trip through Int16: id 32767 takes a 3-byte key record, 32768 a 5-byte
// one.
bool IsShortId(Int32 id) noexcept { return id >= -32768 && id <= 32767; }

}  // namespace

BinaryKeyValueSerializer::BinaryKeyValueSerializer() noexcept = default;

// Takes over an existing stream byte for byte, ready for Replay or further records. The structure
// of the bytes is not looked at until Replay; an empty stream allocates no block.
BinaryKeyValueSerializer::BinaryKeyValueSerializer(const StringRef& stream) {
  if (stream.empty()) return;
  m_bytes.GrowHeapArray(0, stream.size());
  std::memcpy(m_bytes.Data(), stream.Data(), stream.size());
  m_bytes.SetCount(stream.size());
}

BinaryKeyValueSerializer::~BinaryKeyValueSerializer() = default;

// The result points into the buffer, so it holds only until the next record is added, which may
// move the block.
StringRef BinaryKeyValueSerializer::GetData() const noexcept {
  if (m_bytes.Size() == 0) return StringRef();
  return StringRef::FromBytes(m_bytes.Data(), m_bytes.Size());
}

// Extends the stream by n bytes and returns the first new one. The pointer is good only until the
// next Append. When growth throws, the bytes and their count are as before.
Byte* BinaryKeyValueSerializer::Append(UInt64 n) {
  const UInt32 size = m_bytes.Size();
  const UInt64 needed = UInt64{size} + n;
  if (needed > m_bytes.Capacity()) {
    // Requests past 32 bits are over the limit all the same; the storage
    // reports them as such.
    m_bytes.GrowHeapArray(size, needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(needed));
  }
  Byte* p = m_bytes.Data() + size;
  // New bytes are cleared because the block may hold leftovers from before a Reset, and PutCString
  // counts on finding its end marker here.
  std::memset(p, 0, static_cast<std::size_t>(n));
  m_bytes.SetCount(static_cast<UInt32>(needed));
  return p;
}

// Writes the key record, if the key is not empty, then the tag, and returns where the caller must
// put exactly `payload` bytes. Reserving everything in one Append means a failed growth cannot
// leave a key without its value.
Byte* BinaryKeyValueSerializer::BeginRecord(const StringRef& key, Byte tag, UInt64 payload) {
  m_hash_valid = false;
  const UInt32 key_size = key.size();
  // A short key costs a tag and a length byte, a long one a tag and four length bytes. The key
  // "width" with an Int32 value takes 2 + 5 for the key, 1 for the tag and 4 for the payload, 12
  // bytes in all.
  const UInt64 key_part = key_size == 0 ? 0 : (key_size <= 255 ? 2 : 5) + UInt64{key_size};
  Byte* p = Append(key_part + 1 + payload);
  if (key_size != 0) {
    if (key_size <= 255) {
      *p++ = kShortKey;
      *p++ = static_cast<Byte>(key_size);
    } else {
      *p++ = kLongKey;
      p = Put32(p, key_size);
    }
    std::memcpy(p, key.Data(), key_size);
    p += key_size;
  }
  *p++ = tag;
  return p;
}

// The id form of the same contract. An id key is written even when it is 0, as no id value stands
// for "no key".
Byte* BinaryKeyValueSerializer::BeginRecord(Int32 key_id, Byte tag, UInt64 payload) {
  m_hash_valid = false;
  const bool is_short = IsShortId(key_id);
  // The 3 and 5 are the key tag plus two or four id bytes; the 1 is the value's own tag.
  Byte* p = Append((is_short ? 3 : 5) + 1 + payload);
  if (is_short) {
    *p++ = kShortId;
    // Only the low 16 bits are stored, so -2 becomes FE FF; TakeKey restores the sign by going
    // through Int16.
    p = Put16(p, static_cast<UInt32>(key_id));
  } else {
    *p++ = kLongId;
    p = Put32(p, static_cast<UInt32>(key_id));
  }
  *p++ = tag;
  return p;
}

// Both key forms share the value encodings.
#define ZEL_BINARY_VALUES(KeyType)                                                                 \
  KeyValueSerializerBase& BinaryKeyValueSerializer::PutText(KeyType key, const StringRef& text) {  \
    Byte* p = Put32(BeginRecord(key, kText, 4 + UInt64{text.size()}), text.size());                \
    if (!text.empty()) std::memcpy(p, text.Data(), text.size());                                   \
    return *this;                                                                                  \
  }                                                                                                \
  KeyValueSerializerBase& BinaryKeyValueSerializer::PutNull(KeyType key) {                          \
    BeginRecord(key, kNull, 0);                                                                    \
    return *this;                                                                                  \
  }                                                                                                \
  KeyValueSerializerBase& BinaryKeyValueSerializer::PutBool(KeyType key, bool value) {              \
    BeginRecord(key, value ? kTrue : kFalse, 0);                                                   \
    return *this;                                                                                  \
  }                                                                                                \
  KeyValueSerializerBase& BinaryKeyValueSerializer::PutInt8(KeyType key, Int8 value) {              \
    *BeginRecord(key, kInt8, 1) = static_cast<Byte>(value);                                        \
    return *this;                                                                                  \
  }                                                                                                \
  KeyValueSerializerBase& BinaryKeyValueSerializer::PutInt32(KeyType key, Int32 value) {            \
    Put32(BeginRecord(key, kInt32, 4), static_cast<UInt32>(value));                                \
    return *this;                                                                                  \
  }                                                                                                \
  KeyValueSerializerBase& BinaryKeyValueSerializer::PutInt64(KeyType key, Int64 value) {            \
    Put64(BeginRecord(key, kInt64, 8), static_cast<UInt64>(value));                                \
    return *this;                                                                                  \
  }                                                                                                \
  KeyValueSerializerBase& BinaryKeyValueSerializer::PutUInt32(KeyType key, UInt32 value) {          \
    Put32(BeginRecord(key, kUInt32, 4), value);                                                    \
    return *this;                                                                                  \
  }                                                                                                \
  KeyValueSerializerBase& BinaryKeyValueSerializer::PutUInt64(KeyType key, UInt64 value) {          \
    Put64(BeginRecord(key, kUInt64, 8), value);                                                    \
    return *this;                                                                                  \
  }                                                                                                \
  KeyValueSerializerBase& BinaryKeyValueSerializer::PutDouble(KeyType key, double value) {          \
    Put64(BeginRecord(key, kDouble, 8), DoubleBits(value));                                        \
    return *this;                                                                                  \
  }                                                                                                \
  KeyValueSerializerBase& BinaryKeyValueSerializer::PutAddress(KeyType key, const void* address) {  \
    Put64(BeginRecord(key, kAddress, 8), AddressBits(address));                                    \
    return *this;                                                                                  \
  }                                                                                                \
  KeyValueSerializerBase& BinaryKeyValueSerializer::StartArray(KeyType key) {                       \
    BeginRecord(key, kStartArray, 0);                                                              \
    return *this;                                                                                  \
  }                                                                                                \
  KeyValueSerializerBase& BinaryKeyValueSerializer::StartObject(KeyType key) {                      \
    BeginRecord(key, kStartObject, 0);                                                             \
    return *this;                                                                                  \
  }

// Each expansion defines the whole set for one key type, and the type picks the BeginRecord
// overload. Texts carry their length, so they may contain zero bytes: "abc" without a key is
// stored as 02 03 00 00 00 61 62 63.
ZEL_BINARY_VALUES(const StringRef&)
ZEL_BINARY_VALUES(Int32)

#undef ZEL_BINARY_VALUES

KeyValueSerializerBase& BinaryKeyValueSerializer::PutIntPair(const StringRef& key, IntPair value) {
  // The first number goes into the low four bytes, because Deliver reads all eight as one 64-bit
  // value and passes that to IntPair::Unpack.
  Byte* p = BeginRecord(key, kIntPair, 8);
  Put32(Put32(p, static_cast<UInt32>(value.first)), static_cast<UInt32>(value.second));
  return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutCString(const StringRef& key, const char* text) {
  // A null text is stored like an empty one, so after a replay the two cannot be told apart.
  const UInt32 n = text != nullptr ? static_cast<UInt32>(std::strlen(text)) : 0;
  // The extra byte is the terminator. It has to be in the stream, since RecordLength searches for
  // it and Deliver passes the stored text on as a C string.
  Byte* p = BeginRecord(key, kCText, UInt64{n} + 1);
  if (n != 0) std::memcpy(p, text, n);  // the zero byte is already there
  return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutBytes(const StringRef& key, const void* bytes,
                                                           UInt32 count) {
  Byte* p = Put32(BeginRecord(key, kBytes, 4 + UInt64{count}), count);
  // With a count of 0 `bytes` is not read and may be null; the record then holds just its length.
  if (count != 0) std::memcpy(p, bytes, count);
  return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::EndArray() {
  // The empty key makes BeginRecord write the tag alone, so an end record is a single byte.
  BeginRecord(StringRef(), kEndArray, 0);
  return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::EndObject() {
  BeginRecord(StringRef(), kEndObject, 0);
  return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::Reset() {
  // Only the count drops; the block stays and is reused by the next records.
  m_bytes.SetCount(0);
  m_hash_valid = false;
  return *this;
}

// Splits the stream into four consecutive parts and hashes each with XXH32 into one lane. The
// result is cached until BeginRecord or Reset clears m_hash_valid, so new code that changes the
// bytes must clear it too.
BinaryKeyValueSerializer::Hash BinaryKeyValueSerializer::GetHash() noexcept {
  if (m_hash_valid) return m_hash;
  const UInt32 n = m_bytes.Size();
  // Rounded up, so the first three lanes never leave more than a quarter for the last: 10 bytes
  // split into 3, 3, 3 and 1, and 5 bytes into 2, 2, 1 and 0.
  const UInt32 quarter = n / 4 + (n % 4 != 0 ? 1 : 0);
  const Byte* p = m_bytes.Data();
  UInt32 left = n;
  for (int lane = 0; lane < 4; ++lane) {
    const UInt32 take = lane == 3 ? left : (left < quarter ? left : quarter);
    // A lane without bytes is set to 0 instead of the hash of an empty input, so an empty stream
    // gives four zeros.
    m_hash[lane] = take != 0 ? XXH32(p, take, kHashSeed) : 0;
    p += take;
    left -= take;
  }
  m_hash_valid = true;
  return m_hash;
}

namespace {

// The whole length of the record whose tag is at `body - 1`, with `left`
// bytes from the tag on; 0 when the record runs past the end.
UInt64 RecordLength(Byte tag, const Byte* body, UInt64 left) noexcept {
  // One byte, the tag alone, is the length for null, booleans, start and end records, and also for
  // unknown tags, which are thus stepped over a byte at a time.
  UInt64 length = 1;
  switch (tag) {
    case kCText: {
      // The search covers only the bytes after the tag, so a text without its terminator ends in a
      // 0 result instead of a read past the stream.
      const void* zero = std::memchr(body, 0, static_cast<std::size_t>(left - 1));
      if (zero == nullptr) return 0;
      // Adds the tag and the zero byte: for "ab" the zero lies at offset 2 and the record is 4
      // bytes long.
      length = static_cast<UInt64>(static_cast<const Byte*>(zero) - body) + 2;
      break;
    }
    case kText:
    case kBytes:
    case kLongKey:
      // The tag and all four length bytes must be present before Get32 may read them.
      if (left < 5) return 0;
      // Summed in 64 bits, so a stored length near 2^32 stays large and fails the check at the end
      // rather than wrapping to a small one.
      length = UInt64{Get32(body)} + 5;
      break;
    case kDouble:
    case kAddress:
    case kInt64:
    case kUInt64:
    case kIntPair:
      length = 9;
      break;
    case kInt32:
    case kUInt32:
    case kLongId:
      length = 5;
      break;
    case kInt8:
      length = 2;
      break;
    case kShortId:
      length = 3;
      break;
    case kShortKey:
      if (left < 2) return 0;
      length = UInt64{body[0]} + 2;
      break;
    default:
      break;
  }
  // TakeKey and Deliver read the body without bounds checks of their own and depend on this one.
  return length > left ? 0 : length;
}

// Hands the records one by one to a target: a key record is held for the
// value record right after it, which is delivered under that key (a text
// or an id) and uses it up.
class RecordReplayer {
 public:
  explicit RecordReplayer(KeyValueSerializerBase& target) noexcept : m_target(target) {}

  // Holds a key record; false for a record of any other kind.
  bool TakeKey(Byte tag, const Byte* body) noexcept {
    switch (tag) {
      case kShortKey:
        // The key text is a view into the stream, so those bytes must stay in place until the
        // value is delivered.
        m_text_key = StringRef(reinterpret_cast<const char*>(body + 1), body[0]);
        // The latest key wins: a text key right after an id key replaces it.
        m_id_pending = false;
        return true;
      case kLongKey:
        m_text_key = StringRef(reinterpret_cast<const char*>(body + 4), Get32(body));
        m_id_pending = false;
        return true;
      case kShortId:
        // The step through Int16 extends the sign: FE FF reads as 65534 and becomes -2.
        m_key_id = static_cast<Int16>(static_cast<UInt16>(body[0] | (body[1] << 8)));
        m_id_pending = true;
        return true;
      case kLongId:
        m_key_id = static_cast<Int32>(Get32(body));
        m_id_pending = true;
        return true;
      default:
        return false;
    }
  }

  // Delivers a value or structure record; unknown tags are skipped.
  void Deliver(Byte tag, const Byte* body) {
    // The generic lambdas are compiled for both key types, so Put can choose the id or the text
    // overload of the target at run time.
    switch (tag) {
      case kCText: Put([&](auto key) { m_target.PutCString(key, reinterpret_cast<const char*>(body)); }); break;
      case kText:
        Put([&](auto key) { m_target.PutText(key, StringRef(reinterpret_cast<const char*>(body + 4), Get32(body))); });
        break;
      case kBytes: PutBytes(body + 4, Get32(body)); break;
      case kDouble: Put([&](auto key) { m_target.PutDouble(key, BitsToDouble(Get64(body))); }); break;
      case kNull: Put([&](auto key) { m_target.PutNull(key); }); break;
      case kAddress:
        Put([&](auto key) {
          m_target.PutAddress(key, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(Get64(body))));
        });
        break;
      case kInt8: Put([&](auto key) { m_target.PutInt8(key, static_cast<Int8>(body[0])); }); break;
      case kInt32: Put([&](auto key) { m_target.PutInt32(key, static_cast<Int32>(Get32(body))); }); break;
      case kInt64: Put([&](auto key) { m_target.PutInt64(key, static_cast<Int64>(Get64(body))); }); break;
      case kUInt32: Put([&](auto key) { m_target.PutUInt32(key, Get32(body)); }); break;
      case kUInt64: Put([&](auto key) { m_target.PutUInt64(key, Get64(body)); }); break;
      case kIntPair: Put([&](auto key) { m_target.PutIntPair(key, IntPair::Unpack(Get64(body))); }); break;
      case kStartArray: Put([&](auto key) { m_target.StartArray(key); }); break;
      // End calls take no key, so one held at this point is dropped below.
      case kEndArray: m_target.EndArray(); break;
      case kStartObject: Put([&](auto key) { m_target.StartObject(key); }); break;
      case kEndObject: m_target.EndObject(); break;
      case kTrue: Put([&](auto key) { m_target.PutBool(key, true); }); break;
      case kFalse: Put([&](auto key) { m_target.PutBool(key, false); }); break;
      default: break;
    }
    // Runs after end records and unknown tags too, so a key never reaches past the record that
    // follows it.
    m_text_key.Clear();
    m_id_pending = false;
  }

 private:
  // Calls `put` with the pending key: the id when one came, else the text
  // (empty when no key came).
  template <typename F>
  void Put(F&& put) {
    if (m_id_pending)
      put(m_key_id);
    else
      put(m_text_key);
  }

  // There is no id form of PutBytes: an id's decimal text is the key.
  void PutBytes(const Byte* bytes, UInt32 count) {
    if (!m_id_pending) {
      m_target.PutBytes(m_text_key, bytes, count);
      return;
    }
    // The longest id, -2147483648, has 11 characters and fits within the limit of 15.
    char digits[16];
    // Widening through Int64 first carries the sign of a negative id into the upper 32 bits.
    const UInt32 n = WriteInteger(digits, 15, 'd', static_cast<UInt64>(static_cast<Int64>(m_key_id)));
    m_target.PutBytes(StringRef(digits, n), bytes, count);
  }

  KeyValueSerializerBase& m_target;
  StringRef m_text_key;
  Int32 m_key_id = 0;
  // Decides which key counts; m_key_id has meaning only while this is true.
  bool m_id_pending = false;
};

}  // namespace

// A record that runs past the end stops the replay there.
void BinaryKeyValueSerializer::Replay(KeyValueSerializerBase& target) const {
  // An empty stream makes p equal to end, so the target receives no calls.
  const Byte* p = m_bytes.Data();
  const Byte* const end = p + m_bytes.Size();
  RecordReplayer replayer(target);
  // The bytes 13 02 69 64 11 (hex) take two rounds: a 4-byte key record holding "id", then a
  // 1-byte record delivered as PutBool with that key and true.
  while (p < end) {
    const Byte tag = *p;
    const Byte* body = p + 1;
    const UInt64 length = RecordLength(tag, body, static_cast<UInt64>(end - p));
    if (length == 0) return;
    // A length that gets here is at least 1, so the loop always moves forward and ends.
    p += length;
    if (!replayer.TakeKey(tag, body)) replayer.Deliver(tag, body);
  }
}

}  // namespace Common
}  // namespace zel
