// The PDF content writer's text: text state, the font cache, glyph runs
// (glyph identifiers or characters) and page-count placeholders.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FontSupport/FreeTypeFace.h"
#include "Layout/FlowOutput/CharacterRunFit.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "Layout/FlowOutput/FlowToPDFStreamShared.h"
#include "Layout/FlowOutput/GlyphRunPlacement.h"
#include "Layout/Util/TextRecords.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"
#include "Common/UString.h"
#include "Common/Utf8.h"
#include "PDF/Font/FontByName.h"
#include "PDF/Font/FontCreate.h"
#include "PDF/GState.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using flow_pdf::ApplyColour;
using flow_pdf::Finite;
using flow_pdf::kU;
using flow_pdf::Visible;

namespace {
// The substitute number of a request font once its first substitute face
// was found (each later search raises it).
constexpr UInt32 kSubstitutedFace = 3;

// Fonts of flow output keep the face's ascent and descent as the box of a
// font program made for them when the document is saved, and have that
// program's coordinates rounded to 1/32 unit.
void MarkFlowFont(const Font& font) {
  SDF::Obj* dict = font.GetSDFObj() ? font.GetSDFObj()->Resolve() : nullptr;
  if (dict == nullptr || !dict->IsDict()) return;
  dict->PutNew<SDF::Bool>("_zelKeepAscentDescentBox", true);
  dict->PutNew<SDF::Number>("_zelGlyphRounding", 32);
}
}  // namespace

void FlowToPDFStream::SetTextState(const Layout::TextStateRecord& s) {
  m_font_size = s.font_size * kU;
  m_text_fill = s.fill_color;
  m_text_stroke = s.stroke_color;
  m_text_stroke_width = s.stroke_width * kU;
  m_letter_spacing = s.letter_spacing;
  m_stretch = Finite(s.horizontal_stretch) && s.horizontal_stretch > 0 ? s.horizontal_stretch : 1.0;
  m_direction = (s.flags & 0x8000) ? 1 : (s.flags & 0x4000) ? 3 : (s.flags & 0x10000) ? 0 : 2;
}

FlowToPDFStream::FontEntry* FlowToPDFStream::FindFont(const void* object) {
  const auto* face = static_cast<const FT::FreeTypeFace*>(object);
  if (face == nullptr || face->GetFTFace() == nullptr) return nullptr;
  FT_FaceRec_* ft = face->GetFTFace();
  if (!FT_IS_SCALABLE(ft)) return nullptr;
  const auto data = face->GetData();
  const std::string name = face->GetPostScriptName();
  const std::string key = name + " [" + std::to_string(data.first != nullptr ? data.second : 0) + "]";
  auto found = m_fonts.find(key);
  if (found != m_fonts.end()) return found->second.get();
  auto entry = std::make_unique<FontEntry>();
  if (data.first == nullptr || data.second == 0) {
    // Without the font's bytes the page names the face, and the glyphs
    // come from substitution when the document is saved: written as
    // characters, since the face's glyph numbers need not be theirs.
    entry->font = Fnt::CreateFontByName(m_doc.GetSDFDoc(), name.c_str(), nullptr, 0);
    if (!entry->font.IsValid()) return nullptr;
    entry->characters = true;
  } else {
    entry->font =
        Fnt::CreateCIDTrueTypeFont(m_doc.GetSDFDoc(), data.first, data.second, true, true, Fnt::e_GlyphIndex);
  }
  MarkFlowFont(entry->font);
  FontEntry* raw = entry.get();
  m_fonts.emplace(key, std::move(entry));
  return raw;
}

