/*
 * Answers width, outline and descriptor queries for a font by passing them to the current one of
 * several back-ends. FindSubstitute picks that back-end. When it cannot answer, RetryWithHistory
 * searches again with the codes recorded since the last successful search, so the replacement
 * suits the earlier text as well as the new code. Printable ASCII goes to the companion face
 * first, and outlines are turned for vertical fonts on the way out. BuildSubstitutionChain must
 * add the back-ends in order of preference before the first search.
 */
#include "PDF/Font/CascadingFontSubst.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Common/UnicodeBlockSet.h"
#include "FontSupport/SymbolFontCodes.h"
#include "FontSupport/iFontProvider.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontSubstPlugins.h"

namespace zel {
namespace PDF {

namespace {

bool IsPrintableAscii(UInt32 c) { return c >= 0x20 && c <= 0x7E; }

// Turns the points by `degrees` about (px, py) in the path coordinates.
void Turn(std::vector<double>& points, double degrees, double px, double py) {
  // The angle is reduced to half a turn either way before the conversion to radians: 270 gives
  // fmod(1.25, 1) - 0.5 = -0.25, a quarter turn back. With it (600, -400) about (500, -400)
  // becomes (500, -300).
  const double t = (std::fmod(degrees / 360 + 0.5, 1.0) - 0.5) * 2 * std::numbers::pi;
  const double c = std::cos(t), s = std::sin(t);
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    const double x = points[i] - px, y = points[i + 1] - py;
    points[i] = c * x + s * y + px;
    points[i + 1] = -s * x + c * y + py;
  }
}

}  // namespace

// The rotation is fixed here for the life of the chain: 270 for a font that is not in horizontal
// mode, 0 otherwise or when there is no font.
CascadingFontSubst::CascadingFontSubst(const FontSupport::FontRequest& request, FontImpl* font)
    : m_request(request), mp_font(font), m_rotation(font && !font->IsHorizontalMode() ? 270 : 0) {}

CascadingFontSubst::~CascadingFontSubst() {
  // mp_current does not own its back-end, so it is cleared before the back-ends go, last added
  // first.
  mp_current = nullptr;
  while (!m_backends.empty()) m_backends.pop_back();
  m_companion.reset();
}

void CascadingFontSubst::AddBackend(std::unique_ptr<iPlatformFontSubst> backend) {
  if (backend) m_backends.push_back(std::move(backend));
}

void CascadingFontSubst::RecordRequestedCharacter(UInt32 code) {
  if (code < 32) return;
  if (!m_requested.empty() && m_requested.back() == code) return;
  m_requested.push_back(code);
}

// Searches from the current position onwards, never back to an earlier back-end. If back-end 1 is
// current, it is asked again with the new list, then 2, and so on. A failure sets the position
// back to 0, so the next search starts with the first back-end again.
bool CascadingFontSubst::FindSubstitute(CodepointList list, bool exact) {
  iPlatformFontSubst* previous = mp_current;
  if (m_current_index == 0 && !m_backends.empty()) {
    mp_current = m_backends[0].get();
    ++m_id_number;
  }
  bool found = false;
  if (mp_current) {
    found = mp_current->FindSubstitute(list, exact);
    if (!found) mp_current = nullptr;
  }
  for (UInt32 i = m_current_index + 1; !found && i < m_backends.size(); ++i) {
    m_current_index = i;
    mp_current = m_backends[i].get();
    found = mp_current->FindSubstitute(list, exact);
    if (!found) mp_current = nullptr;
  }
  if (!found) {
    // Reset clears mp_current, so the back-end that was current at entry is put back and callers
    // still have one to ask after a failed search.
    Reset();
    mp_current = previous;
    return false;
  }
  // The id number changes on every successful search, even when the same back-end is found again.
  ++m_id_number;
  // This reads the list before m_requested is cleared below. The companion is made once and then
  // kept; a list that starts outside this range does not create one.
  if (!m_companion && (list.empty() || (list[0] >= 0x20 && list[0] <= 0x7F))) SetUpLatinCompanion();
  ++m_id_number;
  m_requested.clear();
  return true;
}

// Builds a separate object of its own for ASCII, so Latin glyphs keep coming from the same face
// when the chain moves on. It is kept only if its own search for 0x20 to 0x7E succeeds; otherwise
// ASCII goes to the current back-end.
void CascadingFontSubst::SetUpLatinCompanion() {
  m_companion.reset();
  if (!mp_current) return;
  std::unique_ptr<iPlatformFontSubst> companion;
  if (std::string(mp_current->GetClassName()) == "FontSubstBase14") {
    companion = std::make_unique<FontSubstBase14>(m_request, mp_font);
  } else if (auto face = mp_current->GetFace()) {
    companion = std::make_unique<FontSubstFreetypeAdaptor>(face, m_request, mp_font);
  }
  if (!companion) return;
  std::vector<UInt32> ascii;
  for (UInt32 c = 0x20; c <= 0x7E; ++c) ascii.push_back(c);
  if (companion->FindSubstitute(ascii, false)) m_companion = std::move(companion);
}

// Tries the whole history first, then the new codes alone. With 0x41 and 0x4E00 recorded and
// 0x4E00 in the list, it looks for a face for both, and only if none is found for 0x4E00 by
// itself.
bool CascadingFontSubst::RetryWithHistory(CodepointList list, bool exact) {
  if (!m_requested.empty()) {
    // Callers often record the code before they retry, so a list that already ends the history is
    // not appended twice. The size test must come first to keep the iterator in range.
    const bool is_tail = list.size() <= m_requested.size() &&
                         std::equal(list.begin(), list.end(), m_requested.end() - static_cast<std::ptrdiff_t>(list.size()));
    if (!is_tail) m_requested.insert(m_requested.end(), list.begin(), list.end());
    // A copy is needed because FindSubstitute clears m_requested while its list is still a view of
    // the codes.
    const std::vector<UInt32> history = m_requested;
    if (FindSubstitute(history, exact)) return true;
  }
  if (list.empty()) return false;
  m_requested.clear();
  const std::vector<UInt32> copy(list.begin(), list.end());
  return FindSubstitute(copy, exact);
}

// The forwarders retry at most once per back-end: a retry can succeed with
// a back-end that still cannot answer.
bool CascadingFontSubst::InitFontDescriptor(SDF::Obj* descriptor) {
  for (std::size_t n = 0;; ++n) {
    if (mp_current && mp_current->InitFontDescriptor(descriptor)) return true;
    // The empty list means that only recorded codes are searched. A successful retry empties the
    // record, so without newly recorded codes the next one returns false and ends the loop.
    if (n >= m_backends.size() || !RetryWithHistory({}, false)) return false;
  }
}

SDF::Obj* CascadingFontSubst::GetFontDescriptor() {
  for (std::size_t n = 0;; ++n) {
    if (mp_current)
      if (SDF::Obj* d = mp_current->GetFontDescriptor()) return d;
    if (n >= m_backends.size() || !RetryWithHistory({}, false)) return nullptr;
  }
}

UInt32 CascadingFontSubst::GetUnitsPerEm() {
  for (std::size_t n = 0;; ++n) {
    if (mp_current)
      if (UInt32 u = mp_current->GetUnitsPerEm()) return u;
    if (n >= m_backends.size() || !RetryWithHistory({}, false)) return 0;
  }
}

Filters::Filter::Ptr CascadingFontSubst::GetSubstFontData() {
  return mp_current ? mp_current->GetSubstFontData() : nullptr;
}

std::string CascadingFontSubst::GetSubstFontName() {
  return mp_current ? mp_current->GetSubstFontName() : std::string();
}

std::shared_ptr<FT::FreeTypeFace> CascadingFontSubst::GetFace() {
  return mp_current ? mp_current->GetFace() : nullptr;
}

bool CascadingFontSubst::GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) {
  if (WidthOf(code, is_glyph_id, width)) return true;
  if (is_glyph_id) return false;
  // A code that fails may be a symbol code, so its decoded form is tried if it differs. Glyph
  // indices are not characters and are not decoded.
  const UInt32 alternate = FontSupport::DecodeSymbolCode(code);
  return alternate != code && WidthOf(alternate, false, width);
}

