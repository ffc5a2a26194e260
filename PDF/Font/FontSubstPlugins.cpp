/*
 * Finds FreeType faces that stand in for a PDF font and answers widths, outlines, descriptor and
 * font data from them. FindSubstitute settles which face m_face holds, and the query methods then
 * read that face. The provider-backed classes ask for a new face when code points need covering
 * and return to the old one if the lookup fails, while the standard 14 class picks a kind and
 * loads its program on demand. The installed-font hooks and the testing provider are process-wide
 * and are copied out under one mutex.
 */
#include "PDF/Font/FontSubstPlugins.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Filters/ExtBufInputFilter.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"
#include "FontSupport/iWebFontProvider.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

constexpr const char* kSource = "PDF/Font/FontSubstPlugins";
// Parsed into m_coverage by the FontSubstBase14 constructor. A code point outside these ranges
// makes that back-end decline the whole list it came in.
constexpr const char* kBase14Coverage =
    "U+20-7F,U+A0-100,U+131,U+141-143,U+152-154,U+160-162,U+178,U+17D-17F,U+192,U+2C6-2C8,U+2C9,U+2D8-2DE,"
    "U+3BC,U+2013-2015,U+2018-201B,U+201C-201F,U+2020-2023,U+2026,U+2030,U+2039-203B,U+2044,U+20AC,U+2122,"
    "U+2212,U+2215,U+2219,U+FB01-FB03,U+FEFF";

// The fallback of 1000 also covers a face that reports zero units, which keeps the division in
// GetGlyphOutline defined.
UInt32 UnitsOf(const std::shared_ptr<FT::FreeTypeFace>& face) {
  if (!face || !face->GetFTFace() || face->GetFTFace()->units_per_EM == 0) return 1000;
  return face->GetFTFace()->units_per_EM;
}

// An empty list counts as covered. The face must not be null, so callers test it first.
bool CoverageHasAll(const std::shared_ptr<FT::FreeTypeFace>& face, CodepointList list) {
  for (UInt32 cp : list)
    if (!face->Covers(cp)) return false;
  return true;
}

struct Hooks {
  std::mutex mutex;
  InstalledFontHooks installed;
  std::shared_ptr<FontSupport::iFontProvider> testing;
};

// The function-local static is built on first use, so hooks can be registered from another file's
// static initialiser whatever the initialisation order.
Hooks& GetHooks() {
  static Hooks h;
  return h;
}

}  // namespace

void SetInstalledFontHooks(const InstalledFontHooks& hooks) noexcept {
  std::lock_guard<std::mutex> lock(GetHooks().mutex);
  GetHooks().installed = hooks;
}

InstalledFontHooks GetInstalledFontHooks() noexcept {
  std::lock_guard<std::mutex> lock(GetHooks().mutex);
  return GetHooks().installed;
}

bool InstalledFontsUsable() {
  // Works on a copy, so setup_failed runs with the mutex released and may itself call the hook
  // functions without deadlock.
  const InstalledFontHooks h = GetInstalledFontHooks();
  return h.create && !(h.setup_failed && h.setup_failed());
}

void SetTestingFontProvider(std::shared_ptr<FontSupport::iFontProvider> provider) {
  std::lock_guard<std::mutex> lock(GetHooks().mutex);
  GetHooks().testing = std::move(provider);
}

std::shared_ptr<FontSupport::iFontProvider> GetTestingFontProvider() {
  std::lock_guard<std::mutex> lock(GetHooks().mutex);
  return GetHooks().testing;
}

// ---------------------------------------------------------------------------
// One face.

FontSubstFreetypeAdaptor::FontSubstFreetypeAdaptor(const FontSupport::FontRequest& request, FontImpl* font)
    : m_request(request), mp_font(font) {}

// UnitsOf reads m_face, not the moved-from parameter. This relies on m_face being declared before
// m_units_per_em in the class, because members are initialised in declaration order.
FontSubstFreetypeAdaptor::FontSubstFreetypeAdaptor(std::shared_ptr<FT::FreeTypeFace> face,
                                                   const FontSupport::FontRequest& request, FontImpl* font)
    : m_request(request), m_face(std::move(face)), m_units_per_em(UnitsOf(m_face)), mp_font(font) {}

FontSubstFreetypeAdaptor::~FontSubstFreetypeAdaptor() = default;

bool FontSubstFreetypeAdaptor::FaceIsRequestedFamily() const {
  if (!m_face) return false;
  const std::string family = m_face->GetFamilyName();
  const std::string style = m_face->GetStyleName();
  return Fnt::FaceMatchesFamily(family, style, m_request.GetFamilyName());
}

