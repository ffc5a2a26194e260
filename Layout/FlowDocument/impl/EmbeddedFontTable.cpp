/*
 * Keeps the fonts embedded in a document under a name and style key, and reports how well the
 * available faces cover the text that uses them. Registration fills the table, and lookups answer
 * from it. The report walks the content elements to collect character counts per font, asks a
 * provider built on the table for each face, and compares that face's coverage with the characters
 * used. Fonts with uncovered characters get an additional substitute entry.
 */
#include "Layout/FlowDocument/impl/EmbeddedFontTable.h"

#include <algorithm>

#include "Common/StringStream.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/FlowDocument/impl/FontContext.h"

namespace zel {
namespace Layout {

namespace {

UInt32 StyleBits(bool bold, bool italic) noexcept {
  return (bold ? EmbeddedFontTable::kStyleBold : 0u) | (italic ? EmbeddedFontTable::kStyleItalic : 0u);
}

}  // namespace

EmbeddedFontTable::Data EmbeddedFontTable::RegisterEmbeddedFont(const StringRef& name, bool bold, bool italic,
                                                                Data data) {
  EmbeddedFontKeyName registered = EmbeddedFontName(name, bold);  // throws before anything is registered
  // The bold bit comes from what EmbeddedFontName answered, not directly from the parameter.
  const Key key{std::move(registered.key), StyleBits(registered.bold, italic)};
  Entry& entry = m_entries[key];
  // One name is added per registration, with or without data, and NameGroups later reports entries
  // that have collected at least two.
  entry.names.push_back(std::move(registered.name));
  if (data && !data->empty()) {
    entry.data = std::move(data);
    return entry.data;
  }
  // A key is listed once, however often it is registered without data. Data stored by an earlier
  // registration stays in the entry, though this call answers null.
  if (std::find(m_missing.begin(), m_missing.end(), key) == m_missing.end()) m_missing.push_back(key);
  entry.flags |= kNoData;
  return nullptr;
}

const EmbeddedFontTable::Entry* EmbeddedFontTable::Find(const StringRef& name, bool bold, bool italic) const {
  std::string lowered;
  try {
    lowered = EmbeddedFontName(name, false).key;
  } catch (...) {
    return nullptr;  // never registered: registration refuses such names
  }
  const auto it = m_entries.find(Key{lowered, StyleBits(bold, italic)});
  return it != m_entries.end() ? &it->second : nullptr;
}

std::vector<std::vector<std::string>> EmbeddedFontTable::NameGroups() const {
  std::vector<std::vector<std::string>> groups;
  for (const auto& [key, entry] : m_entries)
    if (entry.names.size() >= 2) groups.push_back(entry.names);
  return groups;
}

StringRef EmbeddedFontTable::EmbeddedFontData(const StringRef& family, bool bold, bool italic) const {
  const Entry* e = Find(family, bold, italic);
  // An unknown font and one registered without data both give an empty result.
  if (e == nullptr || !e->data) return StringRef();
  return StringRef(e->data->data(), static_cast<UInt32>(e->data->size()));
}

std::shared_ptr<FontReport> BuildFontReport(iContentElement* const* roots, UInt32 count,
                                            const EmbeddedFontTable& fonts, FT::FreeTypeLibrary* faces) {
  auto report = std::make_shared<FontReport>();
  // Declared before the provider, so a library created here is destroyed after the provider that
  // refers to it.
  std::unique_ptr<FT::FreeTypeLibrary> own;
  if (faces == nullptr) {
    own = std::make_unique<FT::FreeTypeLibrary>();
    faces = own.get();
  }
  FontCollectingVisitor visitor;
  WalkElements(roots, count, visitor);
  auto provider = std::make_shared<EmbeddedFontProvider>(fonts, *faces);
  for (const auto& [key, counts] : visitor.Entries()) {
    const std::string& name = key.first;
    const std::string& style = key.second;
    // The search is case-sensitive and matches anywhere in the style: "SemiBold Italic" sets both
    // flags, "bold" sets neither.
    const bool bold = style.find("Bold") != std::string::npos;
    const bool italic = style.find("Italic") != std::string::npos;
    DocumentFontEntry& entry = report->DocumentFont(name, style);
    FontSupport::FontRequest request;
    request.SetFamilyName(StringRef(name.data(), static_cast<UInt32>(name.size())));
    if (bold) request.SetWeightClass(FontSupport::FontRequest::kWeightBold);
    if (italic) request.SetWeight(FontSupport::FontRequest::kItalic);  // ORs the italic bit in
    FontSupport::CodepointRangeSet covered;
    // Without a face the coverage stays empty, so every character counted below is also counted as
    // missed.
    if (std::shared_ptr<FT::FreeTypeFace> face = provider->GetFace(request, 12 * 64, 72)) covered = face->CopyCoverage();
    std::vector<UInt32> used, missed;
    for (const auto& [code, n] : *counts) {
      // This value lies beyond the last Unicode code point, 0x10FFFF, and is left out of both the
      // code lists and the counts.
      if (code == 0xFFFFFFFFu) continue;
      used.push_back(code);
      entry.chars_in_document += n;
      if (!covered.Contains(code)) {
        entry.chars_missed += n;
        missed.push_back(code);
      }
    }
    FontSupport::CodepointRangeSet used_set;
    used_set.AppendCodes(used);
    entry.codes.Swap(used_set);
    if (missed.empty()) continue;
    SubstituteFontEntry substitute;
    substitute.font_name = name;
    substitute.style_name = style;
    substitute.missed.AppendCodes(missed);
    if (entry.chars_in_document != 0) {
      // The cast makes this a floating-point division. With one covered code used 90 times and one
      // uncovered code used 10 times, the totals are 100 and 10 and the fraction is 0.1.
      substitute.fraction_missing = static_cast<double>(entry.chars_missed) / entry.chars_in_document;
      substitute.total_miss_count = entry.chars_missed;
    }
    if (const EmbeddedFontTable::Entry* embedded = fonts.Find(StringRef(name.data(), static_cast<UInt32>(name.size())),
                                                               bold, italic)) {
      // Both flags can be true for one entry, when its key was registered once with data and once
      // without. A font that is not in the table leaves both at their defaults.
      substitute.embedded_incomplete = embedded->data != nullptr;
      substitute.embedded_empty = (embedded->flags & EmbeddedFontTable::kNoData) != 0;
    }
    report->SubstituteFonts().push_back(std::move(substitute));
  }
  report->NameGroups() = fonts.NameGroups();
  return report;
}

}  // namespace Layout
}  // namespace zel