bool CascadingFontSubst::WidthOf(UInt32 code, bool is_glyph_id, Int32& width) {
  const UInt32 one[1] = {code};
  const std::size_t attempts = m_backends.size();
  if (!is_glyph_id) {
    if (code < 32) {
      width = 1000;
      return false;
    }
    RecordRequestedCharacter(code);
    if (IsPrintableAscii(code)) {
      iPlatformFontSubst* asked = m_companion ? m_companion.get() : mp_current;
      if (!asked) return false;
      const bool ok = asked->GetGlyphWidth(code, false, width);
      // Without a current back-end the companion's answer is final. Otherwise a miss in the
      // companion leads to a search of the chain, and the retries ask the back-end found there.
      if (!mp_current || ok) return ok;
      for (std::size_t n = 0; n < attempts; ++n) {
        if (!RetryWithHistory(one, false) || !mp_current) return false;
        if (mp_current->GetGlyphWidth(code, false, width)) return true;
      }
      return false;
    }
  } else {
    RecordRequestedCharacter(code);
  }
  if (!mp_current) return false;
  if (mp_current->GetGlyphWidth(code, is_glyph_id, width)) return true;
  for (std::size_t n = 0; n < attempts; ++n) {
    // Code 0 gets here only as a glyph index, since character codes below 32 have already
    // returned; it alone asks for an exact match.
    if (!RetryWithHistory(one, code == 0) || !mp_current) return false;
    if (mp_current->GetGlyphWidth(code, is_glyph_id, width)) return true;
  }
  return false;
}

