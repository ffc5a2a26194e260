/*
 * Converts text between UTF-8, UTF-16 and UTF-32, with the wider units in machine order or
 * byte-swapped. Form types describe each encoding to the bulk converter, which copies runs that
 * need no checks and passes other characters through a decoder and an encoder. A character cut off
 * by the end of the input, or one that does not fit the output, is left unconsumed and shows in
 * the two counts, while a failed hard check throws. The string-building and counting routines
 * repeat the conversion into a fixed buffer and take a round without output for an incomplete
 * character. InitUnicodeConverters fills the table that selects routines by byte order.
 */
#include "Common/UnicodeUtils.h"

#include <algorithm>
#include <bit>

#include "Common/StringRef.h"

namespace zel::Uni {
namespace {

// Every malformation throws through here, kept out of line so that the
// conversion loops stay small.
[[noreturn]] __attribute__((noinline, cold)) void Fail(const char* condition, int line,
                                                       const char* routine,
                                                       const char* message) {
  throw UnicodeException(condition, line, __FILE__, routine, message,
                         Common::Exception::Code(0));
}

// A macro so that __LINE__ is the line of the failed check; inside Fail it would be the same line
// for every error.
#define ZEL_UNI_FAIL(condition, routine, message) Fail(condition, __LINE__, routine, message)

// The operand is promoted to int, so the left shift leaves bits above the low 16 that the cast has
// to drop: 0x20AC becomes 0x20AC20 and then 0xAC20.
inline UInt16 Swap16(UInt16 v) { return static_cast<UInt16>((v >> 8) | (v << 8)); }
inline UInt32 Swap32(UInt32 v) { return __builtin_bswap32(v); }

// Clearing the low 11 bits maps exactly 0xD800 to 0xDFFF onto 0xD800. The higher bits stay in the
// comparison, so 0x1D800 is not taken for a surrogate.
inline bool IsSurrogate(UInt32 v) { return (v & 0xFFFFF800u) == 0xD800u; }

// ----- one code point, inline forms shared by the public routines and the
// bulk converters -----------------------------------------------------------

inline void EncodeUTF8(UInt32 cp, UInt8* out, size_t capacity, size_t& written) {
  // The value is checked before the room, so a bad code point throws even when capacity is 0. A
  // valid one that does not fit sets written to 0 and leaves out untouched.
  if (cp > 0x10FFFF)
    ZEL_UNI_FAIL("cpIn <= 0x10FFFF", "CodePoint_to_UTF8_Multi", "UTF32 codepoint is out of range");
  if (IsSurrogate(cp))
    ZEL_UNI_FAIL("!((0xD800 <= cpIn) && (cpIn <= 0xDFFF))", "CodePoint_to_UTF8_Multi",
                 "Bad UTF32 codepoint");
  if (cp < 0x80) {
    // Callers write ASCII themselves; handled so that no input writes a
    // malformed lead byte.
    if (capacity < 1) {
      written = 0;
      return;
    }
    out[0] = static_cast<UInt8>(cp);
    written = 1;
    return;
  }
  const size_t length = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  if (capacity < length) {
    written = 0;
    return;
  }
  // Fills the trailing bytes from the last to the second, six bits each, so that cp ends up
  // holding just the lead byte's bits. U+20AC gives 0xAC, then 0x82, and leaves 2, which makes the
  // lead 0xE2.
  for (size_t i = length - 1; i > 0; --i) {
    out[i] = static_cast<UInt8>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  static constexpr UInt8 kLeadMask[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  out[0] = static_cast<UInt8>(kLeadMask[length] | cp);
  written = length;
}

inline UInt32 DecodeUTF8Multi(const UInt8* in, size_t count, size_t& consumed) {
  // A consumed count of 0 means that more input is needed; malformed input throws instead.
  if (count == 0) {
    consumed = 0;
    return 0;
  }
  const UInt32 lead = in[0];
  // 0x80 to 0xBF are continuation bytes and cannot start a sequence. ASCII is refused here too, so
  // callers have to deal with it first.
  if (lead < 0xC0 || lead > 0xF7)
    ZEL_UNI_FAIL("!((bytesNeeded < 2) || (bytesNeeded > 4))", "CodePoint_from_UTF8_Multi",
                 "Invalid UTF8 sequence length");
  // The high four bits give the length of the longer forms: 0xE - 11 is 3 and 0xF - 11 is 4.
  const size_t needed = lead <= 0xDF ? 2 : (lead >> 4) - 11;
  if (count < needed) {
    consumed = 0;
    return 0;
  }
  // Starts with the whole lead byte, length marker included; the masks after the loop remove the
  // marker. For C3 A9 the loop yields 0x30E9, and masking with 0x7FF leaves 0xE9.
  UInt32 value = lead;
  for (size_t i = 1; i < needed; ++i) {
    const UInt32 b = in[i];
    if ((b & 0xC0) != 0x80)
      ZEL_UNI_FAIL("(utf8In[i] & UINT32_C(0xC0)) == UINT32_C(0x80)", "CodePoint_from_UTF8_Multi",
                   "Invalid UTF8 data");
    value = (value << 6) | (b & 0x3F);
  }
  if (needed == 2) {
    value &= 0x7FF;
  } else if (needed == 3) {
    value &= 0xFFFF;
    if (IsSurrogate(value))
      ZEL_UNI_FAIL("!((0xD800 <= inUnit) && (inUnit <= 0xDFFF))", "CodePoint_from_UTF8_Multi",
                   "Bad UTF8 code point");
  } else {
    value &= 0x1FFFFF;
    // Leads 0xF5 to 0xF7 pass the first check and are stopped here, as the smallest value they can
    // form is 0x140000.
    if (value > 0x10FFFF)
      ZEL_UNI_FAIL("inUnit <= 0x10FFFF", "CodePoint_from_UTF8_Multi",
                   "UTF8 codepoint is out of range");
  }
  consumed = needed;
  return value;
}

inline UInt32 DecodeUTF8(const UInt8* in, size_t count, size_t& consumed) {
  if (count == 0) {
    consumed = 0;
    return 0;
  }
  // ASCII has to be taken here because DecodeUTF8Multi throws on a lead below 0xC0.
  if (in[0] < 0x80) {
    consumed = 1;
    return in[0];
  }
  return DecodeUTF8Multi(in, count, consumed);
}

// Decodes UTF-16 whose units are already in machine order. A missing low
// surrogate is a soft check for native text and an error for swapped text.
template <bool kSwapped>
inline UInt32 DecodeUTF16Units(const UInt16* in, size_t count, size_t& consumed) {
  if (count == 0) {
    consumed = 0;
    return 0;
  }
  const UInt32 hi = kSwapped ? Swap16(in[0]) : in[0];
  if (!IsSurrogate(hi)) {
    consumed = 1;
    return hi;
  }
  const char* routine =
      kSwapped ? "CodePoint_from_UTF16Swp_Surrogate" : "CodePoint_from_UTF16Nat_Surrogate";
  // Only the range 0xDC00 to 0xDFFF is left above this bound, so the text starts in the middle of
  // a pair.
  if (hi > 0xDBFF) ZEL_UNI_FAIL("hiUnit <= 0xDBFF", routine, "Bad UTF16 - leading low surrogate");
  // A high surrogate at the very end is incomplete rather than malformed: nothing is consumed, and
  // the caller may retry with more units.
  if (count < 2) {
    consumed = 0;
    return 0;
  }
  const UInt32 lo = kSwapped ? Swap16(in[1]) : in[1];
  if (lo < 0xDC00 || lo > 0xDFFF) {
    if (kSwapped)
      ZEL_UNI_FAIL("!((loUnit < 0xDC00) || (0xDFFF < loUnit))", routine,
                   "Bad UTF16 - missing low surrogate");
    Common::OnSoftAssertion("!((loUnit < 0xDC00) || (0xDFFF < loUnit))", __LINE__, __FILE__,
                            routine, "Bad UTF16 - missing low surrogate");
  }
  consumed = 2;
  // Each half carries ten bits of the value less 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10) +
  // 0x200, which is 0x1F600.
  return 0x10000 + ((hi & 0x3FF) << 10) + (lo & 0x3FF);
}

inline UInt16 Unit16(UInt32 v, bool swapped) {
  const UInt16 u = static_cast<UInt16>(v);
  return swapped ? Swap16(u) : u;
}

// The one-code-point UTF-16 encoder with its full checks.
template <bool kSwapped>
inline void EncodeUTF16Checked(UInt32 cp, UInt16* out, size_t capacity, size_t& written) {
  // The room is tested first here, so with no capacity even an invalid code point just reports 0
  // units written.
  if (capacity == 0) {
    written = 0;
    return;
  }
  if (cp < 0xD800 || (cp >= 0xE000 && cp <= 0xFFFF)) {
    out[0] = Unit16(cp, kSwapped);
    written = 1;
    return;
  }
  // Values below 0xD800 have already returned, so this bound alone singles out the surrogates.
  if (cp <= 0xDFFF)
    ZEL_UNI_FAIL("false", kSwapped ? "CodePoint_to_UTF16Swp" : "CodePoint_to_UTF16Nat",
                 "Bad UTF32 - surrogate code point");
  if (cp > 0x10FFFF) {
    if (kSwapped)
      ZEL_UNI_FAIL("cpIn <= 0x10FFFF", "CodePoint_to_UTF16Swp_Surrogate", "Bad UTF32 - out of range");
    ZEL_UNI_FAIL("cpIn <= 0x10FFFF", "CodePoint_to_UTF16Nat_Surrogate",
                 "UTF32 codepoint is out of range");
  }
  if (capacity < 2) {
    written = 0;
    return;
  }
  // The offset is at most 0xFFFFF, so the shifted part fits in ten bits. The low half can use cp
  // itself, because subtracting 0x10000 does not alter its low ten bits. U+1F600 becomes D83D
  // DE00.
  out[0] = Unit16(0xD800 | ((cp - 0x10000) >> 10), kSwapped);
  out[1] = Unit16(0xDC00 | (cp & 0x3FF), kSwapped);
  written = 2;
}

// ----- forms as policies of the bulk converter ------------------------------

enum class Kind { kUTF8, kUTF16, kUTF32 };

// Each form gives the converter its unit type, its kind, conversions between a stored unit and its
// value, and a one-character decoder and encoder. They are static and chosen at compile time, so
// no call is dispatched at run time. This form has no kSwap, since single bytes have no order.
struct FormUTF8 {
  using Unit = UInt8;
  static constexpr Kind kKind = Kind::kUTF8;
  static UInt32 Value(Unit u) { return u; }
  static Unit Make(UInt32 v) { return static_cast<Unit>(v); }
  static UInt32 Decode(const Unit* in, size_t n, size_t& consumed) {
    return DecodeUTF8(in, n, consumed);
  }
  static void Encode(UInt32 cp, Unit* out, size_t cap, size_t& written) {
    EncodeUTF8(cp, out, cap, written);
  }
};

template <bool kSwapped>
struct FormUTF16 {
  using Unit = UInt16;
  static constexpr Kind kKind = Kind::kUTF16;
  static constexpr bool kSwap = kSwapped;
  static UInt32 Value(Unit u) { return kSwapped ? Swap16(u) : u; }
  static Unit Make(UInt32 v) { return Unit16(v, kSwapped); }
  static UInt32 Decode(const Unit* in, size_t n, size_t& consumed) {
    return DecodeUTF16Units<kSwapped>(in, n, consumed);
  }
  // Reached for values above U+FFFF only from UTF-32 sources, and for any
  // value from UTF-8; values up to U+FFFF (surrogate values included) are one
  // unit.
  static void Encode(UInt32 cp, Unit* out, size_t cap, size_t& written) {
    // One unit is written without looking at cap: the converter loops call this only while at
    // least one unit of room is left. A new caller has to keep to that.
    if (cp <= 0xFFFF) {
      out[0] = Make(cp);
      written = 1;
      return;
    }
    if (cp > 0x10FFFF) {
      if (kSwapped)
        ZEL_UNI_FAIL("cpIn <= 0x10FFFF", "CodePoint_to_UTF16Swp_Surrogate",
                     "Bad UTF32 - out of range");
      ZEL_UNI_FAIL("cpIn <= 0x10FFFF", "CodePoint_to_UTF16Nat_Surrogate",
                   "UTF32 codepoint is out of range");
    }
    // With a single unit of room the pair is not split; 0 tells the loop to stop before this
    // character.
    if (cap < 2) {
      written = 0;
      return;
    }
    out[0] = Make(0xD800 | ((cp - 0x10000) >> 10));
    out[1] = Make(0xDC00 | (cp & 0x3FF));
    written = 2;
  }
};

template <bool kSwapped>
struct FormUTF32 {
  using Unit = UInt32;
  static constexpr Kind kKind = Kind::kUTF32;
  static constexpr bool kSwap = kSwapped;
  static UInt32 Value(Unit u) { return kSwapped ? Swap32(u) : u; }
  static Unit Make(UInt32 v) { return kSwapped ? Swap32(v) : v; }
  static UInt32 Decode(const Unit* in, size_t n, size_t& consumed) {
    // No range or surrogate check takes place here. A UTF-32 value is judged by the encoder of the
    // target form, if that form has a check.
    consumed = n ? 1 : 0;
    return n ? Value(in[0]) : 0;
  }
  static void Encode(UInt32 cp, Unit* out, size_t cap, size_t& written) {
    // Needs room for one unit, which the converter loop has established, so cap is not read.
    out[0] = Make(cp);
    written = 1;
  }
};

// Whether a source value becomes exactly one target unit without any check.
template <class Src, class Dst>
inline bool IsDirect(UInt32 v) {
  // UTF-8 on either side limits direct copying to ASCII. From UTF-16 a surrogate needs its
  // partner, so it is held back. From UTF-32 to UTF-16 the size alone decides, and surrogate
  // values therefore pass as single units.
  if constexpr (Src::kKind == Kind::kUTF8 || Dst::kKind == Kind::kUTF8)
    return v < 0x80;
  else if constexpr (Src::kKind == Kind::kUTF16)
    return !IsSurrogate(v);
  else
    return v <= 0xFFFF;
}

// Copies the leading run of ASCII bytes into UTF-16 units, eight at a time
// while whole words are ASCII; returns the bytes copied.
template <bool kSwapped>
inline size_t CopyAsciiToUTF16(const UInt8* in, UInt16* out, size_t n) {
  size_t k = 0;
  while (k + 8 <= n) {
    UInt64 w;
    // Copied rather than read through a cast pointer, since in + k need not be aligned for a
    // 64-bit load.
    __builtin_memcpy(&w, in + k, 8);
    // The top bit of a byte is set just for non-ASCII, and the mask is the same for each byte, so
    // machine order does not matter. The loop below then copies the ASCII bytes that precede the
    // offending one in this word.
    if (w & 0x8080808080808080ull) break;
    for (int j = 0; j < 8; ++j) out[k + j] = Unit16(in[k + j], kSwapped);
    k += 8;
  }
  while (k < n && in[k] < 0x80) {
    out[k] = Unit16(in[k], kSwapped);
    ++k;
  }
  return k;
}

// Copies the leading run of ASCII UTF-16 units into bytes; returns the units
// copied.
template <bool kSwapped>
inline size_t CopyAsciiFromUTF16(const UInt16* in, UInt8* out, size_t n) {
  // Each 16-bit lane is nonzero under the mask when its unit is 0x80 or more. For swapped text the
  // lane mask is swapped as well: U+00E9 is held as 0xE900, and 0xE900 & 0x80FF is 0x8000, while
  // 'A' held as 0x4100 gives 0.
  const UInt64 mask = kSwapped ? 0x80FF80FF80FF80FFull : 0xFF80FF80FF80FF80ull;
  size_t k = 0;
  while (k + 4 <= n) {
    UInt64 w;
    __builtin_memcpy(&w, in + k, 8);
    if (w & mask) break;
    // A swapped ASCII unit has its character in the high byte, so the shift replaces a full swap.
    for (int j = 0; j < 4; ++j) out[k + j] = static_cast<UInt8>(kSwapped ? in[k + j] >> 8 : in[k + j]);
    k += 4;
  }
  while (k < n) {
    const UInt16 v = kSwapped ? Swap16(in[k]) : in[k];
    if (v >= 0x80) break;
    out[k] = static_cast<UInt8>(v);
    ++k;
  }
  return k;
}

template <class Src, class Dst>
inline size_t CopyDirectRun(const typename Src::Unit* in, typename Dst::Unit* out, size_t n) {
  // The two pairings with word-wise copies are picked at compile time, which also keeps kSwap from
  // being named on a form that lacks it. Any other pairing is copied unit by unit until IsDirect
  // refuses a value.
  if constexpr (Src::kKind == Kind::kUTF8 && Dst::kKind == Kind::kUTF16) {
    return CopyAsciiToUTF16<Dst::kSwap>(in, out, n);
  } else if constexpr (Src::kKind == Kind::kUTF16 && Dst::kKind == Kind::kUTF8) {
    return CopyAsciiFromUTF16<Src::kSwap>(in, out, n);
  } else {
    size_t k = 0;
    while (k < n) {
      const UInt32 v = Src::Value(in[k]);
      if (!IsDirect<Src, Dst>(v)) break;
      out[k] = Dst::Make(v);
      ++k;
    }
    return k;
  }
}

// UTF-8 to UTF-16 with the two- and three-byte forms decoded in line. Any
// other lead byte, a bad continuation byte, a surrogate value or a cut-off
// sequence goes to the general decoder, which applies (and reports) the
// same rules.
template <class Dst>
void BulkUTF8ToUTF16(const UInt8* in, size_t in_count, UInt16* out, size_t out_capacity,
                     size_t& consumed, size_t& written) {
  const UInt8* ip = in;
  const UInt8* const iend = in + in_count;
  UInt16* op = out;
  UInt16* const oend = out + out_capacity;
  while (ip < iend && op < oend) {
    const UInt32 b = *ip;
    if (b < 0x80) {
      // An ASCII byte makes exactly one unit, so the smaller of the two remainders bounds the run.
      // The byte just tested is ASCII, so the run is at least 1 and the loop moves on.
      const size_t run = CopyAsciiToUTF16<Dst::kSwap>(
          ip, op, std::min(static_cast<size_t>(iend - ip), static_cast<size_t>(oend - op)));
      ip += run;
      op += run;
      continue;
    }
    const size_t left = static_cast<size_t>(iend - ip);
    if (b >= 0xE0 && b <= 0xEF && left >= 3) {
      const UInt32 c1 = ip[1];
      const UInt32 c2 = ip[2];
      const UInt32 v = ((b & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
      // The tests are joined with & instead of &&, since none has a side effect and a single
      // branch then decides. E2 82 AC passes with v = 0x2000 | 0x80 | 0x2C = 0x20AC.
      if (((c1 & 0xC0) == 0x80) & ((c2 & 0xC0) == 0x80) & !IsSurrogate(v)) {
        *op++ = Dst::Make(v);
        ip += 3;
        continue;
      }
    } else if (b >= 0xC0 && b <= 0xDF && left >= 2) {
      const UInt32 c1 = ip[1];
      if ((c1 & 0xC0) == 0x80) {
        *op++ = Dst::Make(((b & 0x1F) << 6) | (c1 & 0x3F));
        ip += 2;
        continue;
      }
    }
    size_t used = 0;
    const UInt32 cp = DecodeUTF8(ip, left, used);
    // The input ends inside this character; its bytes stay unconsumed for the caller.
    if (used == 0) break;
    size_t put = 0;
    Dst::Encode(cp, op, static_cast<size_t>(oend - op), put);
    // A pair needs two units and one is left. As ip has not moved yet, the whole character remains
    // for the next call.
    if (put == 0) break;
    ip += used;
    op += put;
  }
  // The counts are stored only on a normal return. If a check throws, they keep their earlier
  // values although out may already hold converted units.
  consumed = static_cast<size_t>(ip - in);
  written = static_cast<size_t>(op - out);
}

// UTF-16 to UTF-8 with the one-unit characters encoded in line; surrogates
// go to the general decoder.
template <class Src>
void BulkUTF16ToUTF8(const UInt16* in, size_t in_count, UInt8* out, size_t out_capacity,
                     size_t& consumed, size_t& written) {
  const UInt16* ip = in;
  const UInt16* const iend = in + in_count;
  UInt8* op = out;
  UInt8* const oend = out + out_capacity;
  while (ip < iend && op < oend) {
    // While every unit has room for its longest form (3 bytes), encode the
    // one-unit characters without room checks.
    const UInt16* const stop =
        ip + std::min(static_cast<size_t>(iend - ip), static_cast<size_t>(oend - op) / 3);
    // With 8 units and 10 bytes left, stop lies 3 units ahead. Shorter characters use less than
    // their share, so the outer loop works out a new stop after each pass; with fewer than 3 bytes
    // left this loop does not run at all.
    while (ip < stop) {
      const UInt32 u = Src::Value(*ip);
      if (u >= 0x800) {
        if (IsSurrogate(u)) break;
        // A run of three-byte characters (CJK and the like). While another
        // one follows, the three bytes go out as one four-byte word whose
        // spare byte the next character overwrites; the last goes out exactly.
        UInt32 v = u;
        for (;;) {
          // Builds the three bytes with the lead byte lowest. For U+20AC the terms add 0x02,
          // 0x0200 and 0x2C0000 to the markers, giving 0xAC82E2, which a little-endian store lays
          // out as E2 82 AC.
          const UInt32 packed =
              0x8080E0u | (v >> 12) | ((v << 2) & 0x3F00u) | ((v << 16) & 0x3F0000u);
          const UInt16* const next = ip + 1;
          UInt32 w = 0;
          // The order of the tests matters: next is read only when it lies before stop. Being
          // before stop also means that three more bytes of room follow, which the four-byte store
          // below relies on.
          const bool more = next < stop && (w = Src::Value(*next)) >= 0x800 && !IsSurrogate(w);
          // On a big-endian machine the lead byte would not come first in memory, so the bytes are
          // written one at a time there.
          if (std::endian::native == std::endian::little && more) {
            __builtin_memcpy(op, &packed, 4);
          } else {
            op[0] = static_cast<UInt8>(packed);
            op[1] = static_cast<UInt8>(packed >> 8);
            op[2] = static_cast<UInt8>(packed >> 16);
          }
          op += 3;
          ip = next;
          if (!more) break;
          v = w;
        }
      } else if (u >= 0x80) {
        op[0] = static_cast<UInt8>(0xC0 | (u >> 6));
        op[1] = static_cast<UInt8>(0x80 | (u & 0x3F));
        op += 2;
        ++ip;
      } else {
        // Limited by stop, not by the end of the input, so that the room guarantee still holds for
        // the units after the run.
        const size_t run = CopyAsciiFromUTF16<Src::kSwap>(ip, op, static_cast<size_t>(stop - ip));
        ip += run;
        op += run;
      }
    }
    // Has to come before the next read, because the loop above may have used up the input or the
    // output.
    if (ip == iend || op == oend) break;
    // One character with full checks: a surrogate pair, or the last few
    // characters of a nearly full output.
    const UInt32 u = Src::Value(*ip);
    // One free byte is certain here, so ASCII needs no room check. It cannot go on to EncodeUTF8
    // without cost, and the direct write also fills an output down to its last byte.
    if (u < 0x80) {
      *op++ = static_cast<UInt8>(u);
      ++ip;
      continue;
    }
    size_t used = 0;
    const UInt32 cp = Src::Decode(ip, static_cast<size_t>(iend - ip), used);
    // A high surrogate is the last unit, so it waits for its partner.
    if (used == 0) break;
    size_t put = 0;
    EncodeUTF8(cp, op, static_cast<size_t>(oend - op), put);
    // The room left is smaller than the two to four bytes this character takes; ip still points at
    // it.
    if (put == 0) break;
    ip += used;
    op += put;
  }
  consumed = static_cast<size_t>(ip - in);
  written = static_cast<size_t>(op - out);
}

template <class Src, class Dst>
void Bulk(const typename Src::Unit* in, size_t in_count, typename Dst::Unit* out,
          size_t out_capacity, size_t& consumed, size_t& written) {
  // These two pairings have their own loops; the others share the one below.
  if constexpr (Src::kKind == Kind::kUTF8 && Dst::kKind == Kind::kUTF16) {
    BulkUTF8ToUTF16<Dst>(in, in_count, out, out_capacity, consumed, written);
    return;
  } else if constexpr (Src::kKind == Kind::kUTF16 && Dst::kKind == Kind::kUTF8) {
    BulkUTF16ToUTF8<Src>(in, in_count, out, out_capacity, consumed, written);
    return;
  }
  const typename Src::Unit* ip = in;
  const typename Src::Unit* const iend = in + in_count;
  typename Dst::Unit* op = out;
  typename Dst::Unit* const oend = out + out_capacity;
  while (ip < iend && op < oend) {
    const size_t run = CopyDirectRun<Src, Dst>(
        ip, op, std::min(static_cast<size_t>(iend - ip), static_cast<size_t>(oend - op)));
    ip += run;
    op += run;
    // Decoding needs a unit to read, and the UTF-16 and UTF-32 encoders write their first unit
    // without a room check, so both ends are tested again after the run.
    if (ip == iend || op == oend) break;
    size_t used = 0;
    const UInt32 cp = Src::Decode(ip, static_cast<size_t>(iend - ip), used);
    if (used == 0) break;  // the input ends inside this character
    size_t put = 0;
    Dst::Encode(cp, op, static_cast<size_t>(oend - op), put);
    if (put == 0) break;  // the character does not fit
    ip += used;
    op += put;
  }
  consumed = static_cast<size_t>(ip - in);
  written = static_cast<size_t>(op - out);
}

using UTF16N = FormUTF16<false>;
using UTF16S = FormUTF16<true>;
using UTF32N = FormUTF32<false>;
using UTF32S = FormUTF32<true>;

template <typename T>
UnitView<T> RestOf(UnitView<T> in, size_t used) {
  UnitView<T> rest;
  // A fully used input gives a default-built view instead of an empty one that points at the end
  // of the data.
  if (used < in.size) {
    rest.data = in.data + used;
    rest.size = in.size - static_cast<UInt32>(used);
  }
  return rest;
}

template <class Src, class Dst>
ConvertIntoResult<UnitView<typename Src::Unit>, typename Dst::Unit> ConvertIntoView(
    UnitView<typename Src::Unit> in, typename Dst::Unit* out, UInt32 capacity) {
  ConvertIntoResult<UnitView<typename Src::Unit>, typename Dst::Unit> r;
  // An empty input returns the default result, in which out has not been stored.
  if (in.size == 0) return r;
  size_t used = 0;
  size_t put = 0;
  Bulk<Src, Dst>(in.data, in.size, out, capacity, used, put);
  r.rest = RestOf(in, used);
  r.out = out;
  r.written = put;
  return r;
}

UnicodeConverters& Table() noexcept {
  // The single instance behind Converters and InitUnicodeConverters. A reference obtained before
  // initialization sees the entries that are assigned later.
  static UnicodeConverters table{};
  return table;
}

}  // namespace

// ----- one code point -------------------------------------------------------

void CodePoint_to_UTF8_Multi(UInt32 cp, UInt8* out, size_t capacity, size_t& written) {
  EncodeUTF8(cp, out, capacity, written);
}

void CodePoint_to_UTF16Nat(UInt32 cp, UInt16* out, size_t capacity, size_t& written) {
  EncodeUTF16Checked<false>(cp, out, capacity, written);
}

void CodePoint_to_UTF16Swp(UInt32 cp, UInt16* out, size_t capacity, size_t& written) {
  EncodeUTF16Checked<true>(cp, out, capacity, written);
}

// For input that does not start with ASCII; CodePoint_from_UTF8 accepts both.
UInt32 CodePoint_from_UTF8_Multi(const UInt8* in, size_t count, size_t& consumed) {
  return DecodeUTF8Multi(in, count, consumed);
}

UInt32 CodePoint_from_UTF8(const UInt8* in, size_t count, size_t& consumed) {
  return DecodeUTF8(in, count, consumed);
}

UInt32 CodePoint_from_UTF8_Back(const UInt8* in, size_t count, size_t& length) {
  if (count == 0)
    ZEL_UNI_FAIL("num_bytes <= 4 && num_bytes <= utf8_len", "CodePoint_from_UTF8_Back",
                 "Invalid UTF8 sequence length");
  const UInt8 last = in[count - 1];
  if (last < 0x80) {
    length = 1;
    return last;
  }
  // A lead byte with nothing after it. Offering just this byte makes the decoder report length 0
  // for an incomplete sequence, or throw when the byte cannot be a lead.
  if (last >= 0xC0) return DecodeUTF8Multi(in + count - 1, 1, length);
  // A continuation byte: walk back to the byte that starts the sequence.
  for (size_t i = 2; i <= 4 && i <= count; ++i) {
    const UInt8 b = in[count - i];
    if (b < 0x80) {
      length = 1;
      return b;
    }
    // The decoder sees only the i bytes up to the end, so a sequence that is cut short, such as E2
    // 82, gives length 0.
    if (b >= 0xC0) return DecodeUTF8Multi(in + count - i, i, length);
  }
  // No lead byte turned up within the last four bytes, or within count if that is smaller.
  ZEL_UNI_FAIL("num_bytes <= 4 && num_bytes <= utf8_len", "CodePoint_from_UTF8_Back",
               "Invalid UTF8 sequence length");
}

UInt32 CodePoint_from_UTF16Nat(const UInt16* in, size_t count, size_t& consumed) {
  return DecodeUTF16Units<false>(in, count, consumed);
}

UInt32 CodePoint_from_UTF16Swp(const UInt16* in, size_t count, size_t& consumed) {
  return DecodeUTF16Units<true>(in, count, consumed);
}

// ----- bulk converters ------------------------------------------------------

#define ZEL_UNI_BULK_DEF(From, FromUnit, To, ToUnit, SrcForm, DstForm)                    \
  void Convert_##From##_to_##To(const FromUnit* in, size_t in_count, ToUnit* out,        \
                                size_t out_capacity, size_t& consumed, size_t& written) { \
    Bulk<SrcForm, DstForm>(in, in_count, out, out_capacity, consumed, written);          \
  }
// Nat stands for units in machine order and Swp for byte-swapped ones. Each definition joins two
// encodings of different unit width, and all have one parameter shape, so that the converter table
// can refer to them by address.
ZEL_UNI_BULK_DEF(UTF8, UInt8, UTF16Nat, UInt16, FormUTF8, UTF16N)
ZEL_UNI_BULK_DEF(UTF8, UInt8, UTF16Swp, UInt16, FormUTF8, UTF16S)
ZEL_UNI_BULK_DEF(UTF8, UInt8, UTF32Nat, UInt32, FormUTF8, UTF32N)
ZEL_UNI_BULK_DEF(UTF8, UInt8, UTF32Swp, UInt32, FormUTF8, UTF32S)
ZEL_UNI_BULK_DEF(UTF16Nat, UInt16, UTF8, UInt8, UTF16N, FormUTF8)
ZEL_UNI_BULK_DEF(UTF16Nat, UInt16, UTF32Nat, UInt32, UTF16N, UTF32N)
ZEL_UNI_BULK_DEF(UTF16Nat, UInt16, UTF32Swp, UInt32, UTF16N, UTF32S)
ZEL_UNI_BULK_DEF(UTF16Swp, UInt16, UTF8, UInt8, UTF16S, FormUTF8)
ZEL_UNI_BULK_DEF(UTF16Swp, UInt16, UTF32Nat, UInt32, UTF16S, UTF32N)
ZEL_UNI_BULK_DEF(UTF16Swp, UInt16, UTF32Swp, UInt32, UTF16S, UTF32S)
ZEL_UNI_BULK_DEF(UTF32Nat, UInt32, UTF8, UInt8, UTF32N, FormUTF8)
ZEL_UNI_BULK_DEF(UTF32Nat, UInt32, UTF16Nat, UInt16, UTF32N, UTF16N)
ZEL_UNI_BULK_DEF(UTF32Nat, UInt32, UTF16Swp, UInt16, UTF32N, UTF16S)
ZEL_UNI_BULK_DEF(UTF32Swp, UInt32, UTF8, UInt8, UTF32S, FormUTF8)
ZEL_UNI_BULK_DEF(UTF32Swp, UInt32, UTF16Nat, UInt16, UTF32S, UTF16N)
ZEL_UNI_BULK_DEF(UTF32Swp, UInt32, UTF16Swp, UInt16, UTF32S, UTF16S)
#undef ZEL_UNI_BULK_DEF

// ----- whole strings --------------------------------------------------------

void ToUTF16Native(const UInt8* in, size_t count, std::string& out) {
  // Cleared before in is read, so in must not point into out.
  out.clear();
  // Enough for the whole result: a sequence of one to three bytes makes one unit and one of four
  // bytes makes two, so the units never outnumber the input bytes.
  out.reserve(2 * count);
  UInt16 buffer[8192];
  while (count > 0) {
    size_t used = 0;
    size_t writeCount = 0;
    // May stop early because the buffer is full, even one unit short when a pair comes next. The
    // rest of the input then starts the next round.
    Bulk<FormUTF8, UTF16N>(in, count, buffer, 8192, used, writeCount);
    // The buffer starts empty each round and has room for any character, so no output can only
    // mean that the input ends inside one. Text converted in earlier rounds is already in out when
    // this throws.
    if (writeCount == 0)
      ZEL_UNI_FAIL("writeCount>0", "ToUTF16Native", "Incomplete Unicode at end of string");
    // The string holds the units as raw bytes in machine order, two per unit.
    out.append(reinterpret_cast<const char*>(buffer), writeCount * sizeof(UInt16));
    in += used;
    count -= used;
  }
}

// out must have room for count units, which suffices because UTF-8 never yields more units than it
// has bytes.
size_t ToUTF16NativeInto(const UInt8* in, size_t count, UInt16* out) {
  size_t used = 0;
  size_t writeCount = 0;
  Bulk<FormUTF8, UTF16N>(in, count, out, count, used, writeCount);
  // As the room cannot run out, input left over is a character cut off at the end.
  if (used != count)
    ZEL_UNI_FAIL("writeCount>0", "ToUTF16Native", "Incomplete Unicode at end of string");
  return writeCount;
}

void FromUTF16Native(const UInt16* in, size_t count, std::string& out) {
  out.clear();
  // Only a starting size, since a unit can take three bytes: 1000 units of U+20AC reserve 2000
  // bytes and need 3000. The string grows as pieces are appended.
  out.reserve(2 * count);
  UInt8 buffer[16384];
  while (count > 0) {
    size_t used = 0;
    size_t writeCount = 0;
    Bulk<UTF16N, FormUTF8>(in, count, buffer, sizeof buffer, used, writeCount);
    // What remains is a high surrogate at the end of the input; any other character would have
    // fitted into the empty buffer.
    if (writeCount == 0)
      ZEL_UNI_FAIL("writeCount>0", "FromUTF16Native", "Incomplete Unicode at end of string");
    out.append(reinterpret_cast<const char*>(buffer), writeCount);
    in += used;
    count -= used;
  }
}

UInt32 CountUTF8BytesFromUTF16Native(const UInt16* in, size_t count) {
  // Scratch space whose contents are discarded; just the byte counts are used. It must hold at
  // least four bytes, or a surrogate pair would never fit and would be reported as incomplete.
  UInt8 buffer[32];
  UInt32 total = 0;
  while (count > 0) {
    size_t used = 0;
    size_t writeCount = 0;
    Bulk<UTF16N, FormUTF8>(in, count, buffer, sizeof buffer, used, writeCount);
    if (writeCount == 0)
      ZEL_UNI_FAIL("writeCount>0", "CountUTF8BytesFromUTF16Native",
                   "Incomplete Unicode at end of string");
    total += static_cast<UInt32>(writeCount);
    in += used;
    // Moves on by the units used, not by the bytes written: a pair uses two units for four bytes.
    count -= used;
  }
  return total;
}

StringRef EncodeCodePointUtf8(UInt32 cp, char* buffer) {
  if (cp < 0x80) {
    buffer[0] = static_cast<char>(cp);
    return StringRef(buffer, 1);
  }
  size_t written = 0;
  // The capacity of 8 exceeds the longest form, four bytes, so written is never 0 here. A
  // surrogate or an out-of-range value throws.
  EncodeUTF8(cp, reinterpret_cast<UInt8*>(buffer), 8, written);
  return StringRef(buffer, static_cast<UInt32>(written));
}

// ----- convert-into helpers --------------------------------------------------

ConvertIntoResult<StringRef, UInt32> ConvertInto_UTF8_to_UTF32Nat(StringRef in, UInt32* out,
                                                                  UInt32 capacity) {
  ConvertIntoResult<StringRef, UInt32> r;
  if (in.empty()) return r;
  size_t used = 0;
  size_t put = 0;
  // When the output fills up or the input ends inside a character, this returns normally and the
  // remainder goes into r.rest; malformed bytes throw and no result is returned.
  Bulk<FormUTF8, UTF32N>(reinterpret_cast<const UInt8*>(in.Data()), in.size(), out, capacity,
                         used, put);
  // The rest from the first unconverted byte, normalised as a substring is
  // (built directly, as a signed position would not reach past 2 GiB).
  r.rest = StringRef(in.Data() + used, in.size() - static_cast<UInt32>(used));
  r.out = out;
  r.written = put;
  return r;
}

ConvertIntoResult<CodePointView, UInt8> ConvertInto_UTF32Nat_to_UTF8(CodePointView in,
                                                                     UInt8* out,
                                                                     UInt32 capacity) {
  // A surrogate value in the input throws here, since the UTF-8 encoder refuses it.
  return ConvertIntoView<UTF32N, FormUTF8>(in, out, capacity);
}

ConvertIntoResult<CodePointView, UInt16> ConvertInto_UTF32Nat_to_UTF16Nat(CodePointView in,
                                                                          UInt16* out,
                                                                          UInt32 capacity) {
  // Unlike the UTF-8 target, this one lets surrogate values through as single units; values above
  // 0x10FFFF throw.
  return ConvertIntoView<UTF32N, UTF16N>(in, out, capacity);
}

ConvertIntoResult<UTF16View, UInt8> ConvertInto_UTF16Nat_to_UTF8(UTF16View in, UInt8* out,
                                                                 UInt32 capacity) {
  return ConvertIntoView<UTF16N, FormUTF8>(in, out, capacity);
}

// ----- the converter table --------------------------------------------------

const UnicodeConverters& Converters() noexcept { return Table(); }

void InitUnicodeConverters() noexcept {
  // Running this again assigns the same values. They are plain writes, so they have to be complete
  // before another thread reads the table.
  UnicodeConverters& t = Table();
  const bool little = std::endian::native == std::endian::little;
  // Native routines serve the machine's own order, swapped ones the other.
  t.utf32le_to_utf16le = little ? Convert_UTF32Nat_to_UTF16Nat : Convert_UTF32Swp_to_UTF16Swp;
  // On a little-endian machine le is the native order and be the swapped one, so this is Nat to
  // Swp; on a big-endian machine both roles change and it becomes Swp to Nat.
  t.utf32le_to_utf16be = little ? Convert_UTF32Nat_to_UTF16Swp : Convert_UTF32Swp_to_UTF16Nat;
  t.utf32be_to_utf16le = little ? Convert_UTF32Swp_to_UTF16Nat : Convert_UTF32Nat_to_UTF16Swp;
  t.utf32be_to_utf16be = little ? Convert_UTF32Swp_to_UTF16Swp : Convert_UTF32Nat_to_UTF16Nat;
  t.utf16le_to_utf32le = little ? Convert_UTF16Nat_to_UTF32Nat : Convert_UTF16Swp_to_UTF32Swp;
  t.utf16le_to_utf32be = little ? Convert_UTF16Nat_to_UTF32Swp : Convert_UTF16Swp_to_UTF32Nat;
  t.utf16be_to_utf32le = little ? Convert_UTF16Swp_to_UTF32Nat : Convert_UTF16Nat_to_UTF32Swp;
  t.utf16be_to_utf32be = little ? Convert_UTF16Swp_to_UTF32Swp : Convert_UTF16Nat_to_UTF32Nat;
  // Entries without an order in their name work in machine order, so they do not depend on little.
  t.utf32_to_utf8 = Convert_UTF32Nat_to_UTF8;
  t.utf16_to_utf8 = Convert_UTF16Nat_to_UTF8;
  t.utf8_to_utf32 = Convert_UTF8_to_UTF32Nat;
  t.utf8_to_utf16 = Convert_UTF8_to_UTF16Nat;
  t.utf32le_to_utf8 = little ? Convert_UTF32Nat_to_UTF8 : Convert_UTF32Swp_to_UTF8;
  t.utf32be_to_utf8 = little ? Convert_UTF32Swp_to_UTF8 : Convert_UTF32Nat_to_UTF8;
  t.utf16le_to_utf8 = little ? Convert_UTF16Nat_to_UTF8 : Convert_UTF16Swp_to_UTF8;
  t.utf16be_to_utf8 = little ? Convert_UTF16Swp_to_UTF8 : Convert_UTF16Nat_to_UTF8;
  t.utf8_to_utf32le = little ? Convert_UTF8_to_UTF32Nat : Convert_UTF8_to_UTF32Swp;
  t.utf8_to_utf32be = little ? Convert_UTF8_to_UTF32Swp : Convert_UTF8_to_UTF32Nat;
  t.utf8_to_utf16le = little ? Convert_UTF8_to_UTF16Nat : Convert_UTF8_to_UTF16Swp;
  t.utf8_to_utf16be = little ? Convert_UTF8_to_UTF16Swp : Convert_UTF8_to_UTF16Nat;
  // The entries from here on handle one code point per call and follow the same rule for byte
  // order.
  t.decode_utf16 = CodePoint_from_UTF16Nat;
  t.decode_utf16le = little ? CodePoint_from_UTF16Nat : CodePoint_from_UTF16Swp;
  t.decode_utf16be = little ? CodePoint_from_UTF16Swp : CodePoint_from_UTF16Nat;
  t.encode_utf16 = CodePoint_to_UTF16Nat;
  t.encode_utf16le = little ? CodePoint_to_UTF16Nat : CodePoint_to_UTF16Swp;
  t.encode_utf16be = little ? CodePoint_to_UTF16Swp : CodePoint_to_UTF16Nat;
  t.half_index = little ? 1 : 0;
}

}  // namespace zel::Uni
