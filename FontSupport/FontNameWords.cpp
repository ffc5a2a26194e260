/*
 * Takes a font name apart into a FontRequest and supplies the words to put one together again.
 * BeginName resets the request and cuts the prefix, ApplyRegionTag takes off trailing capitals,
 * and the style word parser turns words into weight and slant or hands them back to the family
 * name. The request carries the state between them, so BeginName has to come first. The suffix
 * functions read a filled request and return literals that outlive it.
 */
#include "FontSupport/FontNameWords.h"

#include <vector>

#include "FontSupport/FontRequest.h"

namespace zel::FontSupport {

namespace {

bool IsUpper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) noexcept { return c >= 'a' && c <= 'z'; }

bool Is(StringRef part, StringRef word) { return part.EqualsIgnoreCase(word); }

// The words of a text split at `sep`, empty pieces skipped.
std::vector<StringRef> SplitSkippingEmpty(StringRef text, char sep) {
  std::vector<StringRef> pieces;
  StringRef rest = text;
  while (!rest.empty()) {
    const StringPair p = rest.SplitAtChar(sep);
    if (!p.first.empty()) pieces.push_back(p.first);
    // A first piece as long as the rest means there was no separator, so nothing is left to split.
    if (p.first.size() == rest.size()) break;
    rest = p.second;
  }
  return pieces;
}

}  // namespace

// "ABCDEF+Arial" becomes "Arial"; only the place of the plus is tested. The request is cleared
// before name is read, so name must not point into its texts. "MS-" stays in the name, and the tag
// set for it keeps ApplyRegionTag from acting later.
StringRef BeginName(FontRequest& request, StringRef name) {
  request.SetRegionTag(StringRef());
  request.SetFamilyName(StringRef());
  if (name.size() > 7 && name[6] == '+') name.RemovePrefix(7);
  if (name.StartsWith("MS-")) request.SetRegionTag("MS");
  return name;
}

// "ArialMT" gives the tag "MT" and returns "Arial". The whole run is cut but only three letters
// are kept, so "FontABCD" gives "ABC" and "Font". A run after a digit or hyphen, an all-capital
// text and "UI" are left alone, as is any text once a tag is set.
StringRef ApplyRegionTag(FontRequest& request, StringRef text) {
  if (!request.GetRegionTag().empty() || text.empty()) return text;
  if (!IsUpper(text[text.size() - 1])) return text;
  UInt32 i = text.size();
  while (i > 0 && IsUpper(text[i - 1])) --i;
  if (i == 0) return text;  // all capitals
  const char before = text[i - 1];
  if (!IsLower(before) && before != ' ') return text;
  const StringRef run = text.SubStr(static_cast<int>(i));
  if (run == StringRef("UI")) return text;
  request.SetRegionTag(run.SubStr(0, 3));
  return text.SubStr(0, i);
}

void ApplySerifWords(FontRequest& request) {
  const StringRef family = request.GetFamilyName();
  // Tested before the serif words because "Sans Serif" contains both.
  for (const char* word : {"Gothic", "Grotesk", "sans", "Sans"}) {
    if (family.Contains(StringRef(word))) {
      request.ClearStyleBits(FontRequest::kSerif);
      return;
    }
  }
  for (const char* word : {"Serif", "Times", "Garamond", "Caslon"}) {
    if (family.Contains(StringRef(word))) {
      request.SetWeight(FontRequest::kSerif);
      return;
    }
  }
}

void ParseStyleWords(FontRequest& request, StringRef style) {
  const std::vector<StringRef> pieces = SplitSkippingEmpty(style, ' ');
  ParseStyleWordPieces(request, pieces);
}