bool CascadingFontSubst::GetGlyphOutline(UInt32 unicode, UInt32 glyph_id, std::vector<Byte>& ops,
                                         std::vector<double>& points, bool convert_quadratic, double advance) {
  if (OutlineOf(unicode, glyph_id, ops, points, convert_quadratic, advance)) return true;
  if (unicode == 0) return false;
  const UInt32 alternate = FontSupport::DecodeSymbolCode(unicode);
  return alternate != unicode && OutlineOf(alternate, glyph_id, ops, points, convert_quadratic, advance);
}

bool CascadingFontSubst::OutlineOf(UInt32 u, UInt32 g, std::vector<Byte>& ops, std::vector<double>& points,
                                   bool convert_quadratic, double advance) {
  // Control codes have no outline, and the output is emptied. Code 0 passes, so that a glyph can
  // be asked for by its index alone.
  if (u >= 1 && u <= 31) {
    ops.clear();
    points.clear();
    return false;
  }
  RecordRequestedCharacter(u);
  const UInt32 one[1] = {u};
  iPlatformFontSubst* asked = (IsPrintableAscii(u) && m_companion) ? m_companion.get() : mp_current;
  if (!asked) return false;
  bool ok = asked->GetGlyphOutline(u, g, ops, points, convert_quadratic, advance);
  for (std::size_t n = 0; !ok && n < m_backends.size(); ++n) {
    if (!RetryWithHistory(one, u == 0) || !mp_current) return false;
    ok = mp_current->GetGlyphOutline(u, g, ops, points, convert_quadratic, advance);
  }
  if (!ok) return false;
  if (m_rotation != 0) RotateOutline(u, points);
  return true;
}

