// Character-level answers of engine fonts beyond availability: the Unicode
// of a code and of a text, the raw code of a Unicode value, the expansion
// of codes through a character map, and advance widths. Every answer is
// cached in the font, since editing asks the same ones on every keystroke.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "global/VokError.h"
#include "global/VokOutputMap.h"
#include "global/VokUtil.h"
#include "qzd/QZCMap.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlyphTables.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZUnicodeTables.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

constexpr UInt16 kPlaceholder = 0xE501;
// The longest expansion qzFontExpandCodes asks a character map for; its byte text has one more
// place for the closing zero.
constexpr int kMaxValues = 100;
// A cached answer of no code.
constexpr UInt32 kNoCode = 0xFFFFFFFFu;

// The count is set here to the number of records, so callers can loop over the result at once; a
// failed creation passes on as null.
QZChars* Make(const std::vector<QZCharRecord>& items) {
  QZChars* s = qzCharsCreateFrom(nullptr, items.data(), items.size());
  if (s) s->count = items.size();
  return s;
}

// Value and raw both get the code because the readers differ: qzFontExpandCodes and
// qzFontCopyMarkingMissing look at value, qzFontExpandToUnicode at raw. Only 16 bits are kept, so
// 0x10041 would be asked as 0x41.
QZChars* OneChar(UInt32 code) {
  QZCharRecord r{};
  r.value = r.raw = static_cast<UInt16>(code);
  return Make({r});
}

// The font's Unicode map: of the engine's list of maps (patterns with
// their maps), the one whose pattern best matches the font's base name.
const VOKOutputMap* UnicodeMapOf(PDF::VokFont* font) {
  if (!font || font->IsEditFont() || !qzdGetGlobal()) return nullptr;
  const auto* list = static_cast<const VOKMatchEntry*>(qzdGetUnicodeMapList());
  if (!list) return nullptr;
  char name[kQZFontNameRoom] = "";
  qzFontGetBaseName(font, name, sizeof name);
  return static_cast<const VOKOutputMap*>(vokFindBestMatch(list, name));
}

// Whether the code is known to be missing. A stored state of 2 means not asked yet, and only then
// is the font asked; an answer of "cannot tell" counts as present here, since just 73 becomes 0.
// The font must not be null.
bool MissingState(PDF::VokFont* font, UInt32 code) {
  Int32 state = 2;
  if (code < 256) state = font->CharStates()[code];
  else if (std::find(font->MissingHighCodes().begin(), font->MissingHighCodes().end(), code) !=
           font->MissingHighCodes().end())
    state = 0;
  if (state == 2) state = qzFontCheckChar(font, code) == kQZCharMissing ? 0 : 1;
  return state == 0;
}

}  // namespace

UInt32 qzFontCheckChar(PDF::VokFont* font, UInt32 code, bool is_unicode) {
  // Without a font there is nothing to convert with, so the value goes on unconverted to the
  // two-argument form.
  if (is_unicode && font) {
    const Int32 raw = qzFontCodeForUnicode(font, code);
    if (raw < 0) {
      VOK_SET_ERROR(26, "Font has no raw Font");
      return 26;
    }
    code = static_cast<UInt32>(raw);
  }
  return qzFontCheckChar(font, code);
}

UInt32 qzFontRequireChar(PDF::VokFont* font, UInt32 value) {
  if (qzVokFontCodeForUnicode(font, value) >= 0) return 0;
  VOK_SET_ERROR(26, "No such character in font");
  return 26;
}

QZChars* qzFontMapTextThroughUnicodeMap(PDF::VokFont* font, const QZChars* text) {
  if (!font || !text) return nullptr;
  const VOKOutputMap* map = UnicodeMapOf(font);
  if (!map) return nullptr;
  // Asks for two characters per input character and ten more, so a text of 5 asks for 20. The
  // count starts at 0 because the check after the mapping reads it to see whether anything was
  // written.
  QZChars* out = qzCharsCreate(nullptr, 2 * text->count + 10);
  if (!out) return nullptr;
  out->count = 0;
  // A mapping that fails after writing some characters still gives those. Only a failure with
  // nothing written gives null, on which qzFontTextToUnicode goes on to the library font's own
  // Unicode.
  if (vokOutputMapApply(map, out, text, qzFontCodeTextCallback, font) != 0 && out->count == 0) {
    qzCharsFree(out);
    return nullptr;
  }
  return out;
}

