/*
 * Chooses an installed font for a request by scoring the fonts of the global fontconfig set and
 * opens the winner through the face cache. ChooseFont turns the request into a fontconfig pattern,
 * FindBestFontPattern lets the configuration rewrite it, and ScoreFontSet runs ScoreFont over the
 * set; a lower score is better and 0 is a perfect match. The set, the family index and the
 * configuration are shared state guarded by the mutex of FontConfigState. The entry points
 * therefore wait for the set-up first, then take the mutex and hold it for the whole choice.
 */
#include "PDF/Font/FontConfigFontProvider.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "Common/FuzzyMatch.h"
#include "FontSupport/FontData.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontConfigSetup.h"

namespace zel {
namespace PDF {

using FontSupport::FontRequest;

namespace fc_impl {
namespace {

constexpr char kSeparators[] = " _-.,";

// strchr also finds the terminating zero of kSeparators, so '\0' has to be ruled out separately.
bool IsSeparator(char c) noexcept { return std::strchr(kSeparators, c) != nullptr && c != '\0'; }
char Lower(char c) noexcept { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualsIgnoringCase(StringRef a, StringRef b) noexcept {
  if (a.size() != b.size()) return false;
  for (UInt32 i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Both directions through the common scorer: the larger score and run.
FuzzyScore FuzzyMatchBothWays(StringRef a, StringRef b) {
  Common::FuzzyMatchWeights weights;
  FuzzyScore out;
  // The scorer leaves the longest run in the weights object, which is why that object is local to
  // each call and read back afterwards.
  Common::FuzzyMatchBoth(weights, a, b, out.score);
  out.longest_run = weights.longest_run;
  return out;
}

}  // namespace

// `name` is the wanted family and `family` the one a font offers. A look-alike score replaces the
// direct one only when it is strictly higher, and then its run comes along, so score and run
// always belong to the same comparison.
FuzzyScore NameSimilarity(StringRef family, StringRef name) {
  FuzzyScore best = FuzzyMatchBothWays(name, family);
  FuzzyScore extra;
  if (EqualsIgnoringCase(name, "Helvetica")) {
    extra = FuzzyMatchBothWays("Arial He", family);
  } else if (name.size() >= 5 && EqualsIgnoringCase(name.SubStr(0, 5), "Arial") && !name.Contains(StringRef("nicode"))) {
    extra = FuzzyMatchBothWays("Arimo a", family);
  }
  return extra.score > best.score ? extra : best;
}

// Levenshtein distance d, computed with two rows, less a rebate that grows with the common prefix
// p: the rebate is d * p / (p + d), rounded. "Arial" against "Arimo" has d = 2 and p = 3, so the
// rebate is 1.2, rounded to 1, and the result is 1. Without a common prefix the full distance
// stays. A result of 0 does not prove equal names: "Arial" against "Ariel" has d = 1 and p = 3,
// the rebate 0.75 rounds to 1, and 0 is left.
int StrictNameDistance(StringRef family, StringRef name) {
  const UInt32 n = name.size();
  std::vector<int> row(n + 1), next(n + 1);
  for (UInt32 j = 0; j <= n; ++j) row[j] = static_cast<int>(j);
  for (UInt32 i = 0; i < family.size(); ++i) {
    next[0] = static_cast<int>(i + 1);
    for (UInt32 j = 0; j < n; ++j) {
      const int substitute = row[j] + (family[i] == name[j] ? 0 : 1);
      next[j + 1] = std::min({substitute, row[j + 1] + 1, next[j] + 1});
    }
    std::swap(row, next);
  }
  const int d = row[n];
  // Besides being the answer for equal names, this return keeps the division below from being 0 /
  // 0 when both names are empty.
  if (d == 0) return 0;
  const int p = static_cast<int>(family.CommonPrefixLength(name));
  const double keep = (1.0 - static_cast<double>(d) / static_cast<double>(p + d)) * d;
  return d - static_cast<int>(std::nearbyint(keep));
}

// "Times New Roman" gives 5, and a text made only of separators gives 0.
UInt32 LongestWordLength(StringRef text) {
  UInt32 best = 0, run = 0;
  for (char c : text) {
    run = IsSeparator(c) ? 0 : run + 1;
    best = std::max(best, run);
  }
  return best;
}

bool IsSymbolFontName(StringRef family) {
  return EqualsIgnoringCase(family, "wingdings") || EqualsIgnoringCase(family, "wingdings 2") ||
         EqualsIgnoringCase(family, "wingdings 3") || EqualsIgnoringCase(family, "symbol") ||
         EqualsIgnoringCase(family, "webdings");
}

}  // namespace fc_impl

namespace {

using namespace fc_impl;

// A score of kOut means the font is rejected. As the largest int it also serves as the starting
// bound, which any accepted font beats.
constexpr int kOut = INT_MAX;
// Large enough to outweigh the style terms together, so a font that has the language wins over a
// better styled one that lacks it.
constexpr int kLanguagePenalty = 1048576;

// The view points into the pattern's own memory. It is valid only while the pattern lives and
// still holds that value.
StringRef PatternString(FcPattern* p, const char* object, int index) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(p, object, index, &value) != FcResultMatch || !value) return StringRef();
  return StringRef(reinterpret_cast<const char*>(value));
}

bool PatternInt(FcPattern* p, const char* object, int& value) {
  return FcPatternGetInteger(p, object, 0, &value) == FcResultMatch;
}

bool LooksLikePostScriptName(StringRef family) {
  return !family.Contains(' ') && family.CountChar('-') <= 1;
}

// Makes "Foo Sans", "Foo-Sans" and "FooSans" compare equal; case is kept and still matters.
std::string WithoutSeparators(StringRef text) {
  std::string out;
  for (char c : text)
    if (!std::strchr(kSeparators, c)) out += c;
  return out;
}

struct ScoreResult {
  int score = kOut;
  int longest_run = 0;
};

// What ScoreFont compares every font against.
struct Target {
  // Points into the lookup pattern, so a Target must not be used after that pattern's family has
  // been removed; ScoreFontSet builds a new one for each run.
  StringRef family;  // the pattern's first family after substitution
  int slant = 0;
  int weight = 80;
  int name_weight = 80;  // the weight the requested family name implies
  int spacing = 0;
  FcLangSet* langs = nullptr;
  FcCharSet* charset = nullptr;
  const FontSupport::CodepointRangeSet* coverage = nullptr;
  int similarity = INT_MIN;  // best fuzzy name score; not above 0 when strict
};

// Takes the closest of all the family names a font carries. In fuzzy mode the term is the
// shortfall from the best similarity in the set, so the most similar font gets 0. A font without
// any family name keeps kOut.
ScoreResult NameDistance(FcPattern* font, const Target& t) {
  ScoreResult best;
  for (int k = 0;; ++k) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, k, &value) != FcResultMatch) break;
    if (!value) continue;
    const StringRef q(reinterpret_cast<const char*>(value));
    if (t.similarity > 0) {
      const FuzzyScore s = NameSimilarity(q, t.family);
      // Scores can be as low as INT_MIN, so the subtraction is done in 64 bits. The clamp stays
      // one below kOut, so that a very poor name still counts as a candidate.
      const long long v = static_cast<long long>(t.similarity) - s.score;
      const int term = static_cast<int>(std::clamp<long long>(v, INT_MIN + 1, INT_MAX - 1));
      if (term < best.score) best = {term, s.longest_run};
    } else {
      const int term = StrictNameDistance(q, t.family);
      if (term < best.score) best = {term, 0};
    }
  }
  return best;
}

// A font that lists no character set gets the benefit of the doubt, and a request without one
// accepts any font. Otherwise the font must hold every requested character; only the symbol fonts
// get the more lenient check below.
bool CoverageAccepted(FcPattern* font, const Target& t) {
  FcCharSet* own = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &own) != FcResultMatch || !own) return true;
  if (!t.charset || FcCharSetIsSubset(t.charset, own)) return true;
  const StringRef first = PatternString(font, FC_FAMILY, 0);
  if (!IsSymbolFontName(first) || !t.coverage) return false;
  const bool same_family = fc_impl::EqualsIgnoringCase(first, t.family);
  for (const FontSupport::CodepointRange& r : *t.coverage) {
    for (UInt64 c = r.start; c < r.End(); ++c) {
      UInt32 cp = static_cast<UInt32>(c);
      // Symbol fonts are often addressed through the private use area, so such a code is reduced
      // to its low byte: 0xF041 is looked up as 0x41.
      if (cp >= 0xE001 && cp <= 0xF8FF) cp &= 0xFF;
      if (FcCharSetHasChar(own, cp)) continue;
      // When the request names this very symbol font, a low code is accepted even if the font does
      // not list it.
      if (cp < 255 && same_family) continue;
      return false;
    }
  }
  return true;
}

