#include "Common/FormatArg.h"

#include <cstdio>

#include "Common/Exception.h"
#include "Common/StackBackedStorage.h"
#include "Common/StringPrintf.h"
#include "Common/StringStream.h"

namespace zel {

namespace {

constexpr const char* kDefaultFormats[FormatArg::kFormatTableSize] = {
    nullptr, "%g", "%i", "%u", "%x", nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

constexpr char kHexDigits[] = "0123456789abcdef";

// Item pointers in list order; up to 32 without a heap block.
using ItemTable = StackBackedStorage<const FormatArg*, 32>;

// Bytes an item is expected to take; replaced formats are not considered.
UInt64 ReserveOf(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::kDouble: return 16;
    case FormatArg::kInt: return 11;
    case FormatArg::kUInt: return 10;
    case FormatArg::kHex: return 8;
    case FormatArg::kColor: return 8;
    case FormatArg::kInt64: return 21;
    case FormatArg::kUInt64: return 20;
    case FormatArg::kHex64: return 16;
    case FormatArg::kText: return a.length;
    case FormatArg::kHexBytes: return UInt64{2} * a.length;
    default: return 0;
  }
}

// Writes whole hex digit pairs of `bytes` while they fit; returns the count.
UInt32 WriteHexPairs(char* out, UInt32 room, const Byte* bytes, UInt32 count) {
  UInt32 written = 0;
  for (UInt32 i = 0; i < count && room - written >= 2; ++i) {
    out[written++] = kHexDigits[bytes[i] >> 4];
    out[written++] = kHexDigits[bytes[i] & 15u];
  }
  return written;
}

// The table of all items in the order the list was built, arrays expanded.
void BuildItemTable(const FormatArg& last, ItemTable& table) {
  UInt64 count = 0;
  for (const FormatArg* a = &last; a != nullptr; a = a->previous)
    count += a->kind == FormatArg::kArray ? a->length : 1;
  const UInt64 bytes = count * sizeof(const FormatArg*);
  if (bytes > table.CapacityBytes())
    table.GrowHeapArray(0, bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(bytes));
  table.Resize(static_cast<UInt32>(count));
  const FormatArg** slots = table.Data();
  UInt32 free_slots = static_cast<UInt32>(count);
  for (const FormatArg* a = &last; a != nullptr; a = a->previous) {
    if (a->kind == FormatArg::kArray) {
      for (UInt32 i = a->length; i != 0; --i) slots[--free_slots] = &a->value.items[i - 1];
    } else {
      slots[--free_slots] = a;
    }
  }
}

}  // namespace

StringRef FormatToStream(const FormatArg& last, iStringStream& stream) {
  ItemTable table;
  BuildItemTable(last, table);
  const UInt32 count = table.Size();
  const FormatArg* const* items = table.Data();

  UInt64 reserve = 0;
  for (UInt32 i = 0; i < count; ++i) {
    const FormatArg& a = *items[i];
    // The format table has kFormatTableSize entries; refuse a kind beyond
    // it before the stream is touched.
    if (a.kind == FormatArg::kSetFormat)
      ZEL_VERIFY(a.length < FormatArg::kFormatTableSize, "Invalid format kind %u", a.length);
    reserve += ReserveOf(a);
  }

  const BufferSpan span = stream.Extend(reserve > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                              : static_cast<UInt32>(reserve));
  char* out = span.data;
  UInt32 room = span.length;
  const char* formats[FormatArg::kFormatTableSize];
  for (UInt32 k = 0; k < FormatArg::kFormatTableSize; ++k) formats[k] = kDefaultFormats[k];

  for (UInt32 i = 0; i < count; ++i) {
    const FormatArg& a = *items[i];
    UInt32 written = 0;
    switch (a.kind) {
      case FormatArg::kDouble: {
        if (room == 0) break;
        // The stream keeps one byte beyond its contents for the zero.
        const int size = room < 0x7FFFFFFFu ? static_cast<int>(room + 1) : 0x7FFFFFFF;
        const int n = FormatIntoBuffer(out, size, formats[a.kind], a.value.d);
        if (n > 0) written = static_cast<UInt32>(n) < room ? static_cast<UInt32>(n) : room;
        break;
      }
      case FormatArg::kInt:
      case FormatArg::kUInt:
      case FormatArg::kHex: {
        if (room == 0) break;
        if (formats[a.kind] == kDefaultFormats[a.kind]) {
          // The default formats are plain decimal or hexadecimal.
          const UInt64 v = a.kind == FormatArg::kInt ? static_cast<UInt64>(Int64{a.value.i})
                                                     : UInt64{a.value.u};
          const char letter = a.kind == FormatArg::kInt ? 'd' : a.kind == FormatArg::kUInt ? 'u' : 'x';
          written = WriteInteger(out, room, letter, v);
          break;
        }
        // Replaced integer formats go through the C library, which formats
        // every 32-bit value (including the most negative one) soundly.
        const int n = std::snprintf(out, size_t{room} + 1, formats[a.kind], a.value.u);
        if (n > 0) written = static_cast<UInt32>(n) < room ? static_cast<UInt32>(n) : room;
        break;
      }
      case FormatArg::kInt64:
        written = room == 0 ? 0 : WriteInteger(out, room, 'd', a.value.u64);
        break;
      case FormatArg::kUInt64:
        written = room == 0 ? 0 : WriteInteger(out, room, 'u', a.value.u64);
        break;
      case FormatArg::kHex64:
        written = room == 0 ? 0 : WriteInteger(out, room, 'x', a.value.u64);
        break;
      case FormatArg::kColor: {
        const UInt32 v = a.value.u;
        const Byte rgba[4] = {static_cast<Byte>(v), static_cast<Byte>(v >> 8),
                              static_cast<Byte>(v >> 16), static_cast<Byte>(v >> 24)};
        written = WriteHexPairs(out, room, rgba, rgba[3] == 255 ? 3 : 4);
        break;
      }
      case FormatArg::kHexBytes:
        written = WriteHexPairs(out, room, a.value.bytes, a.value.bytes ? a.length : 0);
        break;
      case FormatArg::kText:
        written = a.length < room ? a.length : room;
        if (written != 0) std::memcpy(out, a.value.text, written);
        break;
      case FormatArg::kSetFormat:
        formats[a.length] = a.value.text != nullptr ? a.value.text : kDefaultFormats[a.length];
        break;
      default:
        break;
    }
    out += written;
    room -= written;
  }
  stream.Unwrite(room);
  return stream.GetContents();
}

StringRef ClearAndFormat(const FormatArg& last, iStringStream& stream) {
  stream.Clear();
  return FormatToStream(last, stream);
}

std::string FormatToStdString(const FormatArg& last) {
  StdStringStream stream;
  FormatToStream(last, stream);
  return stream.TakeString();
}

const char* FormatToCString(const FormatArg& last, iStringStream& stream) {
  const StringRef text = ClearAndFormat(last, stream);
  return text.Data() != nullptr ? text.Data() : "";
}

StackBackedString<256> FormatToSmallText(const FormatArg& last) {
  FlexStringStream<256> stream;
  ClearAndFormat(last, stream);
  return StackBackedString<256>(stream.View());
}

}  // namespace zel