UInt16* qzFontCodeTextCallback(UInt16 code, void* user) {
  auto* font = static_cast<PDF::VokFont*>(user);
  QZChars* one = OneChar(code);
  if (!one) return nullptr;
  QZChars* mapped = nullptr;
  // A character map, when there is one, has the sole say: if it yields null, the marking branch is
  // not tried. Without a font the marking branch works on a plain copy.
  if (QZCMap* cmap = font ? font->CharMap() : nullptr) {
    mapped = qzFontExpandCodes(cmap, font, one);
  } else if (QZChars* marked = qzFontCopyMarkingMissing(font, one)) {
    mapped = qzCharsToUnicode(marked);
    qzCharsFree(marked);
  }
  qzCharsFree(one);
  if (!mapped) return nullptr;
  UInt16* text = istrdupcs(mapped, nullptr, "qzFontCodeTextCallback");
  qzCharsFree(mapped);
  return text;
}

// Codes of the edit-control font stand for themselves, so its text is only cloned. For other fonts
// the engine's Unicode map goes first and the library font is asked when that gives null. The
// result is always a new string, or null, and belongs to the caller.
QZChars* qzFontTextToUnicode(PDF::VokFont* font, const QZChars* text) {
  if (!text) return nullptr;
  if (!font || font->IsEditFont()) return qzCharsClone(text, nullptr);
  if (QZChars* mapped = qzFontMapTextThroughUnicodeMap(font, text)) return mapped;
  return qzFontExpandToUnicode(font, text, true);
}

UInt16 qzFontUnicodeOfCode(PDF::VokFont* font, UInt32 code) {
  if (!font) return static_cast<UInt16>(code);
  if (code == kPlaceholder) return 32;
  if (font->IsEditFont()) return static_cast<UInt16>(code);
  // A 0 in the cache means not asked yet, so a value of 0 can never be a cached answer.
  if (code < 256 && font->UnicodeCache()[code] != 0) return font->UnicodeCache()[code];
  QZChars* one = OneChar(code);
  QZChars* u = one ? qzFontTextToUnicode(font, one) : nullptr;
  qzCharsFree(one);
  if (!u) return 0;
  // Only the first character is reported. A ligature code that reads as "fi" gives "f", and is not
  // cached because the cache has room for one value and could not tell it from a true "f". An
  // empty text gives 0, which is then raised to 32 and not cached either.
  UInt16 value = u->count > 0 ? u->chars[0].value : 0;
  const bool single = u->count == 1;
  qzCharsFree(u);
  if (value < 32) value = 32;
  if (code > 32 && code < 256 && single) font->UnicodeCache()[code] = value;
  return value;
}

UInt16* qzFontUnicodeTextOfCode(PDF::VokFont* font, UInt32 code, bool keep_missing) {
  auto text = [](const std::vector<UInt16>& units) {
    auto* out = static_cast<UInt16*>(vokMalloc((units.size() + 1) * sizeof(UInt16), "qzFontUnicodeTextOfCode"));
    if (!out) return out;
    for (size_t i = 0; i < units.size(); ++i) out[i] = units[i];
    out[units.size()] = 0;
    return out;
  };
  if (code == kPlaceholder) return text({32});
  if (!font || font->IsEditFont()) return text({static_cast<UInt16>(code)});
  // The cache is shared with qzFontUnicodeOfCode, so an answer found by either serves both.
  if (code > 31 && code < 256 && font->UnicodeCache()[code] != 0) return text({font->UnicodeCache()[code]});
  QZChars* one = OneChar(code);
  QZChars* u = one ? qzFontTextToUnicode(font, one) : nullptr;
  qzCharsFree(one);
  // A code without any Unicode gives a text holding only the closing zero; null is left to mean
  // that the allocation failed.
  if (!u) return text({});
  std::vector<UInt16> units;
  // A code of several characters is copied whole: it is neither checked for missing characters nor
  // cached, as a cache entry holds one value.
  if (u->count > 1) {
    for (UInt64 i = 0; i < u->count; ++i) units.push_back(u->chars[i].value);
  } else if (u->count == 1) {
    qzFontMarkMissing(font, u, keep_missing);
    UInt16 v = u->chars[0].value;
    // The placeholder stays out of the cache here, because it says that the glyph is missing and
    // not what the code means. The caller gets a space for it.
    if (code > 32 && code < 256 && v != kPlaceholder) font->UnicodeCache()[code] = v;
    units.push_back(v == kPlaceholder ? 32 : v);
  }
  qzCharsFree(u);
  return text(units);
}