// Adds up penalties, cheapest tests first, and gives up as soon as the sum passes `best`. This
// relies on no term being negative: a later term can never bring a rejected font back. A sum equal
// to `best` is still returned, and the caller decides the tie.
ScoreResult ScoreFont(FcPattern* font, const Target& t, int best) {
  const ScoreResult out;
  FcBool outline = FcFalse;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) return out;
  long long sum = 0;
  int v = 0;
  const int slant = PatternInt(font, FC_SLANT, v) ? v : 0;
  const int d = std::abs(slant - t.slant);
  // Italic (100) and oblique (110) differ by 10 and cost 10 / 8 = 1, while upright (0) against
  // italic costs 256. The two slanted styles thus nearly replace each other, and an upright font
  // is a last resort.
  sum += d > 10 ? 256 : d / 8;
  if (PatternInt(font, FC_WEIGHT, v)) {
    const int a = std::abs(v - t.weight);
    const int b = std::abs(v - t.name_weight);
    // A regular request may still have a family name that implies a weight. If the name implies
    // 200, a font of weight 200 costs 0 here instead of 120 / 8 = 15. A font that states no weight
    // costs nothing.
    sum += (t.weight == 80 && b < a) ? b / 8 : a / 8;
  }
  if (PatternInt(font, FC_WIDTH, v)) sum += std::abs(v - 100) / 2;
  // A font without a spacing value is taken as proportional, so it costs 100 / 4 = 25 against a
  // monospace request.
  sum += PatternInt(font, FC_SPACING, v) ? std::abs(v - t.spacing) / 4 : t.spacing / 4;
  if (sum > best) return out;
  if (t.langs) {
    FcLangSet* own = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &own) != FcResultMatch || !own || !FcLangSetContains(own, t.langs))
      sum += kLanguagePenalty;
    if (sum > best) return out;
  }
  // Coverage is a yes or no test and comes before the name comparison, which walks every family
  // name of the font.
  if (!CoverageAccepted(font, t)) return out;
  const ScoreResult name = NameDistance(font, t);
  if (name.score == kOut) return out;
  sum += name.score;
  if (sum > best || sum >= kOut) return out;
  return {static_cast<int>(sum), name.longest_run};
}

