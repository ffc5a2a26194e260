/*
 * Turns an image description into 8-byte words and back. The encoder writes four fixed words (kind
 * and total length, data reference, data length and flags, two values), then appends the fields
 * whose flags are set. The decoder walks the same sequence with a cursor bounded by the record's
 * length. No field carries a tag of its own, so both functions must test the flags in the same
 * order.
 */
#include "Layout/FlowDocument/impl/PackedImageRecord.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace Layout {

namespace {

UInt64 Pack32(UInt32 low, UInt32 high) { return static_cast<UInt64>(low) | (static_cast<UInt64>(high) << 32); }
UInt32 Low(UInt64 w) { return static_cast<UInt32>(w); }
UInt32 High(UInt64 w) { return static_cast<UInt32>(w >> 32); }

template <typename T>
UInt64 Bits(T v) {
  static_assert(sizeof(T) <= 8);
  // Starting from zero keeps the upper bytes defined when T is a 4-byte float.
  UInt64 w = 0;
  std::memcpy(&w, &v, sizeof(T));
  return w;
}

template <typename T>
T FromBits(UInt64 w) {
  T v;
  std::memcpy(&v, &w, sizeof(T));
  return v;
}

void AppendBytes(std::vector<UInt64>& out, const void* bytes, std::size_t n) {
  const std::size_t words = (n + 7) / 8;
  const std::size_t at = out.size();
  out.resize(at + words, 0);
  // With n == 0 nothing was added, so out[at] would lie past the end.
  if (n) std::memcpy(&out[at], bytes, n);
}

}  // namespace

std::vector<UInt64> EncodeImageRecord(const PackedImageDescription& im) {
  std::vector<UInt64> out(4, 0);
  const UInt32 f = im.flags;
  const bool inline_data = (f & 0x080) != 0;
  out[1] = inline_data ? 0 : static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(im.data));
  out[2] = Pack32(im.data_length, f);
  out[3] = Pack32(static_cast<UInt32>(im.values[0]), static_cast<UInt32>(im.values[1]));
  if (f & 0x001) {
    out.push_back(Pack32(Bits(im.four[0]) & 0xFFFFFFFFu, Bits(im.four[1]) & 0xFFFFFFFFu));
    out.push_back(Pack32(Bits(im.four[2]) & 0xFFFFFFFFu, Bits(im.four[3]) & 0xFFFFFFFFu));
  }
  if (f & 0x002) out.push_back(Bits(im.single));
  // Position follows this sequence of tests, not the bit values: 0x100 is written before 0x010.
  if (f & 0x100)
    for (double d : im.three) out.push_back(Bits(d));
  if (f & 0x010) out.push_back(Bits(im.scale));
  if (f & 0x020) out.push_back(im.extra);
  if (f & 0x040) {
    // A 4-byte length precedes the characters, and the sum is padded to whole words: 5 characters
    // make 9 bytes, so 2 words.
    std::vector<unsigned char> bytes(4 + im.text.size());
    const UInt32 n = static_cast<UInt32>(im.text.size());
    std::memcpy(bytes.data(), &n, 4);
    if (n) std::memcpy(bytes.data() + 4, im.text.data(), n);
    AppendBytes(out, bytes.data(), bytes.size());
  }
  if (inline_data && im.data_length > 0) AppendBytes(out, im.data, im.data_length);
  if (f & 0x200) out.push_back(Pack32(static_cast<UInt32>(im.pair[0]), static_cast<UInt32>(im.pair[1])));
  if (f & 0x400) out.push_back(im.tail);
  // Written last because the length is known only now; flags 0x003 give 4 + 2 + 1 = 7 words.
  out[0] = Pack32(kImageElementKind, static_cast<UInt32>(out.size()));
  return out;
}

bool DecodeImageRecord(PackedImageDescription& im, const UInt64* record, UInt32 available) {
  im = PackedImageDescription{};
  if (available < 4) return false;
  // A stated length beyond `available` is cut down, so what is present still gets decoded while
  // `whole` records the shortfall.
  const UInt32 length = std::min(High(record[0]), available);
  if (length < 4) return false;
  bool whole = High(record[0]) <= available;
  const UInt32 f = High(record[2]);
  im.flags = f;
  im.values[0] = static_cast<Int32>(Low(record[3]));
  im.values[1] = static_cast<Int32>(High(record[3]));
  UInt32 cursor = 4;
  // Whether `words` more words lie inside the record.
  auto fits = [&](UInt64 words) {
    if (cursor + words <= length) return true;
    whole = false;
    return false;
  };
  if ((f & 0x001) && fits(2)) {
    im.four[0] = FromBits<float>(Low(record[cursor]));
    im.four[1] = FromBits<float>(High(record[cursor]));
    im.four[2] = FromBits<float>(Low(record[cursor + 1]));
    im.four[3] = FromBits<float>(High(record[cursor + 1]));
    cursor += 2;
  }
  if ((f & 0x002) && fits(1)) im.single = FromBits<double>(record[cursor++]);
  if ((f & 0x100) && fits(3)) {
    for (double& d : im.three) d = FromBits<double>(record[cursor++]);
  }
  if ((f & 0x010) && fits(1)) im.scale = FromBits<double>(record[cursor++]);
  if ((f & 0x020) && fits(1)) im.extra = record[cursor++];
  if ((f & 0x040) && fits(1)) {
    const UInt32 n = Low(record[cursor]);
    // fits(1) guarantees at least one word here, so the subtraction cannot wrap; one word leaves
    // room for 4 characters.
    const UInt64 room = static_cast<UInt64>(length - cursor) * 8 - 4;
    const UInt32 kept = static_cast<UInt32>(std::min<UInt64>(n, room));
    if (kept < n) whole = false;
    im.text.assign(reinterpret_cast<const char*>(record + cursor) + 4, kept);
    // Rounds up as the encoder does; since `kept` is at most `room`, the cursor never passes
    // `length`.
    cursor += static_cast<UInt32>((static_cast<UInt64>(kept) + 4 + 7) / 8);
  }
  const UInt32 data_length = Low(record[2]);
  if ((f & 0x080) && data_length > 0) {
    const UInt64 room = static_cast<UInt64>(length - cursor) * 8;
    const UInt32 kept = static_cast<UInt32>(std::min<UInt64>(data_length, room));
    if (kept < data_length) whole = false;
    // Points into the record without copying, so the record must outlive the use of im.data.
    im.data = record + cursor;
    im.data_length = kept;
    cursor += static_cast<UInt32>((static_cast<UInt64>(kept) + 7) / 8);
  } else {
    // The stored address is meaningful only in the process that encoded it, while that data still
    // exists.
    im.data = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(record[1]));
    im.data_length = (f & 0x080) ? 0 : data_length;
  }
  if ((f & 0x200) && fits(1)) {
    im.pair[0] = static_cast<Int32>(Low(record[cursor]));
    im.pair[1] = static_cast<Int32>(High(record[cursor]));
    ++cursor;
  }
  if ((f & 0x400) && fits(1)) im.tail = record[cursor++];
  return whole;
}

}  // namespace Layout
}  // namespace zel