// Works in place and changes only the value; raw code and box stay, so the character can still be
// traced to its code.
void qzFontMarkMissing(PDF::VokFont* font, QZChars* text, bool keep_missing) {
  if (!font || !text) return;
  for (UInt64 i = 0; i < text->count; ++i) {
    QZCharRecord& r = text->chars[i];
    // keep_missing switches off only the availability question. A raw placeholder and any
    // character of the edit-control font count as missing regardless of it.
    const bool missing = r.raw == kPlaceholder || font->IsEditFont() || (!keep_missing && MissingState(font, r.raw));
    if (!missing || r.value == 32) continue;
    const UInt16 u = qzFontUnicodeOfCode(font, r.value);
    // A character that reads as a space or as a right-to-left character keeps its value even when
    // it counts as missing.
    if (u != kPlaceholder && u != 32 && !vokIsRTLChar(u)) r.value = kPlaceholder;
  }
}

// Takes each character's value as its code, where qzFontMarkMissing goes by raw. The source text
// is left alone and, without a font, the copy comes back unmarked.
QZChars* qzFontCopyMarkingMissing(PDF::VokFont* font, const QZChars* text) {
  if (!text) return nullptr;
  QZChars* copy = qzCharsClone(text, nullptr);
  if (!copy || !font) return copy;
  // A space stays a space, since there is no glyph whose absence would show.
  auto mark = [](QZCharRecord& r) { r.value = r.value == 32 ? 32 : kPlaceholder; };
  for (UInt64 i = 0; i < copy->count; ++i) {
    QZCharRecord& r = copy->chars[i];
    if (r.value == kPlaceholder || font->IsEditFont()) {
      mark(r);
      continue;
    }
    const UInt32 v = r.value;
    Int32 state = v < 256 ? font->CharStates()[v] : 2;
    if (v >= 256 && std::find(font->MissingHighCodes().begin(), font->MissingHighCodes().end(), v) !=
                        font->MissingHighCodes().end())
      state = 0;
    if (state == 2) {
      // Not yet settled: asked now, but counted present while a glyph
      // test is under way.
      if (qzFontGlyphTestDepth() != 0) {
        // The glyph test can lead back here through the Unicode lookups; asking again at that
        // point would nest one test in another. This assumed state is local and is not recorded in
        // the font.
        state = 1;
      } else {
        const UInt32 c = qzFontCheckChar(font, v);
        state = c == 0 ? 1 : (c == kQZCharMissing ? 0 : 2);
      }
    }
    // A state still at 2 after the question means the font cannot tell, and such a character is
    // left unmarked.
    if (state == 0) mark(r);
  }
  return copy;
}