// A font for a request without a usable face: made from the description,
// its glyphs found by substitution when the document is saved; one per
// description and suffix.
FlowToPDFStream::FontEntry* FlowToPDFStream::FindRequestFont(const FontSupport::FontRequest& request,
                                                             const char* suffix) {
  const auto description = request.Serialize();
  const std::string key = std::string(description.Data(), description.Length()) + suffix;
  auto found = m_fonts.find(key);
  if (found != m_fonts.end()) return found->second.get();
  FontSupport::FontRequest query = request;
  query.SetFlags(query.GetFlags() | 1u);
  auto entry = std::make_unique<FontEntry>();
  entry->font = Fnt::CreateFontForRequest(m_doc.GetSDFDoc(), query, UString(), 0);
  if (!entry->font.IsValid()) return nullptr;
  MarkFlowFont(entry->font);
  entry->characters = true;
  FontEntry* raw = entry.get();
  m_fonts.emplace(key, std::move(entry));
  return raw;
}

// The request font that stands for the box font. When the font found for
// the request is a substitute whose face covers the request, that face
// decides which styles are drawn synthetically.
FlowToPDFStream::FontEntry* FlowToPDFStream::FindBoxFontReplacement(const FontSupport::FontRequest& request) {
  FontEntry* entry = FindRequestFont(request, "box_font");
  if (entry == nullptr || entry->style_face) return entry;
  std::shared_ptr<FT::FreeTypeFace> active = entry->font.GetActiveFace();
  if (active && active->GetFTFace() != nullptr && entry->font.GetSubstIDNumber() == kSubstitutedFace &&
      active->CoversAll(request.GetCoverage())) {
    entry->style_face = std::move(active);
  }
  return entry;
}

void FlowToPDFStream::SetFont(const Layout::FontDescription& font, const Int32 (&metrics)[3], const void* object) {
  m_link_height = (std::abs(double(metrics[0])) + std::abs(double(metrics[1]))) * kU;
  m_link_depth = std::abs(double(metrics[1])) * kU;
  m_skew = 0;
  m_request = font.request;
  // The layout hands over its own (non-const) faces.
  auto* face = static_cast<FT::FreeTypeFace*>(const_cast<void*>(object));
  FontEntry* entry = nullptr;
  // The face whose styles decide what is drawn synthetically; none when
  // the face drawn is not known.
  FT::FreeTypeFace* style_face = nullptr;
  if (face == nullptr) {
    entry = FindRequestFont(font.request);
  } else if (face->IsBoxFont()) {
    // The built-in box font only draws boxes: the page names the requested
    // font instead, made from the request like a font without a face.
    entry = FindBoxFontReplacement(font.request);
    if (entry != nullptr) style_face = entry->style_face.get();
  } else {
    entry = FindFont(object);
    style_face = face;
  }
  if (entry == nullptr) return;  // the font in force stays
  mp_font = entry;
  m_synthetic_bold = style_face != nullptr && style_face->NeedsSyntheticBold(font.request);
  m_skew = style_face != nullptr && style_face->NeedsSyntheticItalic(font.request) ? 0.3333 : 0;
  // The text object stays open: the next run's elements carry the font.
}

void FlowToPDFStream::ApplyTextColours(Element* e) {
  ApplyColour(e->GetGState(), m_text_fill, true);
  TextOutlineState outline;
  outline.cs = ColorSpace::CreateDeviceRGB();
  outline.element = e;
  double stroke_width = m_text_stroke_width;
  UInt32 stroke = m_text_stroke;
  if (m_synthetic_bold) {
    stroke = m_text_fill;
    stroke_width = m_font_size / 35;
  }
  // An invisible outline is not drawn.
  outline.allow_outline = Visible(stroke);
  SetTextOutline(outline, stroke, stroke_width);
}

void FlowToPDFStream::OpenText() {
  if (m_text_open) return;
  m_text_point.valid = false;
  m_text_marked = BeginMarked("Span");
  m_builder->Reset();
  Element* begin = m_builder->CreateTextBegin(mp_font->font, m_font_size);
  ApplyTextColours(begin);
  mp_writer->WriteElement(begin);
  m_text_open = true;
}