// The best fuzzy name score of a font's families, skipping the name scored
// last (carried from font to font).
int BestNameSimilarity(FcPattern* font, StringRef family, std::string& last) {
  int best = INT_MIN;
  for (int k = 0;; ++k) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, k, &value) != FcResultMatch) break;
    if (!value) continue;
    const StringRef q(reinterpret_cast<const char*>(value));
    // The skipped name's score is already in the caller's running maximum, so returning INT_MIN
    // for a font whose names were all skipped loses nothing.
    if (q == StringRef(last)) continue;
    best = std::max(best, NameSimilarity(q, family).score);
    last = q.ToStdString();
  }
  return best;
}

struct SetScore {
  int score = kOut;
  int longest_run = 0;
  int index = -1;
};

// Scores the set against the pattern as it stands after substitution, while the name's weight, the
// coverage and the matching mode come from the request. The result's index refers to `set`, and -1
// means that no font was accepted.
SetScore ScoreFontSet(const FontRequest& request, FcPattern* pattern, FcFontSet* set, FcCharSet* charset) {
  Target t;
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(pattern, FC_LANG, 0, &langs) == FcResultMatch) t.langs = langs;
  int v = 0;
  t.weight = PatternInt(pattern, FC_WEIGHT, v) ? v : 80;
  t.family = PatternString(pattern, FC_FAMILY, 0);
  t.slant = PatternInt(pattern, FC_SLANT, v) ? v : 0;
  t.spacing = PatternInt(pattern, FC_SPACING, v) ? v : 0;
  t.name_weight = FontConfigWeightOfClass(FontRequest(request.GetFamilyName()).GetWeightClass());
  t.charset = charset;
  t.coverage = &request.GetCoverage();
  const bool fuzzy = request.AllowsFallback();
  const bool strict = !fuzzy && !request.AllowsNearestWeight();

  SetScore result;
  if (const FamilyIndex* index = GetFamilyIndex()) {
    // Shortcut for a family known by its exact name. It counts only with a score of 0, which no
    // other font can beat. The similarity is not set yet, so names are compared by
    // StrictNameDistance here.
    const Int32 i = index->Find(t.family);
    if (i >= 0 && i < set->nfont && set->fonts[i]) {
      const ScoreResult k = ScoreFont(set->fonts[i], t, kOut);
      if (k.score == 0) {
        result.score = 0;
        result.index = i;
        // An exact hit reports the longest word of the requested name as its run, which keeps
        // FindBestFontPattern from treating it as a poor match and trying a generic family.
        result.longest_run = static_cast<int>(LongestWordLength(request.GetFamilyName()));
        return result;
      }
      // A strict request accepts neither another weight nor another family, so an imperfect
      // indexed font ends the search with index -1.
      if (strict) return result;
    }
  }
  // The best similarity must be known before the scoring pass, because NameDistance measures each
  // font against it. If it does not rise above 0, the edit distance is used instead.
  if (fuzzy) {
    std::string last;
    for (int i = 0; i < set->nfont; ++i)
      if (set->fonts[i]) t.similarity = std::max(t.similarity, BestNameSimilarity(set->fonts[i], t.family, last));
  }
  for (int i = 0; i < set->nfont; ++i) {
    if (!set->fonts[i]) continue;
    const ScoreResult k = ScoreFont(set->fonts[i], t, result.score);
    // On equal scores the earlier font wins, so the order of the font set matters.
    if (k.score < result.score) {
      result.score = k.score;
      result.index = i;
      result.longest_run = k.longest_run;
      if (k.score == 0) break;
    }
  }
  return result;
}