Int32 qzFontCodeForUnicode(PDF::VokFont* font, UInt32 value) {
  if (!font) return -1;
  if (font->IsEditFont()) return static_cast<Int32>(value);
  // Answers are cached, a value the font cannot show included, since the
  // editing loop asks again for every keystroke.
  const UInt32 cached = qzVokFontLutGet(font, value);
  // The table holds three kinds of entry: 0 for not asked, 0xFFFFFFFF for asked without result,
  // and otherwise the code.
  if (cached != 0) return cached == kNoCode ? -1 : static_cast<Int32>(cached);
  Int32 candidate = -1;
  try {
    // The font's Unicode map answers first: the code it replaces by
    // exactly this value.
    const VOKOutputMap* unimap = UnicodeMapOf(font);
    bool settled = false;
    if (unimap) {
      const UInt16 one[2] = {static_cast<UInt16>(value), 0};
      const Int32 code = vokOutputMapFind(unimap, one);
      // Only this answer skips the steps up to the single-byte lookup. The placeholder is no real
      // code, so finding it counts as finding nothing.
      if (code >= 0 && code != kPlaceholder) candidate = code, settled = true;
    }
    if (!settled) {
      const Int32 reverse = qzVokFontCodeForUnicode(font, value);
      if (reverse >= 0) {
        const auto& u = font->UnicodeOf(static_cast<UInt32>(reverse));
        // The reverse answer is checked forwards: the code must read as exactly this one value and
        // have an advance. A code that reads as "fi" is therefore not taken for "f".
        if (u.size() == 1 && u[0] == value && font->AdvanceOf(static_cast<UInt32>(reverse)) != 0) candidate = reverse;
      }
      if (candidate < 0 && font->CharMap()) {
        const Int32 code = qzCMapFromUnicode(font->CharMap(), font, static_cast<UInt16>(value));
        UInt16 mapped[3] = {0, 0, 0};
        // The code from the character map is held against the Unicode map, which has precedence.
        // If that map turns the code into something other than this one value, the code is
        // refused; a negative count means that the map has no entry, and the code stands.
        const Int32 units = code != -1 && unimap ? vokOutputMapGet(unimap, static_cast<UInt16>(code), mapped, 3) : -1;
        if (units >= 0 && !(units == 1 && mapped[0] == value)) {
          qzTrace("Input map overrides unimap for raw %d\n", code);
        } else if (code != -1) {
          candidate = code;
        }
      }
      settled = candidate >= 0;
    }
    const Int32 kind = qzVokFontKind(font);
    // Type 0 and CID fonts (24, 8, 16) stop here with no code, since the steps below work with
    // single-byte codes.
    if (!settled && kind != 24 && kind != 8 && kind != 16) {
      // A value above 255 goes by its glyph-name number, else by the
      // single-byte code that stands for it, else by itself.
      Int32 lookup = static_cast<Int32>(value);
      if (value > 255) {
        lookup = qzGlyphListFindUnicode(value);
        if (lookup < 0) lookup = qzUnicodeTableFind(static_cast<UInt16>(value));
        // With no number in either table the value itself becomes the code. A number above 255, in
        // contrast, passes neither this line nor the next test and leaves the result at -1.
        if (lookup < 0) candidate = static_cast<Int32>(value);
      }
      if (lookup >= 0 && lookup <= 255) {
        UInt32 code = 0;
        candidate = qzVokFontCodeFor(font, static_cast<UInt32>(lookup), &code)
                        ? static_cast<Int32>(qzFontFoundCode(font, &code))
                        : -1;
      }
    }
  } catch (const std::exception&) {
    candidate = -1;
  }
  // Code 0 is returned but not stored, because a 0 in the table reads as not asked. Values from
  // 0x10000 up are not stored either, and nothing is stored while the error is 78.
  if (vokGetError() != 78 && candidate != 0 && value < 0x10000)
    qzMappedUnicodeLutSet(font, value, candidate < 0 ? kNoCode : static_cast<UInt32>(candidate));
  return candidate;
}

// Reads each character's value as the code to expand. Codes for which the map has nothing are
// dropped, so the result can be shorter than the text as well as longer.
QZChars* qzFontExpandCodes(QZCMap* map, PDF::VokFont* font, const QZChars* text) {
  if (!map || !text) return nullptr;
  std::vector<QZCharRecord> items;
  items.reserve(static_cast<size_t>(2 * text->count + 10));
  for (UInt64 i = 0; i < text->count; ++i) {
    const QZCharRecord& in = text->chars[i];
    UInt16 values[kMaxValues];
    const int w = qzCMapToUnicode(map, font, values, kMaxValues, in.value);
    if (w <= 0) continue;
    QZCharRecord r = in;
    if (w == 1) {
      r.value = values[0];
      items.push_back(r);
      continue;
    }
    char bytes[kMaxValues + 1];
    // The composite lookup takes a byte text, so each value gives its low byte: 0x66 and 0x69
    // become "fi".
    for (int k = 0; k < w; ++k) bytes[k] = static_cast<char>(values[k] & 0xFF);
    bytes[w] = 0;
    const Int32 composite = qzCompositeCharLookup(bytes);
    if (composite >= 0) {
      r.value = static_cast<UInt16>(composite);
      items.push_back(r);
      continue;
    }
    // A box from 10 to 16 with three values is cut into 10 to 12, 12 to 14 and 14 to 16. Each part
    // is a copy of the source record and so keeps its raw code.
    const float part = (in.x1 - in.x0) / static_cast<float>(w);
    for (int k = 0; k < w; ++k) {
      r.value = values[k];
      r.x0 = in.x0 + static_cast<float>(k) * part;
      r.x1 = r.x0 + part;
      items.push_back(r);
    }
  }
  return Make(items);
}