// A run's link area and anchor position, then its glyphs under the
// document's write lock, as glyph identifiers or as characters.
void FlowToPDFStream::ShowGlyphs(const Layout::GlyphRunView& run) {
  PaintPath();
  if (m_placeholder_pending) {
    // The run is replaced by the page count.
    m_placeholder_pending = false;
    if (m_in_page) DrawPlaceholder();
    return;
  }
  if (run.count == 0 || !m_in_page) return;
  const auto* entries = static_cast<const Layout::GlyphEntry*>(run.glyphs);
  if (m_link_active) {
    const Layout::GlyphEntry& first = entries[0];
    const Layout::GlyphEntry& last = entries[run.count - 1];
    LinkArea area;
    area.target = m_link_target;
    area.x = m_x + first.x * kU;
    area.y = m_y - m_link_depth;
    area.w = (double(last.x) + last.advance - first.x) * kU;
    area.h = m_link_height;
    area.ref = m_link_ref;
    area.page = m_page_number;
    m_links.push_back(std::move(area));
    RecordLinkOfOpenNode();
  }
  if (m_last_anchor != 0) {
    // The anchor's view starts at its first run: the point where the marker
    // was met is where the content before it left off (moves that place the
    // run's line may come after the marker), which can lie anywhere on the
    // page. Pagination meets a heading's marker before its line is moved
    // into place, so that point is mostly the page's top-left corner; the
    // larger of it and the run's top would send every bookmark there.
    auto a = m_anchors.find(m_last_anchor);
    if (a != m_anchors.end() && a->second.page == m_page_number) {
      a->second.x = m_x + entries[0].x * kU;
      a->second.y = m_y + m_font_size;
    }
    m_last_anchor = 0;
  }
  if (mp_font == nullptr) return;
  DocWriteLock lock(m_doc.GetSDFDoc(), m_lock_attempts);
  if (mp_font->characters) {
    WriteCharacterRun(entries, run.count);
    return;
  }
  WriteGlyphRun(entries, run.count);
}

namespace {

// The characters a glyph stands for when they are more than one: its own
// code and those of the entries without a glyph that follow it, as UTF-8.
bool ClusterText(const Layout::GlyphEntry* entries, UInt32 count, UInt32 at, std::string& text) {
  text.clear();
  UInt32 chars = 0;
  auto add = [&](UInt32 code) {
    if (code == 0) return;
    Common::AppendUtf8(text, code > 0x10FFFF ? 0xFFFD : code);
    ++chars;
  };
  add(entries[at].code);
  for (UInt32 j = at + 1; j < count && entries[j].glyph < 0; ++j) add(entries[j].code);
  return chars >= 2;
}

// Lists `text` as what glyph code `code` of the font stands for, in the
// font's ToUnicode supplement (merged into its ToUnicode when the document
// is saved).
void AddToUnicodeSupplement(const Font& font, UInt32 code, const std::string& text) {
  SDF::Obj* dict = font.GetSDFObj() ? font.GetSDFObj()->Resolve() : nullptr;
  if (dict == nullptr || !dict->IsDict()) return;
  SDF::Obj* sup = dict->FindObj("__toUnicodeSup");
  if (sup == nullptr || !sup->IsDict()) sup = dict->PutNew<SDF::Dict>("__toUnicodeSup");
  char key[16];
  std::snprintf(key, sizeof key, "%04X", code & 0xFFFFu);
  sup->PutNew<SDF::Str>(key, reinterpret_cast<const Byte*>(text.data()), static_cast<UInt32>(text.size()));
}

}  // namespace