// The configuration's rules run first; FcDefaultSubstitute then fills in only the values that are
// still absent.
void Substitute(FcPattern* pattern) {
  FcConfigSubstitute(GetPrivateFontConfig(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
}

bool FamilyOfFontMatches(FcPattern* font, StringRef family) {
  const std::string wanted = WithoutSeparators(family);
  for (int k = 0;; ++k) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, k, &value) != FcResultMatch) return false;
    if (value && WithoutSeparators(reinterpret_cast<const char*>(value)) == wanted) return true;
  }
}

// Returns a pattern owned by the global font set, or null. The caller must hold the state mutex
// while using it and must not destroy it.
FcPattern* FindBestFontPattern(const FontRequest& request, FcPattern* pattern, FcCharSet* charset) {
  if (charset) FcPatternAddCharSet(pattern, FC_CHARSET, charset);
  FcFontSet* set = GetGlobalFontSet();
  if (!set) return nullptr;
  const StringRef family = request.GetFamilyName();
  UInt32 w = LongestWordLength(family);
  if (LooksLikePostScriptName(family)) {
    const auto words = FontRequest::SplitCamelCase(family);
    // For a name written as one word the smaller measure is taken, so that a long run-together
    // name does not demand an equally long matching run.
    w = std::min(w, LongestWordLength(words.View()));
  }
  Substitute(pattern);
  SetScore best = ScoreFontSet(request, pattern, set, charset);
  if (best.index < 0) return nullptr;
  const bool fuzzy = request.AllowsFallback();
  // The match is poor when its longest run is no more than half the longest word: for a word of 9
  // letters a run of 4 leads to the generic family, a run of 5 is kept. Edit-distance results
  // carry a run of 0 and so always lead there.
  if (fuzzy && static_cast<int>(w / 2) >= best.longest_run) {
    FcPatternRemove(pattern, FC_FAMILY, 0);
    const char* generic = request.HasStyle(FontRequest::kSerif) ? "Times Serif" : "Helvetica";
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    Substitute(pattern);
    best = ScoreFontSet(request, pattern, set, charset);
    if (best.index < 0) return nullptr;
  }
  FcPattern* font = set->fonts[best.index];
  if (fuzzy) return font;
  // Without fallback the chosen font must carry the family that was asked for, separators aside.
  // This also turns away fonts that won through a rewritten pattern or a zero distance between
  // unequal names.
  return FamilyOfFontMatches(font, family) ? font : nullptr;
}