QZChars* qzFontExpandToUnicode(PDF::VokFont* font, const QZChars* text, bool as_text) {
  if (!font || !text) return nullptr;
  constexpr size_t kMaxUnits = 10;
  std::vector<QZCharRecord> items;
  try {
    for (UInt64 i = 0; i < text->count; ++i) {
      const QZCharRecord& in = text->chars[i];
      std::vector<UInt16> units = font->UnicodeOf(in.raw);
      // Cutting to ten units keeps the byte text below within its eleven bytes, closing zero
      // included.
      if (units.size() > kMaxUnits) units.resize(kMaxUnits);
      if (units.empty()) continue;
      if (units.size() > 1 && !as_text) {
        char bytes[kMaxUnits + 1];
        for (size_t k = 0; k < units.size(); ++k) bytes[k] = static_cast<char>(units[k] & 0xFF);
        bytes[units.size()] = 0;
        const Int32 composite = qzCompositeCharLookup(bytes);
        if (composite >= 0) units.assign(1, static_cast<UInt16>(composite));
      }
      for (UInt16 u : units) {
        // Each unit is a copy of the source with its whole box; unlike in qzFontExpandCodes, the
        // width is not divided among the units.
        QZCharRecord r = in;
        if (as_text || !(u >= 0xE000 && u <= 0xF8FF)) r.value = u;
        items.push_back(r);
      }
    }
  } catch (const std::exception&) {
    // A failure on one character drops the whole result, so no caller takes a partial text for a
    // full one.
    return nullptr;
  }
  return Make(items);
}

float qzFontCharWidth(PDF::VokFont* font, UInt32 code, UInt32 value, Int32* missing, Int32* edit_font) {
  if (missing) *missing = 0;
  if (edit_font) *edit_font = font && font->IsEditFont() ? 1 : 0;
  if (!font) return 0;
  auto& cache = font->WidthCache();
  auto it = cache.find(code);
  // Only a width above 0 counts as a hit; a cached 0 is asked again. A hit reports the code as not
  // missing.
  if (it != cache.end() && it->second > 0) return it->second;
  Int32 flag = 0;
  float w = qzVokFontWidthChecked(font, code, &flag);
  // A width that is infinite or not a number would spoil every sum it enters, and counts as 0.
  if (!std::isfinite(w)) w = 0;
  if (missing) *missing = flag;
  if ((flag || w == 0) && value != 32 && qzFontUnicodeOfCode(font, code) == 0xA0) {
    const Int32 space = qzFontCodeForUnicode(font, 32);
    // The space's width is asked without a flag, so *missing keeps the answer for the code itself.
    if (space >= 0) w = qzVokFontWidthChecked(font, static_cast<UInt32>(space), nullptr);
  }
  // A flagged width is left out of the cache when the caller asks for the flag, because a cache
  // hit would report 0 for it.
  if (!(missing && *missing)) cache[code] = w;
  return w;
}

float qzFontCharAdvance(PDF::VokFont* font, Int32 code, Int32* missing) {
  if (missing) *missing = 0;
  // -1 is the "no code" answer of qzFontCodeForUnicode, which may thus be passed in directly; it
  // has no advance and is not reported as missing.
  if (code == -1 || !font) return 0;
  const UInt32 c = static_cast<UInt32>(code);
  const UInt32 value = font->IsEditFont() ? c : qzFontUnicodeOfCode(font, c);
  const float w = qzFontCharWidth(font, c, value, missing, nullptr);
  // A zero width falls back to the font's default width. For the edit-control font a zero is taken
  // as meant, except for the placeholder.
  if (w == 0 && (!font->IsEditFont() || c == kPlaceholder)) return static_cast<float>(qzVokFontDefaultWidth(font));
  return w;
}

}  // namespace zel
