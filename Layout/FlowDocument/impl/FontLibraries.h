// The font providers of the flow layout: fonts packed as named entries of
// a chunked container with an index "fonts_metadata.json" (the packed and
// the box library), and fonts embedded in the flow document itself. Each is
// a font provider (request -> face) and a data provider for paths of its
// own scheme ("packed:", "box:", "embed:"), through which the face library
// reads the bytes back. Libraries must live in a shared pointer: faces hold
// weak references to their data provider.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Filters/iDataProvider.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/iFontProvider.h"

namespace zel {
namespace Filters {
class ChunkedFileContainer;
}
namespace FontSupport {
class FontMatcher;
}  // namespace FontSupport
namespace FT {
class FreeTypeLibrary;
}

namespace Layout {

class iStyleManager;
class iTextStyle;
struct StyleHandle;

class PackedFontLibrary : public FontSupport::iFontProvider,
                          public Filters::iDataProvider,
                          public std::enable_shared_from_this<PackedFontLibrary> {
 public:
  // Container files larger than this are refused.
  static constexpr UInt64 kMaxContainerBytes = 512ull * 1024 * 1024;

  // Over an open container, which is borrowed and must outlive the library.
  PackedFontLibrary(Filters::ChunkedFileContainer& container, FT::FreeTypeLibrary& faces);
  // Over a container file, read whole and owned. An unreadable or malformed
  // file, or a malformed index, throws Common::Exception.
  PackedFontLibrary(const StringRef& path, FT::FreeTypeLibrary& faces);
  ~PackedFontLibrary() override;

  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32 char_size,
                                            UInt32 resolution) override;
  StringRef GetName() const override { return "PackedFontLibrary"; }
  std::shared_ptr<FT::FreeTypeFace> GetFaceByName(StringRef name, UInt32 char_size, UInt32 resolution) override {
    return GetFaceFromEntry(name, char_size, resolution);
  }
  virtual StringRef GetScheme() const { return "packed:"; }
  // A filter over the entry a path of this library's scheme names; null
  // for other paths and missing or empty entries.
  std::unique_ptr<Filters::Filter> GetDataForPath(StringRef path) override;
  bool IsInMemory() const override { return true; }
  virtual std::shared_ptr<FT::FreeTypeFace> GetFaceFromEntry(StringRef name, UInt32 char_size, UInt32 resolution);

  // The entry name the library resolves for a request ("" for none).
  std::string ResolveEntryName(const FontSupport::FontRequest& request) const;
  // Whether the library holds the family by name: its index names it (a
  // catch-all rule does not count), or, without an index, an entry is
  // named after the family or one of its styles ("Sans", "Sans Bold" ...).
  bool KnowsFamily(StringRef family) const;
  bool HasMatcher() const noexcept { return m_matcher != nullptr; }

 private:
  void LoadIndex();
  std::shared_ptr<FT::FreeTypeFace> FaceForPath(const std::string& path, const FontSupport::FontRequest& request,
                                                UInt32 char_size, UInt32 resolution);

  std::vector<Byte> m_owned_bytes;
  std::unique_ptr<Filters::ChunkedFileContainer> m_owned;
  Filters::ChunkedFileContainer* m_container;
  FT::FreeTypeLibrary& m_faces;
  std::unique_ptr<FontSupport::FontMatcher> m_matcher;
};

class BoxFontLibrary final : public PackedFontLibrary {
 public:
  using PackedFontLibrary::PackedFontLibrary;
  StringRef GetName() const override { return "BoxFontLibrary"; }
  StringRef GetScheme() const override { return "box:"; }
};

// The embedded fonts of a flow document, as the provider asks for them.
class iEmbeddedFontSource {
 public:
  virtual ~iEmbeddedFontSource() = default;
  // The bytes of the embedded font of that family and style; empty when the
  // document has none (or one without data). The bytes stay owned by the
  // document.
  virtual StringRef EmbeddedFontData(const StringRef& family, bool bold, bool italic) const = 0;
};

class EmbeddedFontProvider final : public FontSupport::iFontProvider,
                                   public Filters::iDataProvider,
                                   public std::enable_shared_from_this<EmbeddedFontProvider> {
 public:
  // Both are borrowed and must outlive the provider.
  EmbeddedFontProvider(const iEmbeddedFontSource& document, FT::FreeTypeLibrary& faces) noexcept
      : m_document(document), m_faces(faces) {}

  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32 char_size,
                                            UInt32 resolution) override;
  StringRef GetName() const override { return "EmbeddedFontProvider"; }
  // Only "embed:" paths, and only fonts the document embeds.
  std::unique_ptr<Filters::Filter> GetDataForPath(StringRef path) override;
  bool IsInMemory() const override { return true; }