// The fontconfig objects of one lookup, destroyed in every case.
struct LookupObjects {
  // fontconfig keeps its own copy or reference of what is added to a pattern, so the language set
  // and the character set are released separately from it.
  FcPattern* pattern = nullptr;
  FcLangSet* langs = nullptr;
  FcCharSet* charset = nullptr;
  ~LookupObjects() {
    if (langs) FcLangSetDestroy(langs);
    if (pattern) FcPatternDestroy(pattern);
    if (charset) FcCharSetDestroy(charset);
  }
};

void AddCoverage(FontRequest& request, std::initializer_list<UInt32> codes) {
  const std::vector<UInt32> list(codes);
  request.AddCoverage(std::span<const UInt32>(list.data(), list.size()));
}

// The file of the chosen font and fontconfig's index of it: the face in a
// collection in the low 16 bits, the named instance of a variable font above.
struct ChosenFont {
  std::string file;
  int index = 0;
};

// The caller must hold the state mutex. The request is taken by value because the script and extra
// coverage are added to it. An empty file name means that nothing was found or that the lookup
// failed.
ChosenFont ChooseFont(FontRequest copy) {
  FontConfigState& state = GetFontConfigState();
  ChosenFont file;
  LookupObjects o;
  try {
    if (copy.GetType() == 0) copy.SetType(copy.GuessScript());
    // Two traditional Han characters here, and their simplified forms for type 13 below, join the
    // coverage. A font without them then fails the coverage test, even if the request brought no
    // text.
    if (copy.GetType() == 14) AddCoverage(copy, {0x570B, 0x8A9E});
    if (copy.GetType() == 13) AddCoverage(copy, {0x56FD, 0x8BED});
    o.pattern = FcPatternCreate();
    if (!o.pattern) return file;
    const std::string family = copy.GetFamilyName().ToStdString();
    FcPatternAddString(o.pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(o.pattern, FC_WEIGHT, FontConfigWeightOfClass(copy.GetWeightClass()));
    FcPatternAddInteger(o.pattern, FC_SLANT, copy.IsItalic() ? 100 : 0);
    FcPatternAddInteger(o.pattern, FC_SPACING, copy.HasStyle(FontRequest::kMonospace) ? 100 : 0);
    if (copy.GetType() != 0) {
      o.langs = FcLangSetCreate();
      const std::string tag = FontRequest::LanguageTagOf(copy.GetType()).ToStdString();
      FcLangSetAdd(o.langs, reinterpret_cast<const FcChar8*>(tag.c_str()));
      FcPatternAddLangSet(o.pattern, FC_LANG, o.langs);
    }
    const FontSupport::CodepointRangeSet& coverage = copy.GetCoverage();
    bool any = false;
    for (const FontSupport::CodepointRange& r : coverage)
      if (r.length && r.End() > 1) any = true;
    if (any) {
      o.charset = FcCharSetCreate();
      for (const FontSupport::CodepointRange& r : coverage)
        for (UInt64 c = r.start; c < r.End() && c <= 0x10FFFF; ++c) FcCharSetAddChar(o.charset, static_cast<FcChar32>(c));
    }
    // Checked again under the mutex, since a shutdown can come between the caller's readiness test
    // and its lock.
    if (!state.ready || state.shut_down) return file;
    if (FcPattern* font = FindBestFontPattern(copy, o.pattern, o.charset)) {
      // The path is copied out because the font set may be freed once the mutex is released.
      file.file = PatternString(font, FC_FILE, 0).ToStdString();
      if (FcPatternGetInteger(font, FC_INDEX, 0, &file.index) != FcResultMatch || file.index < 0) file.index = 0;
    }
  } catch (const std::exception&) {
    file = ChosenFont();
  }
  return file;
}

}  // namespace

