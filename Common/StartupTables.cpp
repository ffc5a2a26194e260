/*
 * Answers character and font-weight lookups from constant tables. The file-name test indexes a
 * 256-entry table filled at compile time, and the two font functions convert between tokens and
 * slots of one packed string.
 */
#include "Common/StartupTables.h"

#include <array>

namespace zel {
namespace Common {
namespace {

// Membership table of the file-name pattern's characters, built at compile
// time.
constexpr std::array<bool, 256> MakeSpecialTable() {
  std::array<bool, 256> table{};
  // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
  for (const char* p = kFileNameSpecials; *p != '\0'; ++p) table[static_cast<unsigned char>(*p)] = true;
  return table;
}
constexpr std::array<bool, 256> kSpecialTable = MakeSpecialTable();

}  // namespace

bool IsFileNameSpecial(char ch) noexcept { return kSpecialTable[static_cast<unsigned char>(ch)]; }

std::string ReplaceFileNameSpecials(StringRef text) {
  std::string out;
  out.reserve(text.size());
  // An underscore already in the text is not part of a run, so "a_.b" gives "a__b".
  bool in_run = false;
  for (char ch : text) {
    if (IsFileNameSpecial(ch)) {
      if (!in_run) out.push_back('_');
      in_run = true;
    } else {
      out.push_back(ch);
      in_run = false;
    }
  }
  return out;
}

int FindFontStyleSlot(StringRef token, bool& italic) noexcept {
  italic = false;
  StringRef weight = token;
  if (weight.EndsWithChar('I')) {
    italic = true;
    weight.RemoveSuffix(1);
  }
  if (weight.size() < 3 || weight.size() > 4) return -1;
  for (int slot = 0; slot < kFontStyleSlotCount; ++slot) {
    // Only the last slot compares four characters: "1000I" loses its 'I' and matches slot 9, while
    // "700I" becomes "700" and matches slot 6.
    const UInt32 width = slot == kFontStyleSlotCount - 1 ? 4u : 3u;
    if (weight == StringRef(kFontStyleTokens + slot * 4, width)) return slot;
  }
  return -1;
}

std::string FontStyleSlotText(int slot, bool italic) {
  if (slot < 0 || slot >= kFontStyleSlotCount) return std::string();
  const size_t width = slot == kFontStyleSlotCount - 1 ? 4 : 3;
  std::string text(kFontStyleTokens + slot * 4, width);
  if (italic) text.push_back('I');
  return text;
}

}  // namespace Common
}  // namespace zel