bool FontSubstFreetypeAdaptor::InitFontDescriptor(SDF::Obj* descriptor) {
  if (!m_face || !descriptor) return false;
  return Fnt::FreeTypeInitFontDescriptor(m_face->GetFTFace(), descriptor);
}

// Prefers the font's own FontDescriptor dictionary and takes the substitute descriptor object when
// that is missing or not a dictionary. The result is null when the face cannot fill it; a parent
// without a document throws instead.
SDF::Obj* FontSubstFreetypeAdaptor::GetFontDescriptor() {
  SDF::Obj* parent = mp_font ? mp_font->GetSDFObj() : nullptr;
  if (!parent || !parent->GetDoc())
    throw Common::Exception("parent_obj && parent_obj->GetDoc()", 168, kSource, "GetFontDescriptor",
                            "Invalid parent font");
  SDF::Obj* d = parent->FindObj("FontDescriptor");
  if (!d || !d->IsDict()) d = mp_font->GetSubstDescriptorObject();
  return d && InitFontDescriptor(d) ? d : nullptr;
}

bool FontSubstFreetypeAdaptor::GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) {
  if (!m_face) return false;
  FT_Face face = m_face->GetFTFace();
  // Glyph ids are numbered per font program, so an id from the PDF font means something here only
  // if the face is the same family. Glyph 0 is the missing-glyph box and has no useful width.
  if (is_glyph_id && (!FaceIsRequestedFamily() || code == 0)) return false;
  // FT_Load_Glyph writes into the face's single glyph slot, so loading and reading the advance
  // have to happen under the same lock.
  FT::FreeTypeLock lock;
  UInt32 glyph = code;
  if (!is_glyph_id) {
    glyph = FT_Get_Char_Index(face, code);
    if (glyph == 0) return false;
  }
  if (FT_Load_Glyph(face, glyph, 0) != 0) return false;
  // The advance is in 1/64 pixel and the face is opened at 1000 pixels per em, so dividing by 64
  // gives 1/1000 em: an advance of 32000 becomes 500.
  width = static_cast<Int32>(face->glyph->advance.x / 64);
  return true;
}

// A nonzero unicode takes precedence and glyph_id is then ignored. The points come back in a
// 1000-unit em whatever the face uses.
bool FontSubstFreetypeAdaptor::GetGlyphOutline(UInt32 unicode, UInt32 glyph_id, std::vector<Byte>& ops,
                                               std::vector<double>& points, bool convert_quadratic,
                                               double advance) {
  if (!m_face) return false;
  FT_Face face = m_face->GetFTFace();
  UInt32 value;
  bool by_glyph = false;
  if (unicode != 0) {
    value = m_face->MapSymbolCode(unicode, m_request.GetFamilyName());
    // The lock covers just this lookup and is released at the end of the branch, before the
    // outline is loaded.
    FT::FreeTypeLock lock;
    if (FT_Get_Char_Index(face, value) == 0) return false;
  } else {
    // In a foreign family the id is replaced by glyph 0, so the missing-glyph shape is drawn where
    // GetGlyphWidth would answer false.
    value = FaceIsRequestedFamily() ? glyph_id : 0;
    by_glyph = true;
  }
  if (!Fnt::LoadSubstGlyphOutline(face, value, by_glyph, ops, points, advance, convert_quadratic, unicode != 0))
    return false;
  if (m_units_per_em != 1000) {
    // For a face of 2048 units the factor is 0.48828125, which takes a coordinate of 1024 to 500.
    // The operators carry no coordinates and stay as they are.
    const double s = 1000.0 / m_units_per_em;
    for (double& p : points) p *= s;
  }
  return true;
}

Filters::Filter::Ptr FontSubstFreetypeAdaptor::GetSubstFontData() {
  if (!m_face) return nullptr;
  const auto data = m_face->GetData();
  return std::make_unique<Filters::ExtBufInputFilter>(data.first, data.second);
}

// Never changes the fixed face. An exact search compares the family and ignores the code points;
// otherwise the face must cover the full list.
bool FontSubstFreetypeAdaptor::FindSubstitute(CodepointList code_points, bool exact) {
  if (!m_face) return false;
  if (exact) return FaceIsRequestedFamily();
  return CoverageHasAll(m_face, code_points);
}

// Records without checking coverage or duplicates. The provider-backed search uses the record when
// it is called with an empty list.
bool FontSubstFreetypeAdaptor::AddCodepoints(CodepointList code_points) {
  m_recorded.insert(m_recorded.end(), code_points.begin(), code_points.end());
  return true;
}

// The face and its change count survive. Type 0 makes the next provider search guess the script
// again.
void FontSubstFreetypeAdaptor::Reset() {
  m_request.ClearCoverage();
  m_request.SetType(0);
  m_recorded.clear();
}

