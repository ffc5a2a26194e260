/*
 * Supplies the small calculations that pagination and line building rely on, from character tests
 * and font requests to spacing and text joining. The functions stand alone and work on what the
 * caller passes, changing the request, face, map or sink in place where one is given. Spacing
 * results go through the ClampToUnits overloads, which turn negative values into 0 and cap large
 * ones.
 */
#include "Layout/Util/PaginationSupport.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "FontSupport/FontRequest.h"

namespace zel {
namespace Layout {
namespace {

Int64 RoundHalfEven(double v) { return static_cast<Int64>(std::nearbyint(v)); }

Int32 ClampToUnits(Int64 v) {
  if (v < 0) return 0;
  if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
  return static_cast<Int32>(v);
}

Int32 ClampToUnits(double v) {
  if (!(v > 0)) return 0;  // negative and NaN
  // Below this limit rounding gives at most 2147483647, so the cast fits.
  if (v >= 2147483647.0) return 0x7FFFFFFF;
  return static_cast<Int32>(RoundHalfEven(v));
}

}  // namespace

bool IsWideCharTail(UInt32 c) noexcept {
  return (c >= 0xFF61 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0x2A700 && c <= 0x2CEAF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

UInt32 MathDigitForm(UInt32 c, UInt8 text_class, bool bold) noexcept {
  switch (text_class) {
    // Each offset is the code point of the alphabet's zero minus 48: '0' here becomes 120782,
    // U+1D7CE. The character is not checked, so callers must pass '0' to '9'.
    case 3: return bold ? c + 120734 : c;
    case 4: return c + 120754;
    case 5: return c + 120774;
    case 6: return c + 120744;
    default: return c;
  }
}

bool StripStyleWordsFromFamily(FontSupport::FontRequest& request) {
  StringRef family = request.GetFamilyName();
  bool cut = false;
  // Italic is tested first, so a name ending in " bold italic" loses both words, while " italic
  // bold" loses just " bold".
  if (family.EndsWith(StringRef(" italic"))) {
    family = StringRef(family.Data(), family.size() - 7);
    request.SetWeight(FontSupport::FontRequest::kItalic);
    cut = true;
  }
  if (family.EndsWith(StringRef(" bold"))) {
    family = StringRef(family.Data(), family.size() - 5);
    // The weight is read before SetWeightClass asks for bold, so the test sees the request's
    // earlier value.
    if (request.GetWeight() <= 699) {
      request.SetNoSyntheticBold(true);
    }
    request.SetWeightClass(FontSupport::FontRequest::kWeightBold);
    cut = true;
  }
  if (cut) {
    // The shortened name may still point into the request's own text, so it is copied before the
    // name is replaced.
    const std::string rest = family.ToStdString();
    request.SetFamilyName(StringRef(rest));
  }
  return cut;
}

Int32 SpaceBeforeUnits(const SpaceBeforeSettings& style, double font_size) noexcept {
  // The settings rank automatic, lines, percent, points; the first one in use decides. Automatic
  // is 560 units, or 14 pt.
  if (style.automatic) return 560;
  if (style.lines != 0) {
    // Signed so that a negative setting cannot wrap into a huge space.
    const Int64 size_units = RoundHalfEven(font_size * 40);
    // The division drops the fraction: 33 hundredths at 10.5 pt is 33 * 420 / 100 = 138.
    return ClampToUnits(Int64{style.lines} * size_units / 100);
  }
  if (style.percent != 0) return ClampToUnits(style.percent * 0.0012 * font_size * 40);
  return ClampToUnits(style.points * 40);
}

bool SyncShapingFace(iShapingFace* face, UInt64 wanted_size, UInt32 resolution) {
  if (face == nullptr) return false;
  if (face->CharSize() != wanted_size) {
    face->SetResolution(resolution);
    face->SetCharSize(wanted_size);
    return true;
  }
  if (face->Resolution() != resolution) face->SetResolution(resolution);
  return false;
}

namespace {

template <class Map>
void RollEntries(Map& fields) {
  for (auto& entry : fields) {
    auto& texts = entry.second;
    if (texts.first.empty()) {
      // The first text is empty here, so the swap also empties the second: ("", "B") becomes ("B",
      // ""), while ("A", "B") becomes ("A", "").
      texts.first.swap(texts.second);
    } else {
      texts.second.clear();
    }
  }
}

}  // namespace

void RollFieldValues(FieldTextMap& fields) { RollEntries(fields); }
void RollFieldValues(NamedFieldTextMap& fields) { RollEntries(fields); }

void JoinWithSeparator(iTextOutputSink& sink, StringRef separator, const std::vector<StringRef>& texts) {
  if (texts.empty()) {
    sink.Complete();
    return;
  }
  // The early return above keeps size() - 1 from wrapping. "a", "bc" and an empty text joined by
  // ", " need 4 + 3 = 7 bytes.
  UInt64 total = UInt64{separator.size()} * (texts.size() - 1);
  for (const StringRef& t : texts) total += t.size();
  // Checked in 64 bits before the size is narrowed for the sink; on a throw the sink is neither
  // asked for a buffer nor completed.
  if (total > kMaxBufferBytes) {
    throw Common::BadAllocException("total <= kMaxBufferBytes", __LINE__, "Layout/Util/PaginationSupport",
                                    "JoinWithSeparator", "Bad Allocation", Common::Exception::Code(0));
  }
  const UInt64 hint = UInt64{9} * texts.size();
  char* out = sink.RequestBuffer(static_cast<UInt32>(total),
                                 static_cast<UInt32>(hint > 0xFFFFFFFFu ? 0xFFFFFFFFu : hint));
  // Without a buffer nothing is written, but the sink is still completed.
  if (out != nullptr) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i != 0 && !separator.empty()) {
        std::memcpy(out, separator.Data(), separator.size());
        out += separator.size();
      }
      if (!texts[i].empty()) {
        std::memcpy(out, texts[i].Data(), texts[i].size());
        out += texts[i].size();
      }
    }
  }
  sink.Complete();
}

StringRef VisibleRunText(StringRef text, UInt32 span_count, UInt32 first_length, UInt64 last_end, bool first_marked) {
  if (span_count == 0) return StringRef(text.Data(), 0);
  const UInt32 end = last_end < text.size() ? static_cast<UInt32>(last_end) : text.size();
  UInt32 start = 0;
  // Capping the start at the end keeps the length from wrapping below 0. With 20 bytes, a last end
  // of 12 and a marked first span of 3, bytes 3 to 11 remain.
  if (span_count >= 2 && first_marked) start = first_length < end ? first_length : end;
  return StringRef(text.Data() + start, end - start);
}

}  // namespace Layout
}  // namespace zel