std::string FindFontConfigFile(const FontRequest& request) {
  // The wait comes before the lock: WaitForFontConfigSetup takes the same mutex, which is not
  // recursive.
  if (!FontConfigReady() && !WaitForFontConfigSetup()) return {};
  std::lock_guard<std::mutex> lock(GetFontConfigState().mutex);
  return ChooseFont(request).file;
}

FontConfigFace FontConfigFaceOf(StringRef file, int index) {
  FontConfigFace out{FontSupport::FontData(file), FT::FaceVariation()};
  // Index 131073 is 0x20001: face 1 of the collection and named instance 2. Face 0 needs no face
  // text.
  const int face = index & 0xFFFF;
  if (face != 0) out.data.SetSpec(StringRef(std::to_string(face)));
  out.variation.named_instance = static_cast<UInt32>(index >> 16);
  return out;
}

std::shared_ptr<FT::FreeTypeFace> LookUpFontConfigFace(FontSupport::CachedFontProvider& cached,
                                                       const FontRequest& request, UInt32 char_size,
                                                       UInt32 resolution) {
  if (!FontConfigReady() && !WaitForFontConfigSetup()) return {};
  // The mutex stays held while the face is opened as well, so nothing below GetFaceForData may
  // start another fontconfig lookup; it would deadlock.
  std::lock_guard<std::mutex> lock(GetFontConfigState().mutex);
  const ChosenFont chosen = ChooseFont(request);
  if (chosen.file.empty()) return {};
  try {
    // A font inside a collection, or a named instance of a variable font,
    // opens as fontconfig listed it rather than as the file's first face.
    const FontConfigFace face = FontConfigFaceOf(StringRef(chosen.file), chosen.index);
    return cached.GetFaceForData(face.data, request, char_size, resolution, nullptr, nullptr,
                                 face.variation.Empty() ? nullptr : &face.variation);
  } catch (const std::exception&) {
    return {};
  }
}

std::shared_ptr<FT::FreeTypeFace> FontConfigFontProvider::GetFace(const FontRequest& request, UInt32 char_size,
                                                                  UInt32 resolution) {
  if (!mp_cached) return {};
  // The cached provider is asked first, so fontconfig is consulted, and possibly waited for, only
  // when it has no face for the request.
  if (auto face = mp_cached->GetFace(request, char_size, resolution)) return face;
  return LookUpFontConfigFace(*mp_cached, request, char_size, resolution);
}

std::shared_ptr<FontConfigFontProvider> CreateFontConfigFontProvider(FT::FreeTypeLibrary& library) {
  if (FontConfigSetupFailed()) return {};
  return std::make_shared<FontConfigFontProvider>(&library.GetCachedFontProvider());
}

}  // namespace PDF
}  // namespace zel