std::string FontSubstFreetypeAdaptor::GetSubstFontName() {
  if (!m_face) return "None";
  std::string name = m_face->GetPostScriptName();
  if (name.size() > 128) name.resize(128);
  return name;
}

// ---------------------------------------------------------------------------
// Faces from providers.

bool FontSubstProviderAdaptor::FindSubstitute(CodepointList code_points, bool exact) {
  std::vector<UInt32> list(code_points.begin(), code_points.end());
  // An empty call means the code points gathered through AddCodepoints so far.
  if (list.empty()) list = m_recorded;
  // An exact search goes by the request alone and runs just while no face is held. Any other
  // search with a face in hand needs code points, or there is nothing new to ask for.
  if (exact) {
    list.clear();
    if (m_face) return false;
  } else if (m_face && list.empty()) {
    return false;
  }
  if (!IsAvailable()) return false;
  // Coverage accumulates in the request over successive searches, so a replacement face is asked
  // for the earlier code points too. It has to be added before the script is guessed from the
  // request.
  m_request.AddCoverage(list);
  if (m_request.GetType() == 0) m_request.SetType(m_request.GuessScript());
  // Holds the old face alive during the lookup so that a failure can put it back.
  std::shared_ptr<FT::FreeTypeFace> kept = m_face;
  std::shared_ptr<FontSupport::iFontProvider> provider = GetProvider();
  m_face = provider ? provider->GetFace(m_request, kSubstCharSize, kSubstResolution) : nullptr;
  m_recorded.clear();
  if (!m_face) {
    m_face = std::move(kept);
    return false;
  }
  // A provider may answer with its nearest match, which an exact search must refuse. No face was
  // held in this case, so restoring leaves m_face null.
  if (exact && !FaceIsRequestedFamily()) {
    m_face = std::move(kept);
    return false;
  }
  m_units_per_em = UnitsOf(m_face);
  // The count is what GetSubstIDNumber reports, so it moves only when a different face object
  // arrives. Getting the same face again succeeds without a new number.
  if (m_face != kept) ++m_face_changes;
  return true;
}

FontSubstFontConfig::FontSubstFontConfig(const FontSupport::FontRequest& request, FontImpl* font)
    : FontSubstProviderAdaptor(request, font) {
  // The provider is made once, here. Hooks registered later do not reach this object, though
  // IsAvailable asks for the current setup_failed on each call.
  const InstalledFontHooks h = GetInstalledFontHooks();
  if (h.create && !(h.setup_failed && h.setup_failed())) {
    if (auto lib = Fnt::ProcessFreeTypeLibrary()) m_provider = h.create(lib->GetCachedFontProvider());
  }
}

bool FontSubstFontConfig::IsAvailable() {
  const InstalledFontHooks h = GetInstalledFontHooks();
  return m_provider && !(h.setup_failed && h.setup_failed());
}

bool FontSubstWeb::IsAvailable() {
  auto lib = FT::FreeTypeLibrary::GetInstance();
  return lib && lib->HasWebFonts();
}

std::shared_ptr<FontSupport::iFontProvider> FontSubstWeb::GetProvider() {
  auto lib = FT::FreeTypeLibrary::GetInstance();
  if (!lib) return nullptr;
  return lib->GetWebFontProvider();
}

std::shared_ptr<FontSupport::iWebFontProvider> FontSubstWeb::GetWebProvider() {
  auto lib = FT::FreeTypeLibrary::GetInstance();
  return lib ? lib->GetWebFontProvider() : nullptr;
}

bool TestingFontSubst::IsAvailable() { return GetTestingFontProvider() != nullptr; }

// Looked up afresh on each call. If the provider is removed after IsAvailable answered,
// FindSubstitute gets null and treats it as no face found.
std::shared_ptr<FontSupport::iFontProvider> TestingFontSubst::GetProvider() { return GetTestingFontProvider(); }

// ---------------------------------------------------------------------------
// The standard 14 programs.

FontSubstBase14::FontSubstBase14(const FontSupport::FontRequest& request, FontImpl* font)
    : FontSubstFreetypeAdaptor(request, font),
      m_chosen_kind(Fnt::ExactBase14Kind(request)),
      m_loaded_kind(Fnt::kNoStandardKind) {
  m_coverage = FontSupport::CodepointRangeSet::Parse(StringRef(kBase14Coverage));
}