// A glyph the font's own map turns into no text (a shaped form or a
// ligature without a character of its own) gets the characters it stands
// for in the font's ToUnicode, so that text extraction reads them. Each
// glyph is looked at once: the first characters met for it stay.
void FlowToPDFStream::NoteGlyphText(FontEntry& entry, UInt32 glyph, const std::string& text) {
  if (glyph > 0xFFFF || text.empty()) return;
  if (glyph >= entry.text_seen.size()) entry.text_seen.resize(std::max<std::size_t>(glyph + 1, entry.text_seen.size() * 2));
  if (entry.text_seen[glyph]) return;
  entry.text_seen[glyph] = true;
  Unicode units[8];
  Int32 n = 0;
  if (entry.font.MapToUnicode(glyph, units, 8, n, true) && n > 0) return;
  AddToUnicodeSupplement(entry.font, glyph, text);
}

// Glyph identifiers as two-byte codes of the glyph-index font: a text
// matrix where the run or its baseline starts, and the laid-out positions
// of the glyphs after it through the font's widths and TJ adjustments.
// Glyphs that follow each other without an adjustment share one string; a
// ligature keeps its characters extractable as ActualText.
void FlowToPDFStream::WriteGlyphRun(const Layout::GlyphEntry* entries, UInt32 count) {
  FontEntry& entry = *mp_font;
  const Font& font = entry.font;
  // The direction's rotation, the stretch and the synthetic slant. Text
  // space x runs along v, up is against w (layout vectors are y down).
  const Layout::DirectionAxisPair axes = Layout::DirectionAxes(static_cast<UInt8>(m_direction));
  const double vx = axes.first_dx, vy = axes.first_dy, wx = axes.second_dx, wy = axes.second_dy;
  const double a = m_stretch * vx, b = -m_stretch * vy;
  const double c = m_stretch * m_skew * vx - wx, d = -m_stretch * m_skew * vy + wy;
  // A run that goes on in the text object and matrix of the one before
  // starts from the text point that one left.
  GlyphRunTextPoint lead;
  const bool continues = m_text_open && m_text_point.valid && m_text_point.matrix[0] == a &&
                         m_text_point.matrix[1] == b && m_text_point.matrix[2] == c && m_text_point.matrix[3] == d;
  if (continues) {
    const double dx = (m_text_point.x - m_x) / kU, dy = -(m_text_point.y - m_y) / kU;
    lead.along = vx * dx + vy * dy;
    lead.across = wx * dx + wy * dy;
  }
  const GlyphRunPlacement plan =
      PlanGlyphRun(entries, count, m_direction, m_font_size * m_stretch,
                   [&entry](UInt32 glyph) { return entry.Width(glyph); }, continues ? &lead : nullptr);
  if (plan.glyphs.empty()) return;
  OpenText();
  m_glyph_codes.clear();
  const GlyphRunPlacement::Glyph* start = &plan.glyphs.front();
  bool first = true, gathered = false;
  // Strings after the run's first are built in the state that one left
  // (nothing else is written between them, the builder's state is not
  // touched): the writer need not compare it again. Only a writer of the
  // plain kind is asked for that shortcut.
  bool same_state = false;
  auto flush = [&]() {
    if (same_state && m_plain_writer) {
      // Without an element: the writer takes the codes in the state of
      // the string before.
      Common::Matrix2D matrix;
      const Common::Matrix2D* at = nullptr;
      if (start->moves) {
        const Layout::GlyphEntry& g = entries[start->entry];
        matrix = Common::Matrix2D(a, b, c, d, m_x + g.x * kU, m_y - g.y * kU);
        at = &matrix;
      }
      if (mp_writer->WriteTextStringInSameState(m_glyph_codes.data(), static_cast<UInt32>(m_glyph_codes.size()),
                                                start->adjustment, at)) {
        m_glyph_codes.clear();
        gathered = false;
        return;
      }
    }
    // The builder's state carries the colours from the run's first string
    // to the others: only that one resets it.
    if (first) m_builder->Reset();
    Element* e = m_builder->CreateTextRun(m_glyph_codes.data(), static_cast<UInt32>(m_glyph_codes.size()), font,
                                          m_font_size);
    if (first) ApplyTextColours(e);
    first = false;
    if (start->moves) {
      const Layout::GlyphEntry& g = entries[start->entry];
      e->SetTextMatrix(a, b, c, d, m_x + g.x * kU, m_y - g.y * kU);
    } else if (start->adjustment != 0) {
      e->SetPosAdjustment(start->adjustment);
    }
    if (same_state && m_plain_writer) mp_writer->WriteTextInSameState(e);
    else mp_writer->WriteElement(e);
    same_state = true;
    m_glyph_codes.clear();
    gathered = false;
  };
  std::string actual;
  for (const GlyphRunPlacement::Glyph& p : plan.glyphs) {
    // A glyph that stands for several characters (a ligature) is a string
    // of its own inside a Span whose ActualText gives them.
    const bool span = ClusterText(entries, count, p.entry, actual);
    if (entries[p.entry].glyph > 0) NoteGlyphText(entry, static_cast<UInt32>(entries[p.entry].glyph), actual);
    if (gathered && (p.moves || p.adjustment != 0 || span)) flush();
    // The first glyph of a string: a run that goes on from the text point
    // may have neither a matrix nor an adjustment there.
    if (!gathered) start = &p;
    if (span) {
      auto* props = new SDF::Dict();
      props->PutNew<SDF::Str>("ActualText", UString::FromUtf8StdString(actual));
      m_marks->Reset();
      mp_writer->WriteElement(m_marks->CreateMarkedContentBegin("Span", props, true));
      same_state = false;
    }
    const Int32 glyph = entries[p.entry].glyph;
    m_glyph_codes.push_back(static_cast<Byte>((glyph >> 8) & 0xFF));
    m_glyph_codes.push_back(static_cast<Byte>(glyph & 0xFF));
    gathered = true;
    if (span) {
      flush();
      m_marks->Reset();
      mp_writer->WriteElement(m_marks->CreateMarkedContentEnd());
      same_state = false;
    }
  }
  if (gathered) flush();
  m_text_point.valid = plan.end_valid;
  if (plan.end_valid) {
    m_text_point.x = m_x + kU * (plan.end.along * vx + plan.end.across * wx);
    m_text_point.y = m_y - kU * (plan.end.along * vy + plan.end.across * wy);
    const double matrix[4] = {a, b, c, d};
    std::copy(matrix, matrix + 4, m_text_point.matrix);
  }
}