void CascadingFontSubst::RotateOutline(UInt32 u, std::vector<double>& points) const {
  const double angle = m_rotation;
  if ((u >= 0x3003 && u <= 0x301F) || u == 0x30FC) {
    Turn(points, angle, 500, -400);
  } else if (u == 0x3001 || u == 0x3002) {
    if (m_rotation == 90 || m_rotation == 270) {
      // The two half turns together move the mark without turning it: the first is about the fixed
      // centre, the second about the mark's own box. A box of 100..300 by -100..100 ends upright
      // at 700..900 by -900..-700.
      Turn(points, 180, 500, -400);
      if (points.size() < 2) return;
      double x0 = points[0], x1 = points[0], y0 = points[1], y1 = points[1];
      for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        x0 = std::min(x0, points[i]);
        x1 = std::max(x1, points[i]);
        y0 = std::min(y0, points[i + 1]);
        y1 = std::max(y1, points[i + 1]);
      }
      Turn(points, -180, (x0 + x1) / 2, (y0 + y1) / 2);
    } else {
      Turn(points, angle, 500, -400);
    }
  } else if (u >= 0xFF10 && u <= 0xFF19) {
    // Full-width digits stay upright.
  } else {
    UInt16 units[2];
    Int32 n = 1;
    if (u > 0xFFFF) {
      // Code points above 0xFFFF are split into a surrogate pair for the block lookup: 0x20000
      // gives 0xD840 and 0xDC00.
      units[0] = static_cast<UInt16>(0xD800 + ((u - 0x10000) >> 10));
      units[1] = static_cast<UInt16>(0xDC00 + ((u - 0x10000) & 0x3FF));
      n = 2;
    } else {
      units[0] = static_cast<UInt16>(u);
    }
    const Int32 cs = UnicodeBlockSet::FromText(units, n).charset;
    // Characters of these three charsets stay upright in vertical text; all others are turned.
    if (cs != 128 && cs != 136 && cs != 134) Turn(points, angle, 500, -400);
  }
}

bool CascadingFontSubst::AddCodepoints(CodepointList list) {
  m_requested.insert(m_requested.end(), list.begin(), list.end());
  if (!mp_current) {
    // The exchange takes the flag, so one download event allows one new search, and only while no
    // back-end is current.
    if (m_retry.exchange(0) != 0) FindSubstitute(list, false);
    if (!mp_current) return false;
  }
  // Each retry that succeeds moves the chain on; it cannot run longer than
  // the chain is.
  for (std::size_t n = 0; n <= m_backends.size(); ++n) {
    if (mp_current->AddCodepoints(list)) return true;
    if (!RetryWithHistory(list, false) || !mp_current) return false;
  }
  return false;
}

// The companion, the id number and a pending retry flag are left as they are.
void CascadingFontSubst::Reset() {
  for (auto& b : m_backends) b->Reset();
  m_request.ClearCoverage();
  m_requested.clear();
  mp_current = nullptr;
  m_current_index = 0;
}

// Only sets an atomic flag; the search itself runs later, inside AddCodepoints.
bool CascadingFontSubst::OnEvent(StringRef event) {
  if (event.Contains(StringRef("font")) && event.Contains(StringRef("download"))) {
    m_retry.store(1);
    return true;
  }
  return false;
}

bool BuildSubstitutionChain(FontImpl& font, CodepointList code_points) {
  FontSupport::FontRequest request = Fnt::BuildFontRequest(font);
  request.AddCoverage(code_points);
  auto chain = std::make_unique<CascadingFontSubst>(request, &font);
  std::shared_ptr<FontSupport::iFontProvider> web_provider;
  chain->AddBackend(std::make_unique<FontSubstBase14>(request, &font));
  // A testing provider replaces both installed and web fonts, while the standard 14 back-end stays
  // first in either case.
  if (GetTestingFontProvider()) {
    chain->AddBackend(std::make_unique<TestingFontSubst>(request, &font));
  } else {
    if (InstalledFontsUsable()) chain->AddBackend(std::make_unique<FontSubstFontConfig>(request, &font));
    // Web fonts turn document font names into requests to a server: they
    // take part only when a web-font source has been configured.
    auto web = std::make_unique<FontSubstWeb>(request, &font);
    if (web->IsAvailable()) {
      web_provider = web->GetProvider();
      chain->AddBackend(std::move(web));
    }
  }
  // If no back-end covers the requested codes, an empty list accepts a face without asking for
  // particular ones.
  if (!chain->FindSubstitute(code_points, false)) chain->FindSubstitute({}, false);
  if (!font.GetDescriptor() && font.GetSDFObj() && font.GetDoc()) chain->GetFontDescriptor();
  // A finished web-font download lets the chain search again.
  if (auto* source = dynamic_cast<iEventSource*>(web_provider.get())) source->AddHandler(chain.get());
  font.InstallSubstitute(std::move(chain));
  return true;
}

}  // namespace PDF
}  // namespace zel