// Does nothing when the kind is already loaded, which makes it cheap for the queries to call Load
// first. Otherwise the load count, this class's substitution id, goes up.
void FontSubstBase14::LoadKind(Int32 kind) {
  if (kind == m_loaded_kind) return;
  ++m_load_count;
  FontImpl* standard = Fnt::GetStandardFont(kind);
  if (!standard) {
    m_face.reset();
    // Remembering the kind even without a font keeps later queries from repeating the lookup.
    m_loaded_kind = kind;
    return;
  }
  const std::vector<Byte>& program = standard->GetFontProgram();
  // The upper bound keeps the conversion to UInt32 below from losing bits.
  if (program.empty() || program.size() > 0xFFFFFFFFu) return;
  // The face keeps its own copy: the standard font objects go away at
  // library termination while faces may still be held.
  auto bytes = std::make_shared<AlignedBuffer>();
  bytes->Allocate(static_cast<UInt32>(program.size()));
  std::memcpy(bytes->Data(), program.data(), program.size());
  auto lib = Fnt::ProcessFreeTypeLibrary();
  m_face = std::make_shared<FT::FreeTypeFace>(lib.get(), bytes,
                                              FT::FreeTypeFace::SizeAndResolution{kSubstCharSize, kSubstResolution});
  m_units_per_em = UnitsOf(m_face);
  m_loaded_kind = kind;
}

void FontSubstBase14::Load() {
  LoadKind(m_chosen_kind == Fnt::kNoStandardKind ? Fnt::HelveticaVariant(m_request) : m_chosen_kind);
}

// Like the other queries below, loads before delegating, because the base method reads m_face
// directly and the chosen kind may have changed since.
bool FontSubstBase14::InitFontDescriptor(SDF::Obj* descriptor) {
  Load();
  return FontSubstFreetypeAdaptor::InitFontDescriptor(descriptor);
}

SDF::Obj* FontSubstBase14::GetFontDescriptor() {
  Load();
  return FontSubstFreetypeAdaptor::GetFontDescriptor();
}

bool FontSubstBase14::GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) {
  Load();
  return FontSubstFreetypeAdaptor::GetGlyphWidth(code, is_glyph_id, width);
}

bool FontSubstBase14::GetGlyphOutline(UInt32 unicode, UInt32 glyph_id, std::vector<Byte>& ops,
                                      std::vector<double>& points, bool convert_quadratic, double advance) {
  Load();
  return FontSubstFreetypeAdaptor::GetGlyphOutline(unicode, glyph_id, ops, points, convert_quadratic, advance);
}

UInt32 FontSubstBase14::GetUnitsPerEm() {
  Load();
  // Independent of the loaded program, since GetGlyphOutline has already scaled its points to this
  // em.
  return 1000;
}

Filters::Filter::Ptr FontSubstBase14::GetSubstFontData() {
  Load();
  return FontSubstFreetypeAdaptor::GetSubstFontData();
}

// With no code points just an exact standard font match is accepted; with code points a family
// match is enough, provided the built-in coverage holds them all. On failure the chosen kind may
// be left at none, and later queries then use a Helvetica variant.
bool FontSubstBase14::FindSubstitute(CodepointList code_points, bool exact) {
  if (exact) return false;
  m_chosen_kind = Fnt::ExactBase14Kind(m_request);
  if (code_points.empty()) {
    if (m_chosen_kind == Fnt::kNoStandardKind) return false;
    if (m_chosen_kind == m_loaded_kind) return true;
    LoadKind(m_chosen_kind);
    return m_face != nullptr;
  }
  for (UInt32 cp : code_points)
    if (!m_coverage.Contains(cp)) return false;
  // Reached only after the full list passed, so a refused list leaves the request untouched. The
  // kind is chosen afterwards from the extended request.
  m_request.AddCoverage(code_points);
  m_chosen_kind = Fnt::FamilyBase14Kind(m_request);
  if (m_chosen_kind == Fnt::kNoStandardKind) return false;
  if (m_chosen_kind == m_loaded_kind) return true;
  Load();
  return m_face != nullptr;
}

// Unlike the base method this only tests the code points and records nothing.
bool FontSubstBase14::AddCodepoints(CodepointList code_points) {
  for (UInt32 cp : code_points)
    if (!m_coverage.Contains(cp)) return false;
  return true;
}

// The chosen kind and the loaded face stay.
void FontSubstBase14::Reset() { m_request.ClearCoverage(); }

std::string FontSubstBase14::GetSubstFontName() {
  // Makes the same choice as Load but loads nothing, so asking for the name does not change the
  // substitution id.
  const Int32 kind = m_chosen_kind == Fnt::kNoStandardKind ? Fnt::HelveticaVariant(m_request) : m_chosen_kind;
  return Fnt::GetBase14Font(kind).name;
}

}  // namespace PDF
}  // namespace zel