// A piece with no counted part goes back to the family name. The in_style flag lasts across
// pieces, so after a style word an unknown one is dropped: in "Foo Bold Bar", Foo joins the family
// and Bar does not. The semi and extra flags hold for one piece only.
void ParseStyleWordPieces(FontRequest& request, std::span<const StringRef> pieces) {
  bool in_style = false;
  for (size_t n = 0; n < pieces.size(); ++n) {
    const StringRef piece = pieces[n];
    StringRef word = piece;
    // Only the last word can carry a region tag: "BoldMT" sets "MT" and is read as "Bold".
    if (n + 1 == pieces.size() && piece.size() > 2) word = ApplyRegionTag(request, piece);

    bool semi = false;
    bool extra = false;
    UInt32 count = 0;
    auto counted = [&] {
      ++count;
      in_style = true;
    };
    auto counted_if_style = [&] {
      if (in_style) ++count;
    };
    auto set_class = [&](UInt16 k) { request.SetWeightClass(k); };

    StringRef rest = word;
    while (!rest.empty()) {
      const StringPair split = rest.SplitAtCaseChange();
      rest = split.second;
      const StringRef part = split.first.Trim(' ');
      const StringRef family = request.GetFamilyName();
      if (Is(part, "Semi") || Is(part, "Demi")) {
        semi = true;
        counted_if_style();
      } else if (Is(part, "Extra") || Is(part, "Ultra") || part == StringRef("Ult")) {
        extra = true;
        counted_if_style();
      } else if (Is(part, "Extrabold") || Is(part, "Heavy")) {
        set_class(FontRequest::kWeightHeavy);
        counted();
      } else if (Is(part, "Medium")) {
        set_class(FontRequest::kWeightMedium);
        counted();
      } else if (Is(part, "Roman")) {
        // "Times New Roman" must keep its last word, so there it does not count as a style.
        if (family == StringRef("Times New")) {
          counted_if_style();
        } else {
          counted();
        }
      } else if (Is(part, "Regular") || Is(part, "Reg")) {
        counted();
      } else if (Is(part, "Bold")) {
        if (semi) {
          set_class(FontRequest::kWeightSemiBold);
        } else if (extra) {
          set_class(FontRequest::kWeightHeavy);
        } else {
          set_class(FontRequest::kWeightBold);
        }
        if (extra) {
          in_style = !family.EqualsIgnoreCase("Rockwell");
          counted_if_style();
        } else {
          counted();
        }
      } else if (Is(part, "Black")) {
        set_class(FontRequest::kWeightBlack);
        // "Arial Black" and "Cooper Black" are family names. Leaving the word uncounted lets it
        // join the family while the weight class is still set, and GetWeightSuffix then sees the
        // ending and adds no second " Black".
        in_style = !family.EqualsIgnoreCase("Arial") && !family.EqualsIgnoreCase("Cooper");
        counted_if_style();
      } else if (Is(part, "Extralight")) {
        set_class(FontRequest::kWeightExtraLight);
        counted();
      } else if (Is(part, "Light") || part == StringRef("Lt")) {
        set_class(extra ? FontRequest::kWeightExtraLight : FontRequest::kWeightLight);
        counted();
      } else if (Is(part, "Thin")) {
        set_class(FontRequest::kWeightThin);
        counted();
      } else if (Is(part, "Italic")) {
        request.SetWeight(FontRequest::kItalic);
        counted();
      } else if (Is(part, "Oblique")) {
        request.SetWeight(FontRequest::kItalic);
        request.SetVariant(request.GetVariant() | FontRequest::kVariantOblique);
        counted();
      } else if (Is(part, "BoldItalic")) {
        set_class(FontRequest::kWeightBold);
        request.SetWeight(FontRequest::kItalic);
        counted();
      } else if (Is(part, "BoldOblique")) {
        set_class(FontRequest::kWeightBold);
        request.SetWeight(FontRequest::kItalic);
        request.SetVariant(request.GetVariant() | FontRequest::kVariantOblique);
        counted();
      } else if (Is(part, "Semibold") || Is(part, "Demibold")) {
        set_class(FontRequest::kWeightSemiBold);
        counted();
      } else {
        counted_if_style();
      }
    }

    if (count == 0) {
      StackBackedString<16>& family = request.MutableFamilyName();
      family.Append(" ");
      family.Append(piece);
    }
  }
}

// Allows at most one hyphen, as in "Arial-BoldMT", and no space; an empty name passes.
bool IsPostScriptShaped(StringRef name) noexcept {
  if (name.empty()) return true;
  if (name.Contains(' ')) return false;
  return name.CountChar('-') <= 1;
}

StringRef GetWeightSuffix(const FontRequest& request) noexcept {
  switch (request.GetWeightClass()) {
    case 1: return " Thin";
    case 2: return " ExtraLight";
    case 3: return " Light";
    case 4: return " Medium";
    case 5: return " SemiBold";
    case 6: return " Bold";
    case 7: return " Heavy";
    case 8: return request.GetFamilyName().EndsWith(" Black") ? StringRef() : StringRef(" Black");
    case 9: return " UltraBlack";
    default: return StringRef();
  }
}

StringRef GetItalicSuffix(const FontRequest& request) noexcept {
  if (!request.IsItalic()) return StringRef();
  return request.IsOblique() ? StringRef(" Oblique") : StringRef(" Italic");
}

// Looks at the slant only: an upright bold request gets " Regular" as well.
StringRef GetRegularSuffix(const FontRequest& request) noexcept {
  return request.IsItalic() ? StringRef() : StringRef(" Regular");
}

}  // namespace zel::FontSupport
