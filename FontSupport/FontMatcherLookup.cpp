// The lookup half of FontMatcher: from a request to the URL of one file.
#include <cstdlib>

#include "FontSupport/FontMatcher.h"

namespace zel {
namespace FontSupport {

namespace {

UInt32 WeightOf(UInt32 weight_class) { return FontRequest::WeightOfClass(weight_class); }

UInt32 Distance(UInt32 a, UInt32 b) { return a > b ? a - b : b - a; }

bool IsCatchAll(const iPatternMatcher& m) { return m.GetTypeName() == StringRef("All"); }

std::string Lower(StringRef s) {
  std::string out = s.ToStdString();
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

bool FontMatcher::KnowsFamily(StringRef family) const {
  if (family.empty()) return false;
  for (const Rule& rule : m_rules)
    if (!IsCatchAll(*rule.matcher) && rule.matcher->Matches(family) && FindEntry(rule.target) != nullptr) return true;
  for (const auto& item : m_entries)
    if (!item.second.GetFamilyName().empty() && item.second.GetFamilyName().EqualsIgnoreCase(family)) return true;
  return false;
}

std::string FontMatcher::FindFontUrl(const FontRequest& request, StringRef root) const {
  const SubstituteFont* entry = nullptr;
  return FindFontUrl(request, root, entry);
}

std::string FontMatcher::FindFontUrl(const FontRequest& request, StringRef root,
                                     const SubstituteFont*& entry) const {
  Answer result;
  Int32 best = static_cast<Int32>(m_rules.size());

  Answer direct;
  const Int32 c = FindRule(request, root, direct);
  if (c >= 0 && c < best) {
    result = direct;
    best = c;
  }
  Answer analysed;
  const Int32 h = FindRuleByNameAnalysis(request, root, analysed);
  // Rules stand in order of priority, so the lower index wins, and a tie goes to the analysed
  // name: with both at rule 4 its answer replaces the direct one. Index 2 would win too, 6 would
  // lose. When the direct search found nothing, best is still the rule count and any hit is taken.
  if (h >= 0 && h <= best) {
    result = analysed;
    best = h;
  }

  // Fallback: every rule by coverage, variants and formats alone.
  if (result.url.empty() && request.AllowsFallback()) {
    // The pattern need not match here; through MatchesExactly it only decides whether a nearest
    // weight may serve and whether the monospace test applies. The first rule that yields a URL
    // ends the search.
    for (const Rule& rule : m_rules) {
      if (IsCatchAll(*rule.matcher) && request.ExcludesCatchAll()) continue;
      const SubstituteFont* e = FindEntry(rule.target);
      if (e == nullptr) continue;
      std::string url =
          BuildFontUrl(*e, request, root, rule.matcher->MatchesExactly(request.GetFamilyName()));
      if (!url.empty()) {
        result.url = std::move(url);
        result.entry = e;
        break;
      }
    }
  }
  entry = result.url.empty() ? nullptr : result.entry;
  return result.url;
}

// A matching rule is not final. When its entry is missing or BuildFontUrl refuses it, the search
// goes on, so the index returned is that of the first rule that can serve the request. On -1 the
// answer is untouched.
Int32 FontMatcher::FindRule(const FontRequest& request, StringRef root, Answer& answer) const {
  const StringRef name = request.GetFamilyName();
  for (size_t i = 0; i < m_rules.size(); ++i) {
    const Rule& rule = m_rules[i];
    if (!rule.matcher->Matches(name)) continue;
    if (IsCatchAll(*rule.matcher) && request.ExcludesCatchAll()) continue;
    const SubstituteFont* entry = FindEntry(rule.target);
    if (entry == nullptr) continue;
    std::string url = BuildFontUrl(*entry, request, root, rule.matcher->MatchesExactly(name));
    if (!url.empty()) {
      answer.url = std::move(url);
      answer.entry = entry;
      return static_cast<Int32>(i);
    }
  }
  return -1;
}

Int32 FontMatcher::FindRuleByNameAnalysis(const FontRequest& request, StringRef root,
                                          Answer& answer) const {
  const FontRequest analysed(request.GetFamilyName());
  const bool bold = request.GetWeightClass() == FontRequest::kWeightBold;
  // When the analysis changes neither weight nor name, the attempt would only repeat the direct
  // search.
  if (analysed.GetWeight() == request.GetWeight() &&
      analysed.GetFamilyName() == request.GetFamilyName())
    return -1;

  FontRequest attempt = request;
  attempt.SetFamilyName(analysed.GetFamilyName());
  const UInt32 weight = analysed.GetWeight();
  // Bold asked for on top of a weight in the name adds up: a name weight of 500 is tried as 700
  // first, and as plain 500 below if no rule answers.
  attempt.SetWeightClass(FontRequest::WeightClassOf(bold ? weight + 200 : weight));
  const Int32 r = FindRule(attempt, root, answer);
  if (r >= 0 || !bold) return r;
  attempt.SetWeightClass(FontRequest::WeightClassOf(weight));
  return FindRule(attempt, root, answer);
}

StringRef FontMatcher::ChooseVariantExact(const SubstituteFont& entry,
                                          const FontRequest& request) const {
  const std::string key =
      SubstituteFont::EncodeVariantKey(request.GetWeightClass(), request.IsItalic());
  for (size_t i = 0; i < entry.m_variant_keys.size(); ++i)
    if (entry.m_variant_keys[i] == key) return entry.m_variant_files[i];
  return {};
}

// Italic must agree; weights then compete by distance, and a tie goes to the one nearer 500. For a
// wanted 600 with variants at 500 and 700 both distances are 100, and 500 wins with 0 against 200.
// On a full tie the first listed stays. The result is empty when no variant has the wanted slant.
StringRef FontMatcher::ChooseVariantNearest(const SubstituteFont& entry,
                                            const FontRequest& request) const {
  const UInt32 wanted = request.GetWeight();
  const bool italic = request.IsItalic();
  Int64 taken = -1;
  UInt32 taken_distance = 0, taken_from_regular = 0;
  for (size_t i = 0; i < entry.m_variant_keys.size(); ++i) {
    const auto [weight_class, variant_italic] =
        SubstituteFont::DecodeVariantKey(entry.m_variant_keys[i]);
    if (variant_italic != italic) continue;
    const UInt32 h = WeightOf(weight_class);
    const UInt32 d = Distance(h, wanted);
    const UInt32 from_regular = Distance(h, 500);
    if (taken < 0 || d < taken_distance ||
        (d == taken_distance && from_regular < taken_from_regular)) {
      taken = static_cast<Int64>(i);
      taken_distance = d;
      taken_from_regular = from_regular;
      if (d == 0) break;
    }
  }
  return taken < 0 ? StringRef() : StringRef(entry.m_variant_files[static_cast<size_t>(taken)]);
}

StringRef FontMatcher::ChooseExtension(const SubstituteFont& entry) const {
  // Preferences drive the outer loop, so their order beats the entry's. An extension needs only to
  // contain the preference: with the default list, an entry offering "ttf" and "ttf.brotli" yields
  // "ttf.brotli".
  for (const std::string& preferred : m_preferred) {
    const std::string p = Lower(preferred);
    for (const std::string& x : entry.m_extensions)
      if (StringRef(x).Contains(StringRef(p))) return x;
  }
  return {};
}

std::string FontMatcher::BuildFontUrl(const SubstituteFont& entry, const FontRequest& request,
                                      StringRef root, bool exact) const {
  const StringRef file = exact && request.AllowsNearestWeight()
                             ? ChooseVariantNearest(entry, request)
                             : ChooseVariantExact(entry, request);
  if (file.empty() || entry.m_extensions.empty()) return {};
  if (!entry.m_request.GetCoverage().Covers(request.GetCoverage())) return {};
  // A monospaced entry reached by a loose pattern would give proportional text fixed widths, so it
  // is refused unless the request or its name asks for monospace: "Foo Mono" passes, "Foo" does
  // not.
  if (!exact && entry.m_request.HasStyle(FontRequest::kMonospace) &&
      !request.HasStyle(FontRequest::kMonospace)) {
    const StringRef family = request.GetFamilyName();
    if (!family.Contains(StringRef(" Mono")) && !family.Contains(StringRef(" mono"))) return {};
  }
  const StringRef ext = ChooseExtension(entry);
  if (ext.empty()) return {};
  const std::string base =
      entry.m_root_url.empty() ? root.ToStdString() : ResolveUrl(root, entry.m_root_url);
  // No separator is added, so the base has to bring its own slash: "fonts/" and "Arimo-Regular"
  // with "ttf" give "fonts/Arimo-Regular.ttf".
  std::string url = AppendPath(base, file);
  url += '.';
  url.append(ext.Data(), ext.size());
  return url;
}

// The double slash must be tested before the single one, as it starts with one too. It takes only
// the scheme of base, a single slash takes scheme and host, and other text is returned as it
// stands, without base.
std::string FontMatcher::ResolveUrl(StringRef base, StringRef rel) {
  if (rel.empty()) return base.ToStdString();
  if (rel.StartsWith("//")) {
    const UInt32 scheme_end = base.Find("://");
    if (scheme_end != StringRef::npos && scheme_end != 0)
      return base.SubStr(0, scheme_end).ToStdString() + ":" + rel.ToStdString();
    return rel.ToStdString();
  }
  if (rel.StartsWithChar('/')) return Origin(base) + rel.ToStdString();
  return rel.ToStdString();
}

std::string FontMatcher::AppendPath(StringRef base, StringRef rel) {
  if (rel.StartsWithChar('/')) return ResolveUrl(base, rel);
  return base.ToStdString() + rel.ToStdString();
}

std::string FontMatcher::Origin(StringRef base) {
  const StringRef t = base.Trim('/');
  const UInt32 leading = base.size() - base.TrimLeft("/").size();
  const int colon = t.FindLastChar(':');
  const UInt32 from = colon < 0 ? 3u : static_cast<UInt32>(colon) + 3;
  const UInt32 slash = t.FindChar('/', from);
  const UInt32 e = slash == StringRef::npos ? t.size() : slash;
  return base.SubStr(0, leading).ToStdString() + t.SubStr(0, e).ToStdString();
}

}  // namespace FontSupport
}  // namespace zel