  // "embed:" family "," then "b" when bold and "i" when italic.
  static std::string PathFor(const StringRef& family, bool bold, bool italic);

 private:
  const iEmbeddedFontSource& m_document;
  FT::FreeTypeLibrary& m_faces;
};

// The head of one layout's provider chain: it answers only what this
// layout's chain has served before, so that a face another layout found in
// the shared face library (a machine font, or that layout's embedded font
// of the same name) never stands in for this layout's own fonts. Faces are
// kept for the cache's life.
class ChainFaceCache final : public FontSupport::CachedFontProvider {
 public:
  // The cache shares the library's ownership.
  explicit ChainFaceCache(std::shared_ptr<FT::FreeTypeLibrary> library) noexcept
      : CachedFontProvider(library.get()), m_library(std::move(library)) {}

  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32 char_size,
                                            UInt32 resolution) override;
  // Keeps a face the chain found for the request; requests that ask not to
  // be cached are not kept.
  void Remember(const FontSupport::FontRequest& request, UInt32 char_size, UInt32 resolution,
                const std::shared_ptr<FT::FreeTypeFace>& face);
  void Clear() noexcept { m_faces.clear(); }

 private:
  std::shared_ptr<FT::FreeTypeLibrary> m_library;
  std::map<std::pair<FontSupport::FontRequest, UInt64>, std::shared_ptr<FT::FreeTypeFace>> m_faces;
};

// Where a layout's packed and box libraries come from: an open container
// or a file path (neither: no such library).
struct FontLibrarySource {
  Filters::ChunkedFileContainer* container = nullptr;
  std::string path;
  bool IsSet() const noexcept { return container != nullptr || !path.empty(); }
};

// The providers of one layout, in lookup order: a cache of this layout's
// own lookups over the face library, the document's embedded fonts, then the packed and the box
// library when named. The face library and the document must outlive the
// list.
std::vector<std::shared_ptr<FontSupport::iFontProvider>> BuildFontProviderList(
    const std::shared_ptr<FT::FreeTypeLibrary>& faces, const iEmbeddedFontSource& document,
    const FontLibrarySource& packed, const FontLibrarySource& box);

// The key under which the style manager collects the characters used per
// font: the face, "_B", "_I", "_SYM" (symbol class 2 or when asked) and
// "_MATH" (classes 3 to 8).
std::string StyleFontKey(const iTextStyle& style, bool symbol_variant);

// The text style a list marker of `kind` is set in (0 plain, 1 inserted,
// 2 deleted mark), from the marker styles of the three kinds. Kind 1 keeps
// its own. For kinds 0 and 2, when the plain marker style is underlined,
// the marker uses a copy of the kind's style without underline, made once
// through `styles` and kept in `copies` for later markers; otherwise the
// kind's style itself. Null when the kind's style is.
const iTextStyle* ListMarkerTextStyle(Int32 kind, const iTextStyle* const (&marker_styles)[3], iStyleManager& styles,
                                      StyleHandle (&copies)[3]);

}  // namespace Layout
}  // namespace zel