// Characters in a font whose codes are Unicode: one TJ sequence per run,
// the font's widths adjusted to the laid-out advances and the run scaled
// to its laid-out width.
void FlowToPDFStream::WriteCharacterRun(const Layout::GlyphEntry* entries, UInt32 count) {
  const Layout::DirectionAxisPair axes = Layout::DirectionAxes(static_cast<UInt8>(m_direction));
  const double vx = axes.first_dx, vy = axes.first_dy, wx = axes.second_dx, wy = axes.second_dy;
  const Font& font = mp_font->font;
  const CharacterRunPlan plan = PlanCharacterRun(entries, count, m_font_size, 1.0, m_letter_spacing,
                                                 [&](UInt32 code) { return font.GetWidth(code); });
  m_text_point.valid = false;  // characters move it by their own widths
  if (plan.chars.empty()) return;
  // Offsets: the first entry along the writing direction, the lowest
  // entry across it.
  const double o1 = kU * (vx * entries[0].x + vy * entries[0].y);
  bool any = false;
  double most = 0;
  for (UInt32 i = 0; i < count; ++i) {
    if (entries[i].advance == 0) continue;
    const double across = wx * entries[i].x + wy * entries[i].y;
    most = any ? std::max(most, across) : across;
    any = true;
  }
  const double o2 = any ? -kU * most : 0;
  const double sc = plan.scale, st = m_stretch;
  const double a = st * sc * vx, b = -st * sc * vy;
  const double c = st * m_skew * sc * vx - sc * wx, d = -st * m_skew * sc * vy + sc * wy;
  const double h = m_x + o1 * vx - o2 * wx, v = m_y - o1 * vy + o2 * wy;
  OpenText();
  bool first = true;
  for (const CharacterRunPlan::Char& ch : plan.chars) {
    Byte code[4];
    UInt32 n = 0;
    if (ch.code > 0xFFFF && ch.code <= 0x10FFFF) {
      const UInt32 u = ch.code - 0x10000, hi = 0xD800 + (u >> 10), lo = 0xDC00 + (u & 0x3FF);
      code[0] = Byte(hi >> 8), code[1] = Byte(hi), code[2] = Byte(lo >> 8), code[3] = Byte(lo);
      n = 4;
    } else {
      const UInt32 u = ch.code > 0xFFFF ? 0xFFFD : ch.code;
      code[0] = Byte(u >> 8), code[1] = Byte(u);
      n = 2;
    }
    m_builder->Reset();
    Element* e = m_builder->CreateTextRun(code, n, font, m_font_size);
    ApplyTextColours(e);
    if (first) e->SetTextMatrix(a, b, c, d, h, v);
    first = false;
    if (ch.position_adjustment != 0) e->SetPosAdjustment(ch.position_adjustment);
    mp_writer->WriteElement(e);
  }
}

