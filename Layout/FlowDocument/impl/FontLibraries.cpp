/*
 * Supplies the providers of a font chain and the style helpers that go with them. The packed
 * library and the embedded provider work alike: GetFace turns a request into a path with a scheme
 * prefix and hands path and provider to the FreeType library, while GetDataForPath turns such a
 * path back into font bytes, so the two must agree on its form. ChainFaceCache serves only what
 * Remember stored. BuildFontProviderList lines the providers up, and StyleFontKey and
 * ListMarkerTextStyle derive a font key and a marker style from text styles.
 */
#include "Layout/FlowDocument/impl/FontLibraries.h"

#include <fstream>

#include "Common/Exception.h"
#include "Common/WorkerVar.h"
#include "Filters/ChunkedFileContainer.h"
#include "Filters/ExtBufInputFilter.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FontData.h"
#include "FontSupport/FontMatcher.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

namespace {

constexpr char kIndexName[] = "fonts_metadata.json";
constexpr char kEmbedScheme[] = "embed:";

Filters::ChunkedFileContainer::View ViewOf(const std::vector<Byte>& bytes) {
  return {bytes.data(), static_cast<UInt32>(bytes.size())};
}

// Opens at the end so that tellg gives the size, and checks that size, including the -1 of a
// failed tellg, before allocating. An empty file yields an empty vector, not an error.
std::vector<Byte> ReadContainerFile(const StringRef& path) {
  const std::string name = path.ToStdString();
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  ZEL_VERIFY(in.good(), "Cannot open font library: %s", name.c_str());
  const std::streamoff size = in.tellg();
  ZEL_VERIFY(size >= 0 && static_cast<UInt64>(size) <= PackedFontLibrary::kMaxContainerBytes,
             "Font library too large: %s", name.c_str());
  std::vector<Byte> bytes(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  ZEL_VERIFY(in.good() || size == 0, "Cannot read font library: %s", name.c_str());
  return bytes;
}

std::shared_ptr<FT::FreeTypeFace> FaceThrough(FT::FreeTypeLibrary& faces,
                                              const std::shared_ptr<Filters::iDataProvider>& provider,
                                              const std::string& path, const FontSupport::FontRequest& request,
                                              UInt32 char_size, UInt32 resolution) {
  const FontSupport::FontData data(StringRef(path), provider);
  return faces.GetCachedFontProvider().GetFaceForData(data, request, char_size, resolution, nullptr, nullptr);
}

}  // namespace

// The container is borrowed through a pointer and has to outlive the library.
PackedFontLibrary::PackedFontLibrary(Filters::ChunkedFileContainer& container, FT::FreeTypeLibrary& faces)
    : m_container(&container), m_faces(faces) {
  LoadIndex();
}

// The container's view points into m_owned_bytes, so the bytes must be initialised first and left
// unchanged afterwards. C++ initialises members in the order of their declaration, not of this
// list.
PackedFontLibrary::PackedFontLibrary(const StringRef& path, FT::FreeTypeLibrary& faces)
    : m_owned_bytes(ReadContainerFile(path)),
      m_owned(std::make_unique<Filters::ChunkedFileContainer>(ViewOf(m_owned_bytes))),
      m_container(m_owned.get()),
      m_faces(faces) {
  LoadIndex();
}

PackedFontLibrary::~PackedFontLibrary() = default;

void PackedFontLibrary::LoadIndex() {
  const Filters::ChunkedFileContainer::View index = m_container->ReadChunk(StringRef(kIndexName));
  // Without an index m_matcher stays null, and entry names are then built from the request's full
  // name.
  if (index.empty()) return;
  Int32 error_offset = -1;
  const char* error = nullptr;
  const Common::WorkerVar value = Common::WorkerVar::FromJson(
      StringRef(reinterpret_cast<const char*>(index.data), index.size), &error_offset, &error);
  ZEL_VERIFY(error == nullptr, "Malformed %s at %d: %s", kIndexName, error_offset, error);
  m_matcher = std::make_unique<FontSupport::FontMatcher>(value);
}

std::string PackedFontLibrary::ResolveEntryName(const FontSupport::FontRequest& request) const {
  if (m_matcher != nullptr) return m_matcher->FindFontUrl(request, StringRef());
  return request.GetFullName().View().ToStdString();
}

// Without an index the bare name is tried as an entry, then the names for bold, italic and both,
// so a family that holds only a bold face is still known.
bool PackedFontLibrary::KnowsFamily(StringRef family) const {
  if (family.empty()) return false;
  if (m_matcher != nullptr) return m_matcher->KnowsFamily(family);
  if (!m_container->ReadChunk(family).empty()) return true;
  // Weight class, then style bits; 0 leaves that part of the request unset.
  static constexpr UInt16 kStyles[][2] = {{FontSupport::FontRequest::kWeightBold, 0},
                                          {0, FontSupport::FontRequest::kItalic},
                                          {FontSupport::FontRequest::kWeightBold, FontSupport::FontRequest::kItalic}};
  for (const auto& style : kStyles) {
    FontSupport::FontRequest request;
    request.SetFamilyName(family);
    if (style[0] != 0) request.SetWeightClass(style[0]);
    if (style[1] != 0) request.SetWeight(style[1]);
    const std::string entry = ResolveEntryName(request);
    if (!entry.empty() && !m_container->ReadChunk(StringRef(entry)).empty()) return true;
  }
  return false;
}

std::shared_ptr<FT::FreeTypeFace> PackedFontLibrary::FaceForPath(const std::string& path,
                                                                 const FontSupport::FontRequest& request,
                                                                 UInt32 char_size, UInt32 resolution) {
  // Throws bad_weak_ptr when the library is not owned by a shared pointer.
  const std::shared_ptr<Filters::iDataProvider> self(shared_from_this());
  return FaceThrough(m_faces, self, path, request, char_size, resolution);
}

std::shared_ptr<FT::FreeTypeFace> PackedFontLibrary::GetFace(const FontSupport::FontRequest& request,
                                                             UInt32 char_size, UInt32 resolution) {
  const std::string entry = ResolveEntryName(request);
  if (entry.empty()) return {};
  // Whether the container holds the entry is not tested here; GetDataForPath returns null for a
  // missing one.
  return FaceForPath(GetScheme().ToStdString() + entry, request, char_size, resolution);
}

// Takes the entry name as it stands, past the index, and checks the chunk first, so an unknown
// name gives no face without reaching the FreeType library.
std::shared_ptr<FT::FreeTypeFace> PackedFontLibrary::GetFaceFromEntry(StringRef name, UInt32 char_size,
                                                                      UInt32 resolution) {
  if (name.empty() || m_container->ReadChunk(name).empty()) return {};
  FontSupport::FontRequest request;
  request.SetFamilyName(name);
  return FaceForPath(GetScheme().ToStdString() + name.ToStdString(), request, char_size, resolution);
}

std::unique_ptr<Filters::Filter> PackedFontLibrary::GetDataForPath(StringRef path) {
  StringRef rest = path;
  if (!rest.ConsumePrefix(GetScheme()) || rest.empty()) return nullptr;
  const Filters::ChunkedFileContainer::View bytes = m_container->ReadChunk(rest);
  if (bytes.empty()) return nullptr;
  return std::make_unique<Filters::ExtBufInputFilter>(bytes.data, bytes.size);
}

namespace {
// Resolution fills the upper 32 bits and size the lower: 720 and 768 give 0x2D000000300. The cast
// must come before the shift, which would otherwise be as wide as the type.
UInt64 SizeKey(UInt32 char_size, UInt32 resolution) { return (static_cast<UInt64>(resolution) << 32) | char_size; }
}  // namespace

std::shared_ptr<FT::FreeTypeFace> ChainFaceCache::GetFace(const FontSupport::FontRequest& request, UInt32 char_size,
                                                          UInt32 resolution) {
  auto it = m_faces.find(std::make_pair(request, SizeKey(char_size, resolution)));
  return it != m_faces.end() ? it->second : nullptr;
}

void ChainFaceCache::Remember(const FontSupport::FontRequest& request, UInt32 char_size, UInt32 resolution,
                              const std::shared_ptr<FT::FreeTypeFace>& face) {
  // A request that is not cacheable is passed over silently and goes through the chain again next
  // time; a repeated key takes the newer face.
  if (face && request.IsCacheable()) m_faces[std::make_pair(request, SizeKey(char_size, resolution))] = face;
}

// Bold italic "Sans" gives "embed:Sans,bi", regular gives "embed:Sans,". The comma is written even
// without flags because GetDataForPath refuses a path that lacks it.
std::string EmbeddedFontProvider::PathFor(const StringRef& family, bool bold, bool italic) {
  std::string path = kEmbedScheme + family.ToStdString() + ",";
  if (bold) path += "b";
  if (italic) path += "i";
  return path;
}

std::shared_ptr<FT::FreeTypeFace> EmbeddedFontProvider::GetFace(const FontSupport::FontRequest& request,
                                                                UInt32 char_size, UInt32 resolution) {
  const StringRef family = request.GetFamilyName();
  // Weight 700 and up counts as bold, 699 does not. The document is asked for just this one
  // combination of bold and italic.
  const bool bold = request.GetWeight() > 699;
  const bool italic = request.IsItalic();
  if (family.empty() || m_document.EmbeddedFontData(family, bold, italic).empty()) return {};
  const std::shared_ptr<Filters::iDataProvider> self(shared_from_this());
  return FaceThrough(m_faces, self, PathFor(family, bold, italic), request, char_size, resolution);
}

std::unique_ptr<Filters::Filter> EmbeddedFontProvider::GetDataForPath(StringRef path) {
  StringRef rest = path;
  if (!rest.ConsumePrefix(StringRef(kEmbedScheme))) return nullptr;
  bool italic = false;
  bool bold = false;
  // The suffixes come off in the reverse of PathFor's order. Testing "b" first would miss it in
  // "Sans,bi", leave "Sans,b" and fail at the comma.
  if (rest.ConsumeSuffix(StringRef("i"))) italic = true;
  if (rest.ConsumeSuffix(StringRef("b"))) bold = true;
  // The comma keeps families that end in "b" or "i" whole.
  if (!rest.ConsumeSuffix(StringRef(","))) return nullptr;
  const StringRef bytes = m_document.EmbeddedFontData(rest, bold, italic);
  if (bytes.empty()) return nullptr;
  return std::make_unique<Filters::ExtBufInputFilter>(bytes);
}

// List order is asking order: remembered faces, then the document's own fonts, then the packed and
// box libraries if set. The providers are made as shared pointers because handing out a face calls
// shared_from_this. A container wins over a path when both are given.
std::vector<std::shared_ptr<FontSupport::iFontProvider>> BuildFontProviderList(
    const std::shared_ptr<FT::FreeTypeLibrary>& faces, const iEmbeddedFontSource& document,
    const FontLibrarySource& packed, const FontLibrarySource& box) {
  std::vector<std::shared_ptr<FontSupport::iFontProvider>> list;
  list.push_back(std::make_shared<ChainFaceCache>(faces));
  list.push_back(std::make_shared<EmbeddedFontProvider>(document, *faces));
  if (packed.IsSet()) {
    if (packed.container != nullptr) list.push_back(std::make_shared<PackedFontLibrary>(*packed.container, *faces));
    else list.push_back(std::make_shared<PackedFontLibrary>(StringRef(packed.path), *faces));
  }
  if (box.IsSet()) {
    if (box.container != nullptr) list.push_back(std::make_shared<BoxFontLibrary>(*box.container, *faces));
    else list.push_back(std::make_shared<BoxFontLibrary>(StringRef(box.path), *faces));
  }
  return list;
}

// The suffixes have a fixed order, so one style yields one key: bold italic "Sans" of text class 3
// gives "Sans_B_I_MATH". Class 3 with symbol_variant gets both endings, as in "Sans_SYM_MATH".
std::string StyleFontKey(const iTextStyle& style, bool symbol_variant) {
  std::string key = style.GetFontFace().ToStdString();
  if (style.GetBold()) key += "_B";
  if (style.GetItalic()) key += "_I";
  const Int32 font_class = style.GetTextClass();
  if (font_class == 2 || symbol_variant) key += "_SYM";
  if (font_class >= 3 && font_class <= 8) key += "_MATH";
  return key;
}

// Kinds other than 1 and 2 use slot 0. When the slot 0 style is underlined, slots 0 and 2 yield a
// copy of their own style without underline; slot 1 is returned as it is.
const iTextStyle* ListMarkerTextStyle(Int32 kind, const iTextStyle* const (&marker_styles)[3], iStyleManager& styles,
                                      StyleHandle (&copies)[3]) {
  const std::size_t k = kind == 1 ? 1 : kind == 2 ? 2 : 0;
  const iTextStyle* own = marker_styles[k];
  if (k == 1 || own == nullptr) return own;
  const iTextStyle* plain = marker_styles[0];
  if (plain == nullptr || plain->GetUnderlineStyle() == 0) return own;
  StyleHandle& copy = copies[k];
  // The copy is made once and its handle kept in copies, so the caller has to pass the same array
  // each time, or every call creates another style.
  if (copy.IsEmpty()) {
    copy = styles.CreateTextStyleFrom(*own);
    iTextStyle* made = styles.GetTextStyle(copy.index);
    if (made == nullptr) return own;
    made->SetUnderlineStyle(0);
  }
  return styles.GetTextStyle(copy.index);
}

}  // namespace Layout
}  // namespace zel
