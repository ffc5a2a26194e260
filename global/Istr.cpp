/*
 * Measures, compares, searches, copies and converts zero-terminated 16-bit text. Converters that
 * allocate make two passes, one to count and one to write into a block from vokMalloc, so both
 * passes must decode alike and run the same helpers. UTF-8 input passes through WalkUtf8 and
 * DecodeOne; UTF-8 output takes code points from NextCodePoint or WideCodePoint and spells them
 * with PutUtf8, whose sizes Utf8Length predicts. The code keeps no pointer to a block it returns.
 */
#include "global/Istr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "global/VokError.h"

namespace zel {

std::size_t istrlen(cistr s) {
  if (!s) return 0;
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Orders by the difference of the first unequal units: "ab" against "ad" gives 98 - 100 = -2. A
// null on either side gives 1, even when both are null, so 1 does not always mean greater.
int istrcmp(cistr a, cistr b) {
  if (!a || !b) return 1;
  for (;; ++a, ++b) {
    if (*a != *b) return static_cast<int>(*a) - static_cast<int>(*b);
    if (!*a) return 0;
  }
}

// The zero count is tested before the pointers, so comparing no units gives 0 even for null texts.
int istrcmpN(cistr a, cistr b, std::size_t n) {
  if (n == 0) return 0;
  if (!a || !b) return 1;
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (!a[i]) return 0;
  }
  return 0;
}

// The loop stops before the terminator is compared, so searching for 0 gives null and not the end
// of the text.
istr istrchr(cistr s, UInt32 value) {
  if (!s) return nullptr;
  for (; *s; ++s)
    if (*s == value) return const_cast<istr>(s);
  return nullptr;
}

// An empty needle gives null, unlike strstr, which would return the text itself. Near the end of s
// the comparison stops at the terminator and reads no further.
istr istrstr(cistr s, cistr needle) {
  if (!s || !needle || !*needle) return nullptr;
  const std::size_t n = istrlen(needle);
  for (; *s; ++s)
    if (*s == *needle && istrcmpN(s, needle, n) == 0) return const_cast<istr>(s);
  return nullptr;
}

// dest needs room for the units of src plus one; a null src leaves an empty text. The count
// returned leaves out the terminator.
std::size_t istrcpy(istr dest, cistr src) {
  if (!dest) return 0;
  std::size_t n = 0;
  if (src)
    for (; src[n]; ++n) dest[n] = src[n];
  dest[n] = 0;
  return n;
}

std::size_t istrcpyN(istr dest, cistr src, std::size_t n) {
  if (!dest || n == 0) return 0;
  std::size_t i = 0;
  if (src)
    for (; i < n && src[i]; ++i) dest[i] = src[i];
  // The terminator is written only when there is room: with n = 3, "ab" gets its zero at index 2,
  // while "abc" fills all three units and stays unterminated.
  if (i < n) dest[i] = 0;
  return i;
}

std::size_t istrReplaceChar(istr s, UInt16 old_value, UInt16 new_value) {
  std::size_t count = 0;
  if (s)
    for (; *s; ++s)
      if (*s == old_value) {
        *s = new_value;
        ++count;
      }
  return count;
}

istr istrdup(cistr s) {
  if (!s) return nullptr;
  const std::size_t n = istrlen(s);
  istr out = static_cast<istr>(vokMalloc(2 * (n + 1), "istrdup"));
  if (out) std::memcpy(out, s, 2 * (n + 1));
  return out;
}

std::size_t vokStrlen(const char* s) { return s ? std::strlen(s) : 0; }

const char* vokStristr(const char* s, const char* needle) {
  if (!s || !needle || !*needle) return nullptr;
  const std::size_t n = std::strlen(needle);
  for (; *s; ++s) {
    std::size_t i = 0;
    // The Byte casts keep chars above 127 from turning into huge values when widened to the UInt32
    // that vokToLower takes.
    while (i < n && s[i] &&
           vokToLower(static_cast<Byte>(s[i])) == vokToLower(static_cast<Byte>(needle[i])))
      ++i;
    if (i == n) return s;
  }
  return nullptr;
}

const char* istrDebugText(cistr s) {
  char* out = vokDebugTextBuffer();
  std::size_t pos = 0;
  if (s) {
    for (; *s && pos <= 1999 - 1; ++s) {
      const UInt16 u = *s;
      if (u == kVokSpaceMark) continue;
      if (u >= 0x20 && u <= 0x7E) {
        out[pos++] = static_cast<char>(u);
      } else {
        // An escape such as <20ac> takes six characters plus snprintf's zero, so one started at
        // 1992 still ends within the 2000 bytes the buffer must have.
        if (pos > 1992) break;
        pos += static_cast<std::size_t>(std::snprintf(out + pos, 2000 - pos, "<%04x>", u));
      }
    }
  }
  out[pos < 2000 ? pos : 1999] = 0;
  return out;
}

// ---- C text ----

namespace {

// Units of a C text: the byte-order mark decides, a UTF-16 text ends at a
// zero unit. Writes at most the counted units when out is given.
std::size_t FromC(const char* s, istr out) {
  const Byte* p = reinterpret_cast<const Byte*>(s);
  std::size_t n = 0;
  // The second byte is read only when the first one matched, so an empty text is not read past its
  // zero.
  const bool be = p[0] == 0xFE && p[1] == 0xFF;
  const bool le = p[0] == 0xFF && p[1] == 0xFE;
  if (be || le) {
    for (std::size_t i = 2;; i += 2) {
      const Byte first = p[i];
      const Byte second = p[i + 1];
      // Only a pair of zero bytes ends UTF-16 text, because a single zero byte is half of a unit
      // such as 00 41. A marked text must therefore end in two zero bytes at an even offset.
      if (!first && !second) break;
      const UInt16 unit = be ? static_cast<UInt16>(first << 8 | second) : static_cast<UInt16>(second << 8 | first);
      if (out) out[n] = unit;
      ++n;
    }
  } else {
    for (; p[n]; ++n)
      if (out) out[n] = p[n];
  }
  if (out) out[n] = 0;
  return n;
}

}  // namespace

istr istrFromC(const char* s) {
  if (!s) return nullptr;
  const std::size_t units = FromC(s, nullptr);
  const std::size_t bytes = std::strlen(s);
  // Neither count is always the larger. FE FF 00 41 00 00 holds one unit, yet strlen stops at 2,
  // while a longer marked text with zero high bytes can have more units than strlen sees.
  const std::size_t room = units > bytes ? units : bytes;
  istr out = static_cast<istr>(vokMalloc(2 * (room + 1), "istrdupc"));
  if (!out) {
    VOK_SET_ERROR(kVokErrNoMemory, "istrFromC");
    return nullptr;
  }
  FromC(s, out);
  return out;
}

// No size is passed, so dest must hold every unit FromC produces plus the terminator.
std::size_t istrcpyFromC(istr dest, const char* s) {
  if (!dest) return 0;
  if (!s) {
    dest[0] = 0;
    return 0;
  }
  return FromC(s, dest);
}

UInt32 istrtoc(char* dest, std::size_t size, cistr s) {
  if (!dest || size == 0) return 0;
  std::size_t pos = 0;
  if (s) {
    const bool decimal = (vokGetOutputFlags() & kVokDecimalEscapes) != 0;
    for (; *s; ++s) {
      if (*s <= 255) {
        // Running out of room at a plain unit cuts the text and still returns 0: "abcde" into 4
        // bytes gives "abc". Only an escape that does not fit returns an error.
        if (pos + 1 >= size) break;
        dest[pos++] = static_cast<char>(*s);
        continue;
      }
      char esc[64];
      // U+20AC becomes 8364 in decimal or 20ac in hex, between the prefix and the suffix.
      const int len = std::snprintf(esc, sizeof esc, decimal ? "%s%d%s" : "%s%04x%s", vokGetEscapePrefix(),
                                    static_cast<int>(*s), vokGetEscapeSuffix());
      if (len < 0 || pos + static_cast<std::size_t>(len) >= size) {
        dest[pos] = 0;
        VOK_SET_ERROR(kVokErrNoRoom, "istrtoc");
        return kVokErrNoRoom;
      }
      std::memcpy(dest + pos, esc, static_cast<std::size_t>(len));
      pos += static_cast<std::size_t>(len);
    }
  }
  dest[pos] = 0;
  return 0;
}

// ---- UTF-8 ----

namespace {

constexpr UInt32 kReplacement = 0xFFFD;

// Decodes one sequence at p; sets *cut when the text ended inside it (the
// missing bytes count as zero bits). Continuation bytes are not checked.
UInt32 DecodeOne(const Byte*& p, bool* cut) {
  // The lead byte gives the number of further bytes and the top bits. E2 82 AC starts with 2,
  // becomes 0x82 after the second byte and 0x20AC after the third.
  const Byte lead = *p++;
  int more = 0;
  UInt32 cp = lead;
  if (lead >= 0xF0) {
    more = 3;
    cp = lead & 0x07;
  } else if (lead >= 0xE0) {
    more = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xC0) {
    more = 1;
    cp = lead & 0x1F;
  }
  for (; more > 0; --more) {
    // The zero is not consumed, so the walk ends there and never steps past the terminator. E2 82
    // alone gives 0x82 shifted by 6, or 0x2080.
    if (!*p) {
      cp <<= 6 * more;
      *cut = true;
      break;
    }
    cp = cp << 6 | (*p++ & 0x3F);
  }
  return cp;
}

template <typename Emit>
void WalkUtf8(const char* utf8, Emit emit) {
  const Byte* p = reinterpret_cast<const Byte*>(utf8);
  bool cut = false;
  while (*p && !cut) emit(DecodeOne(p, &cut));
}

// The limits must match the branches of PutUtf8, since buffers are sized from this count.
std::size_t Utf8Length(UInt32 cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

// Writes no terminator and checks no room; the returned pointer is where the next character goes.
char* PutUtf8(char* out, UInt32 cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | cp >> 6);
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | cp >> 12);
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | cp >> 18);
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The code point of the unit at s[i], joining a surrogate pair (advancing
// i past its second unit); a lone surrogate is U+FFFD.
UInt32 NextCodePoint(cistr s, std::size_t& i) {
  const UInt32 u = s[i];
  // Looking one unit ahead stays inside the text, as s[i] is not zero and the terminator at worst
  // follows it.
  if (u >= 0xD800 && u <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    const UInt32 cp = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    // Skips the second half only; the caller's loop makes the usual step for the first.
    ++i;
    return cp;
  }
  if (u >= 0xD800 && u <= 0xDFFF) return kReplacement;
  return u;
}

UInt32 WideCodePoint(UInt32 u) {
  if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return kReplacement;
  return u;
}

}  // namespace

istr utf8toistrAlloc(const char* utf8) {
  if (!utf8) return nullptr;
  std::size_t n = 0;
  // Must make the same choice as the writing pass below. Values above 0x10FFFF count as one unit
  // because they end up as U+FFFD.
  WalkUtf8(utf8, [&](UInt32 cp) { n += cp >= 0x10000 && cp <= 0x10FFFF ? 2 : 1; });
  istr out = static_cast<istr>(vokMalloc(2 * (n + 1), "utf8toistrAlloc"));
  if (!out) return nullptr;
  std::size_t i = 0;
  WalkUtf8(utf8, [&](UInt32 cp) {
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // Undoes the sum in NextCodePoint: U+10000 becomes 0 here and is written as D800 DC00.
      cp -= 0x10000;
      out[i++] = static_cast<UInt16>(0xD800 + (cp >> 10));
      out[i++] = static_cast<UInt16>(0xDC00 + (cp & 0x3FF));
    } else {
      out[i++] = static_cast<UInt16>(cp > 0xFFFF ? kReplacement : cp);
    }
  });
  out[i] = 0;
  return out;
}