// One form per font, size and offset shows the page count; it is placed
// at the current point and rewritten when its digits change.
void FlowToPDFStream::DrawPlaceholder() {
  const auto description = m_request.Serialize();
  const std::string request(description.Data(), description.Length());
  PageCountPlaceholder* entry = nullptr;
  for (PageCountPlaceholder& p : m_placeholders) {
    if (p.font_size == m_font_size && p.request == request && p.offset == m_placeholder_offset) {
      entry = &p;
      break;
    }
  }
  if (entry == nullptr) {
    FontEntry* font = FindRequestFont(m_request);
    if (font == nullptr) return;
    PageCountPlaceholder p;
    p.font = font->font;
    p.request = request;
    p.font_size = m_font_size;
    p.offset = m_placeholder_offset;
    m_placeholders.push_back(std::move(p));
    entry = &m_placeholders.back();
  }
  if (entry->form == nullptr || entry->text != m_placeholder_text) {
    entry->text = m_placeholder_text;
    WritePlaceholderForm(*entry);
  }
  CloseText();
  m_builder->Reset();
  Element* e = m_builder->CreateForm(entry->form);
  e->GetGState()->SetTransform(Common::Matrix2D(1, 0, 0, 1, m_x, m_y));
  mp_writer->WriteElementInGroup(e);
}

// BT, the font at its size, the text as UTF-16 codes, ET, in a form as
// large as the page.
void FlowToPDFStream::WritePlaceholderForm(PageCountPlaceholder& p) {
  ElementWriter writer;
  if (p.form != nullptr) {
    writer.BeginOnObj(p.form);
  } else {
    writer.Begin(m_doc.GetSDFDoc(), true);
  }
  ElementBuilder builder;
  writer.WriteElement(builder.CreateTextBegin(p.font, p.font_size));
  std::string codes;
  for (char ch : p.text) {
    codes += '\0';
    codes += ch;
  }
  builder.Reset();
  Element* run = builder.CreateTextRun(reinterpret_cast<const Byte*>(codes.data()), static_cast<UInt32>(codes.size()),
                                       p.font, p.font_size);
  writer.WriteElement(run);
  builder.Reset();
  writer.WriteElement(builder.CreateTextEnd());
  SDF::Obj* form = writer.End();
  SDF::Obj* dict = form->Resolve();
  auto* bbox = new SDF::Array();
  for (double v : {0.0, 0.0, m_page_width, m_page_height}) bbox->PushBackNew<SDF::Number>(v);
  dict->Put("BBox", bbox);
  dict->PutNew<SDF::Name>("Subtype", "Form");
  dict->PutNew<SDF::Name>("Type", "XObject");
  p.form = form;
}

}  // namespace PDF
}  // namespace zel