UInt32* utf8towcharAlloc(const char* utf8) {
  if (!utf8) return nullptr;
  std::size_t n = 0;
  WalkUtf8(utf8, [&](UInt32) { ++n; });
  UInt32* out = static_cast<UInt32*>(vokMalloc(4 * (n + 1), "utf8towcharAlloc"));
  if (!out) return nullptr;
  std::size_t i = 0;
  WalkUtf8(utf8, [&](UInt32 cp) { out[i++] = cp > 0x10FFFF ? kReplacement : cp; });
  out[i] = 0;
  return out;
}

std::size_t wcharlen(const UInt32* s) {
  std::size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

char* istrtoUTF8Alloc(cistr s) {
  if (!s) return nullptr;
  std::size_t bytes = 0;
  for (std::size_t i = 0; s[i]; ++i) bytes += Utf8Length(NextCodePoint(s, i));
  char* out = static_cast<char*>(vokMalloc(bytes + 1, "istrtoUTF8Alloc"));
  if (!out) {
    VOK_SET_ERROR(kVokErrNoMemory, "istrtoUTF8Alloc");
    return nullptr;
  }
  char* w = out;
  for (std::size_t i = 0; s[i]; ++i) w = PutUtf8(w, NextCodePoint(s, i));
  *w = 0;
  return out;
}

char* wchartoUTF8Alloc(const UInt32* s) {
  if (!s) return nullptr;
  std::size_t bytes = 0;
  for (std::size_t i = 0; s[i]; ++i) bytes += Utf8Length(WideCodePoint(s[i]));
  char* out = static_cast<char*>(vokMalloc(bytes + 1, "istrtoUTF8Alloc"));
  if (!out) {
    VOK_SET_ERROR(kVokErrNoMemory, "istrtoUTF8Alloc");
    return nullptr;
  }
  char* w = out;
  for (std::size_t i = 0; s[i]; ++i) w = PutUtf8(w, WideCodePoint(s[i]));
  *w = 0;
  return out;
}

char* wchartoUTF8(char* dest, std::size_t size, const UInt32* s) {
  if (!dest || !s) return nullptr;
  if (size == 0) return dest;
  std::size_t pos = 0;
  for (std::size_t i = 0; s[i]; ++i) {
    const UInt32 cp = WideCodePoint(s[i]);
    // Using >= reserves the terminator's byte and keeps characters whole: a three-byte character
    // fits when size is 4, but with size 3 the result is empty.
    if (pos + Utf8Length(cp) >= size) break;
    pos = static_cast<std::size_t>(PutUtf8(dest + pos, cp) - dest);
  }
  dest[pos] = 0;
  return dest;
}

}  // namespace zel
