#include "PDF/Forms/FieldAppearances.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "Common/Exception.h"
#include "Common/UnicodeBlockSet.h"
#include "Filters/FilterReader.h"
#include "PDF/Annot.h"
#include "PDF/AnnotCompare.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/Icons.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/TextMeasure.h"
#include "PDF/DAParser.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementPathReplay.h"
#include "PDF/Field.h"
#include "PDF/FieldTree.h"
#include "PDF/Font.h"
#include "PDF/Font/FontByName.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontText.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Forms/TextLayout.h"
#include "PDF/Forms/TxSection.h"
#include "PDF/Forms/WidgetStates.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace Forms {

// What a field's layout reads from its default appearance.
struct ParsedDA {
  std::string font_name;
  double font_size = 0;
  double leading = -1;
  std::string fill_op;
  std::vector<double> fill_operands;
};

// Character codes and widths of one font, filled as they are asked for.
struct FontCodes {
  static constexpr Int32 kUnknown = -1, kNone = -2;
  FontCodes() {
    code.fill(kUnknown);
    width.fill(std::numeric_limits<double>::quiet_NaN());
  }
  std::array<Int32, 128> code;  // of ASCII units
  std::array<double, 256> width;
};

struct AppearanceCache {
  std::unordered_map<std::string, ParsedDA> das;
  std::map<const Obj*, FontCodes> fonts;
  // The codes of two-byte fonts by Unicode unit, null for fonts that have
  // no usable inverse; the type is private to the font class.
  std::map<const Obj*, std::shared_ptr<const void>> composite;
};

namespace {
thread_local AppearanceCache* t_cache = nullptr;
}  // namespace

AppearanceCacheScope::AppearanceCacheScope() : m_cache(new AppearanceCache()), m_outer(t_cache) {
  t_cache = m_cache;
}

AppearanceCacheScope::~AppearanceCacheScope() {
  t_cache = m_outer;
  delete m_cache;
}

}  // namespace Forms

namespace {

constexpr const char* kFile = "PDF/FieldRefresh";
constexpr double kPi = 3.14159265358979323846;

Obj* Entry(Obj* dict, const char* key) {
  if (!IsUsableObj(dict) || !dict->IsDict()) return nullptr;
  Obj* v = dict->FindObj(key);
  return IsUsableObj(v) && !v->IsNull() ? v : nullptr;
}
Obj* DictEntry(Obj* dict, const char* key) {
  Obj* v = Entry(dict, key);
  return v && v->IsDict() ? v : nullptr;
}
Obj* DictOf(Obj* o) { return IsUsableObj(o) && o->IsDict() ? o : nullptr; }

// Content-stream text built by hand: numbers in short fixed notation.
class Content {
 public:
  // Up to five decimals, trailing zeros dropped; written by hand because
  // the generators write millions of numbers for a large form.
  Content& N(double v) {
    if (!std::isfinite(v)) v = 0;
    const double scaled = std::nearbyint(v * 100000.0);
    if (!(std::fabs(scaled) < 9e15)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.0f ", v);
      m_s += buf;
      return *this;
    }
    long long units = static_cast<long long>(scaled);
    if (units < 0) m_s += '-', units = -units;
    const long long whole = units / 100000;
    long long frac = units % 100000;
    char digits[24];
    int n = 0;
    long long w = whole;
    do {
      digits[n++] = static_cast<char>('0' + w % 10);
      w /= 10;
    } while (w > 0);
    while (n > 0) m_s += digits[--n];
    if (frac > 0) {
      char f[6] = {0, 0, 0, 0, 0, 0};
      for (int i = 4; i >= 0; --i) f[i] = static_cast<char>('0' + frac % 10), frac /= 10;
      int len = 5;
      while (len > 0 && f[len - 1] == '0') --len;
      m_s += '.';
      m_s.append(f, len);
    }
    m_s += ' ';
    return *this;
  }
  Content& Op(const char* op) {
    m_s += op;
    m_s += '\n';
    return *this;
  }
  Content& Raw(const std::string& s) {
    m_s += s;
    return *this;
  }
  Content& Name(const std::string& n) {
    m_s += '/';
    m_s += n;
    m_s += ' ';
    return *this;
  }
  Content& Str(const std::string& bytes) {
    m_s += '(';
    for (unsigned char c : bytes) {
      if (c == '(' || c == ')' || c == '\\') {
        m_s += '\\';
        m_s += static_cast<char>(c);
      } else if (c < 32 || c > 126) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\%03o", c);
        m_s += buf;
      } else {
        m_s += static_cast<char>(c);
      }
    }
    m_s += ") ";
    return *this;
  }
  const std::string& Text() const { return m_s; }

 private:
  std::string m_s;
};

// The colour operator for an array of 1, 3 or 4 numbers; false otherwise.
bool ColorOp(Content& c, Obj* arr, bool stroke) {
  if (!IsUsableObj(arr) || !arr->IsArray()) return false;
  const UInt32 n = arr->Size();
  if (n != 1 && n != 3 && n != 4) return false;
  for (UInt32 i = 0; i < n; ++i) {
    Obj* v = arr->GetAt(i);
    c.N(Obj::IsNumber(v) ? v->GetNumber() : 0);
  }
  c.Op(n == 1 ? (stroke ? "G" : "g") : n == 3 ? (stroke ? "RG" : "rg") : (stroke ? "K" : "k"));
  return true;
}

bool WidgetRect(Obj* widget, Common::Rect& r) {
  Obj* arr = Entry(widget, "Rect");
  double v[4];
  if (!ReadNumbers(arr, v, 4)) return false;
  r = Common::Rect(v[0], v[1], v[2], v[3]);
  r.Normalize();
  return std::isfinite(r.Width()) && std::isfinite(r.Height());
}

// Writes the stream: into the target when given, else a new stream of the
// widget's document stored in AP N (under `state` when given).
Obj* StoreAppearance(Annot& widget, RefreshContext& ctx, const std::string& content, double w, double h,
                     Int32 rotation, Obj* resources, const char* state) {
  Obj* stream = ctx.m_target ? ctx.m_target->Resolve() : nullptr;
  if (stream) {
    stream->SetStreamData(reinterpret_cast<const Byte*>(content.data()), content.size(), nullptr);
  } else {
    SDF::SDFDoc* doc = widget.GetSDFObj()->GetDoc();
    ZEL_VERIFY(doc, "A widget without a document cannot hold an appearance");
    stream = doc->CreateIndirectStream(StringRef(content));
  }
  Obj* s = stream->Resolve();
  // Upright under the widget's rotation: the form's matrix turns it back.
  SDF::InitFormXObjectDict(s, rotation, w, h);
  if (resources)
    s->Put("Resources", resources);
  else
    s->Erase("Resources");
  if (!ctx.m_target) {
    if (state) {
      Obj* ap = DictEntry(widget.GetSDFObj(), "AP");
      if (!ap) ap = widget.GetSDFObj()->PutNew<SDF::Dict>("AP");
      if (!DictEntry(ap, "N")) ap->PutNew<SDF::Dict>("N");
    }
    widget.SetAppearance(stream, Annot::e_normal, state);
  }
  return stream;
}

// A standard font dictionary (direct, so it serves any document).
SDF::ObjPtr StandardFontDict(const char* base, bool win_ansi) {
  auto f = SDF::MakeObj<SDF::Dict>();
  f->PutNew<SDF::Name>("Type", "Font");
  f->PutNew<SDF::Name>("Subtype", "Type1");
  f->PutNew<SDF::Name>("BaseFont", base);
  if (win_ansi) f->PutNew<SDF::Name>("Encoding", "WinAnsiEncoding");
  return SDF::ObjPtr(f.release());
}

// Text encoded for a font with the widths of its characters: one byte a
// character for a simple font, two for a composite one.
struct Encoded {
  std::string bytes;
  std::vector<double> widths;  // per character, text space units at size 1
  size_t unit_bytes = 1;
  double Width(size_t from, size_t to) const {
    double w = 0;
    for (size_t i = from; i < to && i < widths.size(); ++i) w += widths[i];
    return w;
  }
  std::string Bytes(size_t from, size_t to) const {
    return bytes.substr(from * unit_bytes, (to - from) * unit_bytes);
  }
};

// The copy of a font of another document in `target`, made once: the
// target catalog's "__zelImportedFontMap" maps the source object number to
// the copy's, so that every widget drawn into one document shares it.
Obj* ImportedFont(SDF::SDFDoc& target, Obj* font) {
  // The object number of an indirect object or of a resolved one; 0 else.
  auto number = [](Obj* o) -> UInt32 {
    if (!o) return 0;
    if (o->IsIndirect()) return o->GetObjNum();
    return o->GetOwnerIndirect() ? o->GetOwnerIndirect()->GetObjNum() : 0;
  };
  // A scratch document has no catalog: its fonts are copied each time.
  Obj* trailer = target.GetTrailer();
  Obj* root = trailer ? trailer->Resolve()->FindObj("Root") : nullptr;
  root = root ? UsableResolved(root) : nullptr;
  const UInt32 src = number(font);
  if (!root || !root->IsDict() || src == 0) return target.ImportObj(font, true);
  Obj* map = DictEntry(root, "__zelImportedFontMap");
  if (!map) map = root->PutNew<SDF::Dict>("__zelImportedFontMap");
  char key[16];
  std::snprintf(key, sizeof key, "%u", src);
  if (Obj* num = Entry(map, key); num && Obj::IsNumber(num) && num->GetNumber() >= 1 &&
                                   num->GetNumber() < static_cast<double>(target.XRefSize())) {
    Obj* copy = UsableResolved(target.GetObj(static_cast<UInt32>(num->GetNumber())));
    Obj* type = copy && copy->IsDict() ? Entry(copy, "Type") : nullptr;
    if (type && type->IsName() && std::strcmp(type->GetName(), "Font") == 0) return target.GetObj(static_cast<UInt32>(num->GetNumber()));
  }
  Obj* copy = target.ImportObj(font, true);
  if (const UInt32 n = number(copy)) map->PutNew<SDF::Number>(key, static_cast<double>(n));
  return copy;
}

bool IsLineBreak(UInt16 u) { return u == 10 || u == 13; }

// A target document without a form gets the widget document's form
// resources (its fonts through the map of imported fonts, so that they are
// the copies its appearances name), stored in a new AcroForm of its
// catalog. A scratch document without a catalog keeps none.
void ImportFormResources(SDF::SDFDoc& target, SDF::SDFDoc& source) {
  Obj* trailer = target.GetTrailer();
  Obj* root = trailer ? trailer->Resolve()->FindObj("Root") : nullptr;
  root = root ? UsableResolved(root) : nullptr;
  if (!root || !root->IsDict() || GetAcroFormOf(target)) return;
  Obj* dr = DictEntry(GetAcroFormOf(source), "DR");
  if (!dr) return;
  auto copy = SDF::MakeObj<SDF::Dict>();
  for (SDF::DictIterator it = dr->DictBegin(); it != dr->DictEnd(); ++it) {
    Obj* v = it->second;
    if (!IsUsableObj(v)) continue;
    const std::string key = it->first->GetName();
    Obj* fonts = key == "Font" ? DictOf(UsableResolved(v)) : nullptr;
    if (!fonts) {
      copy->Put(key.c_str(), target.ImportObj(v, true));
      continue;
    }
    Obj* out = copy->PutNew<SDF::Dict>("Font");
    for (SDF::DictIterator f = fonts->DictBegin(); f != fonts->DictEnd(); ++f)
      if (IsUsableObj(f->second)) out->Put(f->first->GetName(), ImportedFont(target, f->second));
  }
  SDF::Indirect* form = target.CreateIndirectDict();
  form->Resolve()->Put("DR", SDF::ObjPtr(copy.release()));
  root->Put("AcroForm", form);
}


// What a field's font is chosen from: the default appearance's font name,
// the fonts it may come from and the text it must show.
struct FontQuery {
  std::string da_name;
  Obj* form_fonts = nullptr;   // Font of the AcroForm's DR in the widget's document
  Obj* field_fonts = nullptr;  // Font of the field's own inheritable DR
  UString text;                // every character the appearance shows
  bool may_use_form_font = false;
  SDF::SDFDoc* target = nullptr;
};

// The resource name under which a font made for the text is written.
constexpr const char* kMadeFontName = "ZelSubst";

class FieldFont {
 public:
  // The font of a text or choice field, first that serves:
  // 1. the DA font when it is embedded and can show the text (a simple one
  //    must also encode it in its byte encoding);
  // 2. for a text with something else than blanks and line breaks, the DA
  //    font of the form's (or the field's) resources when it can encode
  //    the text (simple; line breaks are never drawn as glyphs) or show it
  //    (composite);
  // 3. a font made for the text in the target document from the DA font;
  // 4. without a DA font, a standard font of the DA's font name (Helvetica
  //    when it names none or an unknown font) when that can encode the
  //    text, else a font made for the text by that name.
  explicit FieldFont(const FontQuery& q) {
    Obj* dict = q.da_name.empty() ? nullptr : DictEntry(q.form_fonts, q.da_name.c_str());
    if (!dict && !q.da_name.empty()) dict = DictEntry(q.field_fonts, q.da_name.c_str());
    Font da_font;
    if (dict) {
      try {
        Font f(dict);
        if (f.IsValid()) da_font = f;
      } catch (const Common::Exception&) {
      }
    }
    if (da_font.IsValid()) {
      bool embedded = false;
      try {
        embedded = da_font.IsEmbedded();
      } catch (const Common::Exception&) {
      }
      if (embedded && UseResource(da_font, dict, q.da_name, q.text, true)) return;
      if (q.may_use_form_font && UseResource(da_font, dict, q.da_name, q.text, false)) return;
      if (q.target && UseMade([&] { return Fnt::CreateFontLike(*q.target, da_font, &q.text); })) return;
    }
    std::string name = q.da_name == "Helv" ? std::string("Helvetica") : q.da_name;
    Int32 kind = name.empty() ? static_cast<Int32>(Font::e_helvetica) : Fnt::GetStandardFontKind(name.c_str());
    const bool known = kind >= 0 && kind < Fnt::kStandardFontCount;
    if (!known) kind = Font::e_helvetica;
    const std::string res_name = q.da_name.empty() || dict ? std::string("ZelHelv") : q.da_name;
    if (UseStandard(static_cast<Font::StandardType1Font>(kind), res_name, q.text)) return;
    if (q.target && UseMade([&] {
          return Fnt::CreateFontByName(*q.target, known || name.empty() ? Fnt::GetBase14Font(kind).name : name.c_str(),
                                       &q.text, 0);
        }))
      return;
    UseStandard(static_cast<Font::StandardType1Font>(kind), res_name, UString());
  }
  FieldFont(const FieldFont&) = delete;
  FieldFont& operator=(const FieldFont&) = delete;

  Encoded Encode(const UString& text) const {
    Encoded e;
    e.unit_bytes = m_two_byte ? 2 : 1;
    const int n = text.GetLength();
    e.bytes.reserve(n * e.unit_bytes);
    e.widths.reserve(n);
    for (int i = 0; i < n; ++i) {
      UInt32 code = 0;
      if (!Map(text.GetAt(i), code) && !Map(u'?', code)) code = 0;
      if (m_two_byte) {
        e.bytes.push_back(static_cast<char>(code >> 8 & 0xFF));
        e.bytes.push_back(static_cast<char>(code & 0xFF));
      } else {
        e.bytes.push_back(static_cast<char>(code & 0xFF));
      }
      e.widths.push_back(Width(code));
    }
    return e;
  }
  double Descent() const {
    double d = 0.2;
    try {
      d = std::fabs(m_font.GetDescent() / 1000.0);
    } catch (const Common::Exception&) {
    }
    return d < 0.5 ? d : 0.2;
  }
  // The bottom of the box of a text element of "he" at `size`, from its
  // baseline: where a list box's highlighted line begins. Without a box
  // (a font that gives none) the font's descent serves.
  double LineBottom(double size) const {
    try {
      ElementBuilder builder;
      builder.CreateTextBegin(m_font, size);
      static const Unicode kHe[] = {u'h', u'e'};
      Element* e = builder.CreateTextRun(kHe, m_font, 2);
      Common::Rect box;
      if (e && e->GetBBox(box)) {
        box.Normalize();
        if (std::isfinite(box.y1)) return box.y1;
      }
    } catch (const Common::Exception&) {
    }
    return -Descent() * size;
  }
  // The top of the glyph outlines of the text's first line at `size`, as
  // the text-block measure gives it.
  double FirstLineTop(const UString& text, double size) const {
    double top = 0;
    try {
      Annots::MeasureTextBlock(m_font, Annots::TextLines(text), &top, size);
    } catch (const Common::Exception&) {
      top = 0;
    }
    return std::isfinite(top) ? top : 0;
  }
  // The resources of the appearance, naming this font.
  SDF::ObjPtr Resources(SDF::SDFDoc* target) const {
    auto res = SDF::MakeObj<SDF::Dict>();
    Obj* fonts = res->PutNew<SDF::Dict>("Font");
    if (m_owned) {
      fonts->Put(m_name.c_str(), m_owned->Clone());
    } else {
      Obj* f = m_dict;
      if (target && f->GetDoc() && f->GetDoc() != target) f = ImportedFont(*target, f);
      fonts->Put(m_name.c_str(), f->IsIndirect() ? f : f->Clone());
    }
    return SDF::ObjPtr(res.release());
  }
  const std::string& Name() const { return m_name; }
  const Font& Get() const { return m_font; }

 private:
  // The codes of a two-byte font: the units themselves (fonts made for a
  // text use Unicode codes), else the inverse of its ToUnicode map.
  struct CompositeCodes {
    bool identity = false;
    bool bmp_only = false;  // surrogates have no two-byte code
    std::unordered_map<UInt16, UInt16> codes;
  };

  // Fonts whose codes cannot be read back from Unicode serve no field.
  static std::shared_ptr<const CompositeCodes> ReadCompositeCodes(const Font& f, Obj* dict) {
    Obj* enc = Entry(dict, "Encoding");
    if (!enc || !enc->IsName()) return nullptr;
    const std::string cmap = enc->GetName();
    auto ends_with = [&](const char* tail) {
      const size_t n = std::strlen(tail);
      return cmap.size() >= n && cmap.compare(cmap.size() - n, n, tail) == 0;
    };
    auto codes = std::make_shared<CompositeCodes>();
    // The Unicode CMaps of the CJK collections code a character by itself.
    if (cmap.compare(0, 3, "Uni") == 0 && (ends_with("-UCS2-H") || ends_with("-UTF16-H"))) {
      codes->identity = true;
      codes->bmp_only = true;
      return codes;
    }
    if (cmap != "Identity-H") return nullptr;
    Obj* tu = Entry(dict, "ToUnicode");
    if (tu && tu->IsName() && std::strcmp(tu->GetName(), "Identity-H") == 0) {
      codes->identity = true;
      return codes;
    }
    // The codes that have a width of their own (Identity-H codes are the
    // CIDs): for an embedded subset they are the glyphs it holds, so that
    // only those are read back; without widths, every two-byte code.
    std::vector<bool> candidate(0x10000, false);
    bool listed = false;
    Obj* desc = Entry(dict, "DescendantFonts");
    Obj* cid_font = desc && desc->IsArray() && desc->Size() > 0 ? DictOf(UsableResolved(desc->GetAt(0))) : nullptr;
    if (Obj* w = Entry(cid_font, "W"); w && w->IsArray()) {
      const UInt32 n = w->Size();
      for (UInt32 i = 0; i + 1 < n; ++i) {
        Obj* first = UsableResolved(w->GetAt(i));
        Obj* next = UsableResolved(w->GetAt(i + 1));
        if (!Obj::IsNumber(first) || !next) break;
        const double c0 = first->GetNumber();
        double c1 = c0;
        if (next->IsArray()) {
          c1 = c0 + static_cast<double>(next->Size()) - 1;
          i += 1;
        } else if (Obj::IsNumber(next) && i + 2 < n) {
          c1 = next->GetNumber();
          i += 2;
        } else {
          break;
        }
        for (double c = std::max(0.0, c0); c <= c1 && c <= 0xFFFF; ++c) candidate[static_cast<size_t>(c)] = listed = true;
      }
    }
    // The first code of a unit wins.
    for (UInt32 code = 0; code <= 0xFFFF; ++code) {
      if (listed && !candidate[code]) continue;
      Unicode units[4];
      Int32 count = 0;
      if (f.MapToUnicode(code, units, 4, count, true) && count == 1 && units[0] != 0)
        codes->codes.emplace(units[0], static_cast<UInt16>(code));
    }
    return codes->codes.empty() ? nullptr : codes;
  }

  // The DA font `dict` of the resources when it serves the text (see the
  // constructor's first two steps; `embedded_rule` selects the first).
  bool UseResource(const Font& f, Obj* dict, const std::string& name, const UString& text, bool embedded_rule) {
    try {
      if (f.IsSimple()) {
        Start(f, dict, name, false);
        if (!CanEncode(text)) return false;
        return !embedded_rule || HasGlyphs(text);
      }
      if (f.GetType() != Font::e_Type0) return false;
      std::shared_ptr<const CompositeCodes> codes;
      if (Forms::t_cache) {
        auto found = Forms::t_cache->composite.find(dict->Resolve());
        if (found != Forms::t_cache->composite.end()) codes = std::static_pointer_cast<const CompositeCodes>(found->second);
      }
      if (!codes) {
        codes = ReadCompositeCodes(f, dict->Resolve());
        if (Forms::t_cache) Forms::t_cache->composite[dict->Resolve()] = codes;
      }
      if (!codes) return false;
      Start(f, dict, name, true);
      m_composite = codes;
      return CanEncode(text) && HasGlyphs(text);
    } catch (const Common::Exception&) {
      return false;
    }
  }

  template <class Make>
  bool UseMade(Make make) {
    try {
      Font f = make();
      Obj* dict = f.IsValid() ? f.GetSDFObj() : nullptr;
      if (!dict) return false;
      Start(f, dict, kMadeFontName, true);
      auto codes = std::make_shared<CompositeCodes>();
      codes->identity = true;
      m_composite = codes;
      return true;
    } catch (const Common::Exception&) {
      return false;
    }
  }

  // A direct standard font dictionary; false when it cannot encode `text`.
  bool UseStandard(Font::StandardType1Font kind, const std::string& name, const UString& text) {
    const bool symbolic = kind == Font::e_symbol || kind == Font::e_zapf_dingbats;
    m_owned = StandardFontDict(Fnt::GetBase14Font(kind).name, !symbolic);
    Start(Font(m_owned.get()), m_owned.get(), name, false);
    m_codes = &m_own_codes;
    *m_codes = Forms::FontCodes();
    return CanEncode(text);
  }

  void Start(const Font& f, Obj* dict, const std::string& name, bool two_byte) {
    m_font = f;
    m_dict = dict;
    m_name = name;
    m_two_byte = two_byte;
    m_composite.reset();
    m_widths.clear();
    m_owned_kept = m_owned && dict == m_owned.get();
    if (!m_owned_kept) m_owned.reset();
    m_codes = &m_own_codes;
    *m_codes = Forms::FontCodes();
    if (!two_byte && Forms::t_cache && !m_owned_kept) m_codes = &Forms::t_cache->fonts[dict->Resolve()];
  }

  // The font's code of a unit; ASCII answers of simple fonts are kept,
  // since every field asks for the same few.
  bool Map(UInt16 u, UInt32& code) const {
    if (m_two_byte) {
      if (!m_composite) return false;
      if (m_composite->identity) {
        if (m_composite->bmp_only && u >= 0xD800 && u <= 0xDFFF) return false;
        code = u;
        return true;
      }
      auto found = m_composite->codes.find(u);
      if (found == m_composite->codes.end()) return false;
      code = found->second;
      return true;
    }
    if (u >= 128) return m_font.MapToCharcode(u, code);
    Int32& kept = m_codes->code[u];
    if (kept == Forms::FontCodes::kUnknown) {
      UInt32 c = 0;
      kept = m_font.MapToCharcode(u, c) ? static_cast<Int32>(c) : Forms::FontCodes::kNone;
    }
    if (kept == Forms::FontCodes::kNone) return false;
    code = static_cast<UInt32>(kept);
    return true;
  }
  double Width(UInt32 code) const {
    if (m_two_byte) {
      auto found = m_widths.find(code);
      if (found != m_widths.end()) return found->second;
      double w = 0;
      try {
        w = m_font.GetWidth(code) / 1000.0;
      } catch (const Common::Exception&) {
      }
      if (!std::isfinite(w) || w < 0) w = 0;
      m_widths.emplace(code, w);
      return w;
    }
    double& kept = m_codes->width[code & 0xFF];
    if (std::isnan(kept)) kept = m_font.GetWidth(code & 0xFF) / 1000.0;
    return kept;
  }
  // Line breaks are never written as glyphs: a multiline field breaks the
  // line there and a single-line field shows a blank.
  bool CanEncode(const UString& text) const {
    for (int i = 0; i < text.GetLength(); ++i) {
      const UInt16 u = text.GetAt(i);
      if (IsLineBreak(u)) continue;
      UInt32 code = 0;
      if (!Map(u, code) || (!m_two_byte && code > 255)) return false;
    }
    return true;
  }
  // Whether the font shows each character that is drawn as a glyph: line
  // breaks and blanks are not.
  bool HasGlyphs(const UString& text) const {
    std::vector<UInt16> drawn;
    drawn.reserve(static_cast<size_t>(text.GetLength()));
    for (int i = 0; i < text.GetLength(); ++i) {
      const UInt16 u = text.GetAt(i);
      if (!IsLineBreak(u) && u != u' ') drawn.push_back(u);
    }
    return FontCoversText(m_font, UString(drawn.data(), static_cast<int>(drawn.size())),
                          [this](UInt16 u, UInt32& code) { return Map(u, code); });
  }

  Font m_font;
  Obj* m_dict = nullptr;
  SDF::ObjPtr m_owned;
  bool m_owned_kept = false;
  std::string m_name;
  bool m_two_byte = false;
  std::shared_ptr<const CompositeCodes> m_composite;
  mutable std::unordered_map<UInt32, double> m_widths;
  Forms::FontCodes m_own_codes;
  Forms::FontCodes* m_codes = &m_own_codes;
};
// ---- background and border of text and choice fields ----

void AddPolygon(Content& c, const double* pts, int n) {
  for (int i = 0; i < n; ++i) c.N(pts[2 * i]).N(pts[2 * i + 1]).Op(i == 0 ? "m" : "l");
  c.Op("h f");
}

// The background path of a widget box (origin and size), as the shared
// background path builder makes it: rounded corners when asked and both
// radii are at least 0.1, else one rectangle; then the painting operator.
void BorderRect(Content& c, double x, double y, double w, double h, const BorderStyle& bs, bool rounded,
                const char* paint) {
  // Kept per thread: a form of many fields builds one path each.
  thread_local ElementBuilder builder;
  builder.Reset();
  Element* e = BuildBackgroundPath(builder, rounded, bs.horizontal_radius, bs.vertical_radius, x, y, w, h);
  const Byte* types = e->GetPathTypes();
  const double* p = e->GetPathPoints();
  const Int32 nt = e->GetPathTypesCount(), np = e->GetPathPointCount();
  Int32 at = 0;
  for (Int32 i = 0; i < nt; ++i) {
    const Int32 need = types[i] == 1 || types[i] == 2 ? 2 : types[i] == 3 ? 6 : types[i] == 5 ? 4 : 0;
    if (np - at < need) break;
    switch (types[i]) {
      case 1: c.N(p[at]).N(p[at + 1]).Op("m"); break;
      case 2: c.N(p[at]).N(p[at + 1]).Op("l"); break;
      case 3:
        for (int k = 0; k < 6; ++k) c.N(p[at + k]);
        c.Op("c");
        break;
      case 5: c.N(p[at]).N(p[at + 1]).N(p[at + 2]).N(p[at + 3]).Raw("re "); break;
      case 6: c.Raw("h "); break;
      default: break;
    }
    at += need;
  }
  c.Op(paint);
}

void DrawFieldBackgroundAndBorder(Content& c, Annot& widget, const BorderStyle& bs, double w, double h,
                                  bool rounded) {
  Obj* mk = DictEntry(widget.GetSDFObj(), "MK");
  if (!mk) return;
  const double W = std::isfinite(bs.width) && bs.width >= 0 ? bs.width : 1;
  Obj* bg = Entry(mk, "BG");
  Obj* bc = Entry(mk, "BC");
  const bool full = bs.style == BorderStyle::e_dashed || bs.style == BorderStyle::e_underline;
  Content fill;
  if (ColorOp(fill, bg, false)) {
    c.Raw(fill.Text());
    if (full)
      BorderRect(c, 0, 0, w, h, bs, rounded, "f");
    else
      BorderRect(c, W / 2, W / 2, w - W, h - W, bs, rounded, "f");
  }
  if (bc && W > 0) {
    Content stroke;
    if (ColorOp(stroke, bc, true)) {
      c.Raw(stroke.Text());
      c.N(W).Op("w");
      if (bs.style == BorderStyle::e_dashed) c.Op("[3] 0 d");
      if (bs.style == BorderStyle::e_underline)
        c.N(0).N(W / 2).Op("m").N(w).N(W / 2).Op("l S");
      else
        BorderRect(c, W / 2, W / 2, w - W, h - W, bs, rounded, "S");
      if (bs.style == BorderStyle::e_dashed) c.Op("[] 0 d");
    }
    if (bs.style == BorderStyle::e_beveled || bs.style == BorderStyle::e_inset) {
      const double ul[] = {W, W, W, h - W, w - W, h - W, w - 2 * W, h - 2 * W, 2 * W, h - 2 * W, 2 * W, 2 * W};
      const double lr[] = {w - W, h - W, w - W, W, W, W, 2 * W, 2 * W, w - 2 * W, 2 * W, w - 2 * W, h - 2 * W};
      c.N(bs.style == BorderStyle::e_beveled ? 1 : 0.50195).Op("g");
      AddPolygon(c, ul, 6);
      c.N(0.75293).Op("g");
      AddPolygon(c, lr, 6);
    }
  }
  if (bs.style == BorderStyle::e_beveled || bs.style == BorderStyle::e_inset)
    c.N(2 * W).N(2 * W).N(w - 4 * W).N(h - 4 * W).Op("re W n");
  else
    c.N(W).N(0).N(w).N(h).Op("re W n");
}

// ---- text layout ----

struct Layout {
  Content& c;
  const FieldFont& font;
  double size;
};

void ShowAt(Content& c, const Encoded& e, size_t from, size_t to, double x, double y) {
  c.N(1).N(0).N(0).N(1).N(x).N(y).Op("Tm");
  c.Str(e.Bytes(from, to)).Op("Tj");
}

// The direction of a token: 0 left to right, 1 right to left, 2 neither
// (blanks, punctuation), from its first character that has one.
int TokenDirection(const UString& tok) {
  for (int i = 0; i < tok.GetLength(); ++i) {
    const int d = ICU::GetCharDirectionClass(tok.GetAt(i));
    if (d != 2) return d;
  }
  return 2;
}

bool IsBreakToken(const UString& tok) { return tok.GetLength() == 1 && IsLineBreak(tok.GetAt(0)); }

// Tokens of a right-to-left text in display order, put into reading order
// line by line: a line's tokens are reversed, then each run of
// left-to-right tokens is turned back so that it still reads left to right
// (a token without direction between two left-to-right ones belongs to
// their run). Answers per token whether it is part of such a run.
std::vector<bool> ToReadingOrder(std::vector<UString>& tokens) {
  std::vector<bool> ltr(tokens.size(), false);
  size_t a = 0;
  while (a < tokens.size()) {
    size_t b = a;
    while (b < tokens.size() && !IsBreakToken(tokens[b])) ++b;
    std::reverse(tokens.begin() + static_cast<std::ptrdiff_t>(a), tokens.begin() + static_cast<std::ptrdiff_t>(b));
    std::vector<int> dir(b - a);
    for (size_t i = a; i < b; ++i) dir[i - a] = TokenDirection(tokens[i]);
    // The direction of the nearest strong token after each token (the
    // line's own direction past its end), then the walk from the front
    // keeps the one before.
    std::vector<int> after(dir.size(), 1);
    for (size_t i = dir.size(); i-- > 1;) after[i - 1] = dir[i] != 2 ? dir[i] : after[i];
    int before = 1;
    for (size_t i = 0; i < dir.size(); ++i) {
      ltr[a + i] = dir[i] == 0 || (dir[i] == 2 && before == 0 && after[i] == 0);
      if (dir[i] != 2) before = dir[i];
    }
    for (size_t i = a; i < b;) {
      if (!ltr[i]) {
        ++i;
        continue;
      }
      size_t e = i;
      while (e < b && ltr[e]) ++e;
      std::reverse(tokens.begin() + static_cast<std::ptrdiff_t>(i), tokens.begin() + static_cast<std::ptrdiff_t>(e));
      i = e;
    }
    a = b + 1;
  }
  return ltr;
}

// Wraps `text` into lines of at most `width`; writes them from the top
// line at (x0, y0) moving down by lh when `c` is given. Answers the count.
// A right-to-left text comes in display order: its lines are filled from
// their right end, left-to-right runs inside them keeping their order.
Int32 WrapAndWriteLines(const UString& text, const FieldFont& font, double size, Int32 q, double x0, double y0,
                        Content* c, double width, double lh, Int32 max_lines, bool rtl) {
  std::vector<UString> tokens;
  SplitIntoWords(text, tokens, false);
  std::vector<bool> ltr_run;
  if (rtl) ltr_run = ToReadingOrder(tokens);
  Int32 lines = 0;
  UString line;
  double line_w = 0;
  // A right-to-left line is kept as its pieces from right to left: each
  // right-to-left piece goes in front of the line, a left-to-right run
  // collects its pieces in order and goes in front as a whole.
  std::vector<UString> pieces;
  UString run;
  auto end_run = [&]() {
    if (!run.Empty()) pieces.push_back(run);
    run = UString();
  };
  auto add = [&](const UString& piece, bool ltr) {
    if (!rtl) {
      line.Append(piece);
    } else if (ltr) {
      run.Append(piece);
    } else {
      end_run();
      pieces.push_back(piece);
    }
  };
  auto line_empty = [&]() { return rtl ? pieces.empty() && run.Empty() : line.Empty(); };
  auto emit = [&]() {
    if (rtl) {
      end_run();
      line = UString();
      for (size_t k = pieces.size(); k-- > 0;) line.Append(pieces[k]);
      pieces.clear();
    }
    if (lines < max_lines && c && !line.Empty()) {
      UString shown = line;
      while (shown.GetLength() > 0 && shown.GetAt(shown.GetLength() - 1) == u' ') shown.Resize(shown.GetLength() - 1);
      int lead = 0;
      while (rtl && lead < shown.GetLength() && shown.GetAt(lead) == u' ') ++lead;
      if (lead > 0) shown = shown.Mid(lead, shown.GetLength() - lead);
      const Encoded e = font.Encode(shown);
      const double lw = e.Width(0, e.widths.size()) * size;
      const double x = q == 1 ? (width - lw) / 2 : q == 2 ? width - lw : 0;
      ShowAt(*c, e, 0, e.widths.size(), x0 + x, y0 - lines * lh);
    }
    ++lines;
    line = UString();
    line_w = 0;
  };
  const size_t kMaxTokens = 200000;
  for (size_t i = 0; i < tokens.size() && i < kMaxTokens; ++i) {
    UString tok = tokens[i];
    if (IsBreakToken(tok)) {
      emit();
      continue;
    }
    const bool ltr = !rtl || ltr_run[i];
    double tw = font.Encode(tok).Width(0, tok.GetLength()) * size;
    // A token wider than the line is cut where it fits: the piece shrinks
    // in proportion to its overflow (three times the fitting share, less
    // one, so a few rounds suffice); nothing fitting ends the cutting and
    // the token goes on as it is. A right-to-left token reads from its
    // end, so its piece is the suffix.
    while (tw > width && tok.GetLength() > 1 && lines < max_lines) {
      const Encoded e = font.Encode(tok);
      const int len = tok.GetLength();
      auto piece_width = [&](int v) { return v <= 0 ? 0.0 : (ltr ? e.Width(0, v) : e.Width(len - v, len)) * size; };
      int v = len - 1;
      double pw = piece_width(v);
      while (v > 0 && line_w + pw > width) {
        if (!(pw > 0)) {
          v = 0;
          break;
        }
        v = static_cast<int>(std::min(3.0 * std::floor(v * width / pw), static_cast<double>(v))) - 1;
        pw = piece_width(v);
      }
      if (v <= 0) break;
      add(ltr ? tok.Mid(0, v) : tok.Mid(len - v, v), ltr);
      emit();
      tok = ltr ? tok.Mid(v, len - v) : tok.Mid(0, len - v);
      tw = font.Encode(tok).Width(0, tok.GetLength()) * size;
    }
    if (!line_empty() && line_w + tw > width) emit();
    add(tok, ltr);
    line_w += tw;
    if (lines > max_lines + 1 && !c) break;
  }
  if (line_w > 0) emit();
  return lines;
}

struct TextGeometry {
  double w = 0, h = 0, bw = 0;
};

void LayoutListBox(Content& c, const Field& field, const FieldFont& font, double size, const TextGeometry& g) {
  Obj* opt = field.GetOpt();
  if (!opt) return;
  const double avail_w = g.w - 2 * g.bw, avail_h = g.h - 2 * g.bw;
  double lh = 1.2 * size;
  if (size <= 0) {
    double widest = 0;
    for (UInt32 i = 0; i < opt->Size(); ++i) {
      Obj* e = opt->GetAt(i);
      if (IsUsableObj(e) && e->IsString()) {
        UString t;
        e->GetAsPDFText(t);
        const Encoded en = font.Encode(t);
        widest = std::max(widest, en.Width(0, en.widths.size()) * 12);
      }
    }
    size = 12;
    if (widest > avail_w && widest > 0) size = std::max(1.0, std::floor(avail_w / widest * 12));
    lh = 1.2 * size;
  }
  if (!(lh > 0) || !(avail_h > 0)) return;
  const Int32 n = static_cast<Int32>(std::min<UInt32>(opt->Size(), 100000));
  // The selected indices, in value order.
  std::vector<Int32> selected;
  Obj* value = field.GetValue();
  if (value && value->IsString()) {
    const Int32 idx = OptionIndexOf(value, opt);
    if (idx >= 0) selected.push_back(idx);
  } else if (value && value->IsArray()) {
    for (UInt32 i = 0; i < value->Size() && i < 100000; ++i) {
      const Int32 idx = OptionIndexOf(value->GetAt(i), opt);
      if (idx >= 0) selected.push_back(idx);
    }
  }
  std::sort(selected.begin(), selected.end());
  const Forms::ListWindow win = Forms::ComputeListWindow(n, selected.empty() ? -1 : selected.front(), avail_h, lh);
  double x = g.bw + 2;
  double y = g.h - std::min(g.h, 1.2 * size) - 1.5 + win.shift * lh;
  c.Name(font.Name()).N(size).Op("Tf");
  const double line_bottom = selected.empty() ? 0 : font.LineBottom(size);
  size_t next_sel = 0;
  for (Int32 i = win.first; i < win.end; ++i) {
    while (next_sel < selected.size() && selected[next_sel] < i) ++next_sel;
    const bool sel = next_sel < selected.size() && selected[next_sel] == i;
    if (sel) {
      c.Op("ET");
      c.Raw("0.6 0.75 0.85 rg\n").N(g.bw).N(y + line_bottom).N(avail_w).N(lh).Op("re f");
      c.Op("BT").Name(font.Name()).N(size).Op("Tf").Raw("0 g\n");
    }
    Obj* e = opt->GetAt(static_cast<UInt32>(i));
    Obj* shown = e;
    if (IsUsableObj(e) && e->IsArray() && e->Size() >= 2) shown = e->GetAt(1);
    if (IsUsableObj(shown) && shown->IsString()) {
      UString t;
      shown->GetAsPDFText(t);
      const Encoded en = font.Encode(t);
      ShowAt(c, en, 0, en.widths.size(), x, y);
    }
    y -= lh;
  }
}

// Whether the text holds a right-to-left character (Hebrew, Arabic ...).
bool IsRightToLeft(const UString& text) {
  for (int i = 0; i < text.GetLength(); ++i)
    if (ICU::GetCharDirectionClass(text.GetAt(i)) == 1) return true;
  return false;
}

bool HasVisibleCharacter(const UString& text) {
  for (int i = 0; i < text.GetLength(); ++i) {
    const UInt16 u = text.GetAt(i);
    if (u != u' ' && u != u'\t' && !IsLineBreak(u)) return true;
  }
  return false;
}

// The texts a list box shows: its options' display texts, one a line.
UString OptionTexts(const Field& field) {
  UString all;
  Obj* opt = field.GetOpt();
  const UInt32 n = opt ? std::min<UInt32>(opt->Size(), 100000) : 0;
  for (UInt32 i = 0; i < n; ++i) {
    Obj* e = opt->GetAt(i);
    if (IsUsableObj(e) && e->IsArray() && e->Size() >= 2) e = e->GetAt(1);
    if (!IsUsableObj(e) || !e->IsString()) continue;
    UString t;
    e->GetAsPDFText(t);
    if (!all.Empty()) all.PushBack(10);
    all.Append(t);
  }
  return all;
}

UString TextToShow(const Field& field, Annot& widget, double& factor, bool& draw) {
  factor = 1;
  draw = true;
  UString text = Annot::GetCustomData(widget, UString(StringRef("zel-formatted-value")));
  if (!text.Empty()) return text;
  Obj* value = field.GetValue();
  if (!value) return text;
  if (value->IsString()) {
    value->GetAsPDFText(text);
    if (!field.GetFlag(Field::e_multiselect)) text = DisplayTextOf(field, text);
    if (!text.Empty()) {
      // A number format of the field's format action.
      Obj* widget_dict = widget.GetSDFObj();
      Obj* parent = DictEntry(widget_dict, "Parent");
      Obj* kids = Entry(parent, "Kids");
      Obj* action = nullptr;
      if (parent && kids && kids->IsArray() && kids->Size() == 1 && field.GetType() == Field::e_text)
        action = GetTriggerAction(parent, 14);
      else
        action = GetTriggerAction(widget_dict, 14);
      Obj* js = DictOf(action) ? Entry(action, "JS") : nullptr;
      if (js && js->IsString()) {
        const std::string script(reinterpret_cast<const char*>(js->GetBuffer()), js->Size());
        try {
          text = UString::FromUtf8StdString(JsFormatText(script, text.ConvertToUtf8()));
        } catch (const std::exception& e) {
          const std::string msg = "Invalid arguments in '" + field.GetFullNameUtf8() +
                                  "' form field formatter function: " + e.what();
          Common::OnSoftAssertion("false", __LINE__, kFile, "JsFormatText", msg.c_str());
        }
      }
      // Lines a client broke for this widget are shown as they are, with a
      // little more width so that the layout keeps the client's breaks.
      const std::string wrapped =
          Annot::GetCustomData(widget, UString(StringRef("zel-wrapped-text-lines"))).ConvertToUtf8();
      UString lines;
      if (!wrapped.empty() && Annots::FreeText::ContentsFromWrappedLines(wrapped, lines)) {
        text = lines;
        factor = 1.05;
      }
    }
    return text;
  }
  if (value->IsStream()) return field.GetValueAsString(value);
  if (value->IsArray()) return text;
  draw = false;
  return text;
}

// The widget's default appearance read without resources: a layout needs
// only the names, numbers and device colours as written. A DA the lexer
// cannot read keeps what was read before the fault. Within a cache scope
// each DA text is parsed once.
Forms::ParsedDA ReadWidgetDA(Obj* node) {
  const std::string text = GetWidgetDefaultAppearance(node);
  if (Forms::t_cache) {
    auto found = Forms::t_cache->das.find(text);
    if (found != Forms::t_cache->das.end()) return found->second;
  }
  DAParser parser(node->GetDoc());
  SDF::Str da{StringRef(text)};
  ElementBuilder builder;
  try {
    parser.Parse(builder, nullptr, &da);
  } catch (const Common::Exception&) {
    // The layout goes on with the defaults for what was not read.
  }
  Forms::ParsedDA parsed;
  parsed.font_name = parser.m_font_resource_name;
  parsed.font_size = parser.m_font_size;
  parsed.leading = parser.m_leading;
  parsed.fill_op = parser.m_fill_op;
  parsed.fill_operands = parser.m_fill_operands;
  if (Forms::t_cache) Forms::t_cache->das.emplace(text, parsed);
  return parsed;
}

// The last fill colour operator of the DA, re-written; empty when none.
std::string FillColorOps(const Forms::ParsedDA& da) {
  if (da.fill_op.empty()) return {};
  Content c;
  for (double v : da.fill_operands) c.N(v);
  c.Op(da.fill_op.c_str());
  return c.Text();
}

}  // namespace

namespace Forms {

ListWindow ComputeListWindow(Int32 n, Int32 s, double avail_h, double lh) {
  ListWindow w;
  if (n <= 0 || !(lh > 0) || !(avail_h > 0)) return w;
  const double lines = avail_h / lh;
  double vis = std::floor(std::ceil(lines) + 0.1);
  if (!(vis >= 1)) vis = 1;
  const Int32 visible = vis > n ? n : static_cast<Int32>(vis);
  if (s >= 0 && n - s < visible) {
    const double r = lines - std::floor(lines + 0.001);
    Int32 shown = visible;
    if (r < 0.85) {
      shown = visible - 1;
    } else {
      w.shift = r - 1;
    }
    w.first = std::max(0, n - shown);
    w.end = n;
  } else if (s >= 0) {
    w.first = s;
    w.end = std::min(n, visible + s);
  } else {
    w.end = std::min(n, visible);
  }
  return w;
}

}  // namespace Forms

namespace {

// An entry of a stream's dictionary, null when missing or unusable.
Obj* StreamEntry(Obj* stream, const char* key) {
  if (!IsUsableObj(stream) || !stream->IsStream()) return nullptr;
  Obj* v = stream->FindObj(key);
  v = v ? UsableResolved(v) : nullptr;
  return v && !v->IsNull() ? v : nullptr;
}

constexpr const char kTxBegin[] = " /Tx BMC\nBT\n";
constexpr const char kTxEnd[] = "\nET\nEMC\n";

// The widget's normal appearance when its BBox matches the field box
// (w by h, already swapped for a quarter turn) within 0.01; else null.
Obj* SameSizeAppearance(Annot& widget, double w, double h) {
  Obj* ap = widget.GetAppearance(Annot::e_normal);
  ap = ap ? UsableResolved(ap) : nullptr;
  if (!ap || !ap->IsStream()) return nullptr;
  double b[4];
  if (!ReadNumbers(StreamEntry(ap, "BBox"), b, 4)) return nullptr;
  const double bw = std::fabs(b[2] - b[0]), bh = std::fabs(b[3] - b[1]);
  constexpr double kSameSize = 0.01;  // producers round the box to two decimals
  return std::fabs(bw - w) <= kSameSize && std::fabs(bh - h) <= kSameSize ? ap : nullptr;
}

std::string DecodedBytes(Obj* stream) {
  std::string out;
  Filters::Filter::Ptr f = stream->GetDecodedStream();
  if (!f) return out;
  Filters::FilterReader r(*f);
  char buf[4096];
  for (std::size_t n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(buf, n);
  return out;
}

// Whether a Do operand names a form XObject of the stream's resources.
std::function<bool(const std::string&)> FormXObjectTest(Obj* stream) {
  Obj* xobjects = DictEntry(StreamEntry(stream, "Resources"), "XObject");
  return [xobjects](const std::string& name) {
    Obj* x = xobjects ? Entry(xobjects, name.c_str()) : nullptr;
    Obj* st = x ? StreamEntry(UsableResolved(x), "Subtype") : nullptr;
    return st && st->IsName() && std::strcmp(st->GetName(), "Form") == 0;
  };
}

// Adds the base's resources to the new ones: the new font entry joins the
// base's fonts, every other base entry stays.
void MergeBaseResources(Obj* base, Obj* res) {
  Obj* old = StreamEntry(base, "Resources");
  if (!old || !old->IsDict() || !res) return;
  Obj* fonts = DictEntry(res, "Font");
  for (SDF::DictIterator it = old->DictBegin(); it != old->DictEnd(); ++it) {
    const std::string key = it->first->GetName();
    Obj* v = it->second;
    if (!IsUsableObj(v)) continue;
    if (key == "Font" && fonts) {
      Obj* of = UsableResolved(v);
      if (!of || !of->IsDict()) continue;
      for (SDF::DictIterator f = of->DictBegin(); f != of->DictEnd(); ++f) {
        const std::string fname = f->first->GetName();
        if (!fonts->FindObj(fname.c_str()) && IsUsableObj(f->second))
          fonts->Put(fname.c_str(), f->second->IsIndirect() ? f->second : f->second->Clone());
      }
      continue;
    }
    if (!res->FindObj(key.c_str())) res->Put(key.c_str(), v->IsIndirect() ? v : v->Clone());
  }
}

}  // namespace

void RefreshTextFieldAppearance(const Field& field, RefreshContext& ctx, Int32 kind) {
  Obj* node = field.GetSDFObj();
  Annot widget(node);
  Common::Rect rect;
  if (!WidgetRect(node, rect)) return;
  const Int32 rotation = static_cast<Int32>(GetMKRotation(node));
  TextGeometry g;
  g.w = rect.Width();
  g.h = rect.Height();
  if (rotation == 90 || rotation == 270) std::swap(g.w, g.h);
  const BorderStyle bs = widget.GetBorderStyle();
  g.bw = std::isfinite(bs.width) && bs.width >= 0 ? bs.width : 1;
  if (bs.style == BorderStyle::e_beveled || bs.style == BorderStyle::e_inset) g.bw *= 2;
  if (!DictEntry(node, "MK") || !Entry(DictEntry(node, "MK"), "BC")) g.bw = std::min(g.bw, 1.0);

  SDF::SDFDoc* doc = node->GetDoc();
  SDF::SDFDoc* target_doc = ctx.m_target && ctx.m_target->GetDoc() ? ctx.m_target->GetDoc() : doc;
  if (target_doc && doc && target_doc != doc) ImportFormResources(*target_doc, *doc);
  Content c;
  DrawFieldBackgroundAndBorder(c, widget, bs, g.w, g.h, ctx.GetUseRoundedCorners());
  if (ctx.GetBackgroundOnly()) {
    c.Raw(" /Tx BMC\nEMC\n ");
    Obj* s = StoreAppearance(widget, ctx, c.Text(), rect.Width(), rect.Height(), rotation, nullptr, nullptr);
    SDF::PutTrue(s->Resolve(), "_morlex_default_AP");
    return;
  }

  double factor = 1;
  bool draw = true;
  UString text = TextToShow(field, widget, factor, draw);
  const Field::Type type = field.GetType();
  const bool password = field.GetFlag(Field::e_password);
  if (password) {
    UString masked;
    for (int i = 0; i < text.GetLength(); ++i) masked.PushBack(u'*');
    text = masked;
  }

  // Right-to-left text is laid out in display order: its lines are
  // reordered (and Arabic shaped) once, the line breaker keeps the order.
  const bool rtl = IsRightToLeft(text);
  if (rtl) {
    try {
      // The paragraph runs the way its first strong letter does.
      text = ICU::LogicalToVisual(text, IsRightToLeftText(text), false);
    } catch (const Common::Exception& e) {
      Common::OnSoftAssertion("false", __LINE__, kFile, "LogicalToVisual", e.GetMessage());
    }
  }

  const Forms::ParsedDA da = ReadWidgetDA(node);
  const std::string color_ops = FillColorOps(da);
  const bool list_box = kind == 1 && type == Field::e_choice && !field.GetFlag(Field::e_combo);
  FontQuery query;
  query.da_name = da.font_name;
  Obj* form_dr = doc ? DictEntry(GetAcroFormOf(*doc), "DR") : nullptr;
  query.form_fonts = DictEntry(form_dr, "Font");
  Obj* holder = node;
  if (Obj* own_dr = FindInheritableAttribute(holder, "DR"); own_dr && own_dr->IsDict())
    query.field_fonts = DictEntry(own_dr, "Font");
  query.text = list_box ? OptionTexts(field) : text;
  query.may_use_form_font = (query.form_fonts || query.field_fonts) && HasVisibleCharacter(query.text);
  query.target = target_doc;
  const FieldFont font(query);

  const size_t section_start = c.Text().size() + std::strlen(kTxBegin);
  c.Raw(kTxBegin);
  if (!color_ops.empty()) c.Raw(color_ops);
  else c.Raw("0 g\n");
  // Without a Tf, or with an unusable size, the text is set at 12 points.
  double size = da.font_name.empty() || !(da.font_size >= 0 && da.font_size < 10000) ? 12 : da.font_size;
  const double leading = da.leading >= 0 ? da.leading : 0;
  if (!draw) {
  } else if (list_box) {
    LayoutListBox(c, field, font, size, g);
  } else if (!text.Empty()) {
    bool multiline = field.GetFlag(Field::e_multiline);
    const bool comb = field.GetFlag(Field::e_comb) && !multiline && !password;
    const Int32 q = field.GetJustification();
    const double avail_h = g.h - 2 * g.bw;
    const double avail_w = (g.w - 2 * g.bw) * factor;
    bool has_break = false;
    for (int i = 0; i < text.GetLength(); ++i) has_break |= text.GetAt(i) == 10 || text.GetAt(i) == 13;
    // A single line shows a line break as a blank.
    UString flat;
    flat.Reserve(text.GetLength());
    for (int i = 0; i < text.GetLength(); ++i) flat.PushBack(IsLineBreak(text.GetAt(i)) ? u' ' : text.GetAt(i));
    const Encoded whole = font.Encode(flat);
    const double unit_w = whole.Width(0, whole.widths.size());
    if (size == 0 && multiline && avail_h < 24 && !has_break) {
      if (unit_w * 12 > avail_w && unit_w * 5.9 > 0 && unit_w * 5.9 < avail_w) multiline = false;
    }
    if (multiline) {
      const double M = font.FirstLineTop(text, 12);
      const double z = M / 9.6 - 1;
      const double f = z <= 0 ? 0.8 : z < 1 ? 0.8 + z : 1.8;
      double lh, width, budget;
      if (size > 0) {
        lh = leading != 0 ? leading : 1.2 * size;
        width = avail_w;
        budget = avail_h;
      } else {
        budget = 0.85 * g.h;
        width = g.w;
        double low = 0, high = budget;
        size = budget;
        for (int round = 0; round < 100 && budget > 0.1 && high - low > 0.1; ++round) {
          size = (low + high) / 2;
          const double l = 1.2 * size;
          const Int32 cap = static_cast<Int32>(std::min(1e6, std::floor(budget / l)));
          const Int32 count = WrapAndWriteLines(text, font, size, q, 0, 0, nullptr, width, l, std::max(cap, 1) + 1, rtl);
          if (std::fabs(budget - count * l) < 1) break;
          if (count * l <= budget) low = size;
          else high = size;
        }
        size = std::clamp(size, 4.0, 12.0);
        lh = 1.2 * size;
      }
      if (!(lh > 0)) lh = 1;
      const Int32 max_lines = static_cast<Int32>(std::max(1.0, std::min(1e6, std::floor(std::max(0.0, budget) / lh))));
      const double top = g.h < 1.2 * size ? g.h * f : 1.2 * size;
      double x = g.bw, y = g.h - top;
      double p = 0;
      if (g.h - top > 3) {
        p = 1.5;
        x += q == 0 ? 2 : 0;
        y -= 1.5;
      } else {
        x += q == 0 ? 2 : 0;
      }
      const Int32 count = WrapAndWriteLines(text, font, size, q, 0, 0, nullptr, width, lh, max_lines, rtl);
      if (count > 1) y += (top + p - size * f) / 3;
      c.Name(font.Name()).N(size).Op("Tf");
      WrapAndWriteLines(text, font, size, q, x, y, &c, width, lh, max_lines, rtl);
    } else {
      if (size == 0) {
        size = 0.85 * g.h;
        double target = 0.95 * g.w;
        if (type == Field::e_choice) {
          const double b = std::clamp(0.8 * g.h, 12.0, 24.0);
          if (b > g.w - target) target = std::max(0.75 * g.w, g.w - b);
        }
        for (int i = 0; i < 200 && unit_w * size > target && size > 4; ++i) size *= 0.95;
      }
      if (!(size > 0)) size = 1;
      const double d = font.Descent();
      double y = (g.h - (1 - d) * size) / 2;
      if (y < g.bw) y = d * size + g.bw;
      c.Name(font.Name()).N(size).Op("Tf");
      if (comb) {
        const Int32 n = field.GetMaxLen();
        if (n > 0) {
          const double cell = g.w / n;
          const Int32 k = std::min<Int64>(text.GetLength(), n);
          const double offset = q == 0 ? 0 : (n - k) * cell;
          for (Int32 i = 0; i < k; ++i) {
            const double cw = whole.widths[i] * size;
            ShowAt(c, whole, i, i + 1, i * cell + offset + (cell - cw) / 2, y);
          }
        }
      } else {
        const double tw = unit_w * size;
        const double x = q == 1 ? (g.w - tw) / 2 : q == 2 ? g.w - tw - g.bw : g.bw;
        ShowAt(c, whole, 0, whole.widths.size(), x, y);
      }
    }
  }
  c.Raw(kTxEnd);
  SDF::ObjPtr res = font.Resources(target_doc);
  if (Obj* base = SameSizeAppearance(widget, g.w, g.h); base && base->GetDoc() == target_doc) {
    // Only the Tx section is rewritten; what the base draws around it and
    // the resources it uses stay.
    const std::string section = c.Text().substr(section_start, c.Text().size() - section_start - std::strlen(kTxEnd));
    std::string head, tail;
    std::string content;
    if (Forms::SplitAtTxSection(DecodedBytes(base), FormXObjectTest(base), head, tail))
      content = head + "\nBT\n" + section + "\nET" + tail;
    else
      content = head + kTxBegin + section + kTxEnd;
    MergeBaseResources(base, res.get());
    StoreAppearance(widget, ctx, content, rect.Width(), rect.Height(), rotation, res.release(), nullptr);
    return;
  }
  StoreAppearance(widget, ctx, c.Text(), rect.Width(), rect.Height(), rotation, res.release(), nullptr);
}

// ---- buttons ----

namespace {

enum CheckStyle { kCheck = 0, kCircle, kCross, kDiamond, kSquare, kStar };

CheckStyle StyleOf(const UString& ca, bool radio) {
  const std::string s = ca.ConvertToUtf8();
  if (s == "4") return kCheck;
  if (s == "l") return kCircle;
  if (s == "8") return kCross;
  if (s == "u") return kDiamond;
  if (s == "n") return kSquare;
  if (s == "H") return kStar;
  return radio ? kCircle : kCheck;
}

void Ellipse(Content& c, double cx, double cy, double rx, double ry) {
  const double k = 0.5522847498;
  c.N(cx + rx).N(cy).Op("m");
  c.N(cx + rx).N(cy + k * ry).N(cx + k * rx).N(cy + ry).N(cx).N(cy + ry).Op("c");
  c.N(cx - k * rx).N(cy + ry).N(cx - rx).N(cy + k * ry).N(cx - rx).N(cy).Op("c");
  c.N(cx - rx).N(cy - k * ry).N(cx - k * rx).N(cy - ry).N(cx).N(cy - ry).Op("c");
  c.N(cx + k * rx).N(cy - ry).N(cx + rx).N(cy - k * ry).N(cx + rx).N(cy).Op("c");
}

// The graphics state of the widget's opacities, under this name in the
// appearance resources.
constexpr const char* kOpacityState = "ZelGS";

// When either opacity of the widget is below 1: its state in `res` (made
// when empty) and the operator that selects it; else nothing.
void WidgetOpacity(Content& c, Annot& widget, SDF::ObjPtr& res) {
  const double fill = widget.GetFillOpacity(), stroke = widget.GetStrokeOpacity();
  if (!Annots::IsTransparentOpacity(fill) && !Annots::IsTransparentOpacity(stroke)) return;
  if (!res) res.reset(new SDF::Dict());
  Obj* ext = DictEntry(res.get(), "ExtGState");
  if (!ext) ext = res->PutNew<SDF::Dict>("ExtGState");
  Obj* gs = ext->PutNew<SDF::Dict>(kOpacityState);
  gs->PutNew<SDF::Name>("Type", "ExtGState");
  gs->PutNew<SDF::Number>("ca", std::clamp(fill, 0.0, 1.0));
  gs->PutNew<SDF::Number>("CA", std::clamp(stroke, 0.0, 1.0));
  c.Name(kOpacityState).Op("gs");
}

// Draws BG and BC when either is present; true when it drew. The path is
// a circle of diameter s about the box centre, or the box's background
// path (rounded when asked).
bool DrawWidgetBackground(Content& c, Annot& widget, const Common::Rect& rw, double s, bool circle, bool rounded) {
  Obj* mk = DictEntry(widget.GetSDFObj(), "MK");
  Obj* bg = Entry(mk, "BG");
  Obj* bc = Entry(mk, "BC");
  Content fill, stroke;
  const bool f = ColorOp(fill, bg, false);
  const bool st = ColorOp(stroke, bc, true);
  if (!f && !st) return false;
  const BorderStyle bs = widget.GetBorderStyle();
  c.Raw(fill.Text()).Raw(stroke.Text());
  if (st) c.N(bs.width).Op("w");
  if (st && bs.style == BorderStyle::e_dashed) {
    c.Raw("[");
    for (double d : bs.dash) c.N(d);
    if (bs.dash.empty()) c.N(3);
    c.Raw("] 0 d\n");
  }
  const char* paint = f && st ? "B" : f ? "f" : "S";
  if (circle) {
    Ellipse(c, (rw.x1 + rw.x2) / 2, (rw.y1 + rw.y2) / 2, s / 2, s / 2);
    c.Op(paint);
  } else {
    BorderRect(c, rw.x1, rw.y1, rw.Width(), rw.Height(), bs, rounded, paint);
  }
  if (st && bs.style == BorderStyle::e_dashed) c.Op("[] 0 d");
  return true;
}

// The operators of a default appearance that may colour a caption inside
// its text object: colour and text-state operators with their operands.
// Anything else (a saved state, a text object, an XObject, a colour space
// of the resources) is dropped with its operands, so that the caption
// stays balanced; a DA holding strings, hex strings or dictionaries gives
// nothing.
std::string CaptionStateOperators(const std::string& da) {
  static const char* const kKept[] = {"g", "G", "rg", "RG", "k", "K", "Tc", "Tw", "Tz", "TL", "Ts", "Tr", "w"};
  std::string out, operands;
  size_t i = 0;
  const size_t n = da.size();
  auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\0'; };
  while (i < n) {
    if (space(da[i])) {
      ++i;
      continue;
    }
    if (da[i] == '(' || da[i] == '<' || da[i] == '>' || da[i] == '{' || da[i] == '%') return std::string();
    size_t j = i + 1;
    if (da[i] != '[' && da[i] != ']')
      while (j < n && !space(da[j]) && std::strchr("()<>[]{}/%", da[j]) == nullptr) ++j;
    const std::string tok = da.substr(i, j - i);
    i = j;
    const char c0 = tok[0];
    if (c0 == '/' || c0 == '[' || c0 == ']' || c0 == '+' || c0 == '-' || c0 == '.' || (c0 >= '0' && c0 <= '9')) {
      operands += tok;
      operands += ' ';
      continue;
    }
    bool kept = false;
    for (const char* k : kKept) kept = kept || tok == k;
    if (kept) out += operands + tok + '\n';
    operands.clear();
  }
  return out;
}

}  // namespace

void GenerateCheckAppearance(Annot& widget, RefreshContext& ctx) {
  Obj* node = widget.GetSDFObj();
  Field field(node);
  if (!field.IsValid()) return;
  Common::Rect rect;
  if (!WidgetRect(node, rect)) return;
  const double w = rect.Width(), h = rect.Height();
  const BorderStyle bs = widget.GetBorderStyle();
  const double bw = std::isfinite(bs.width) && bs.width >= 0 ? bs.width : 1;
  const Int32 rotation = static_cast<Int32>(GetMKRotation(node));
  const Common::Rect rw(bw / 2, bw / 2, w - bw / 2, h - bw / 2);
  const bool radio = field.GetType() == Field::e_radio;
  const CheckStyle style = StyleOf(GetMKCaption(node), radio);
  const double s = std::max(0.0, std::min(rw.Width(), rw.Height()));
  const double cx = (rw.x1 + rw.x2) / 2, cy = (rw.y1 + rw.y2) / 2;
  const double angle = -rotation * kPi / 180;
  const double cs = std::cos(angle), sn = std::sin(angle);
  // Square coordinates (fractions of s from the lower-left corner) to the box.
  auto map = [&](double fx, double fy, double& x, double& y) {
    const double ux = (fx - 0.5) * s, uy = (fy - 0.5) * s;
    x = cx + ux * cs - uy * sn;
    y = cy + ux * sn + uy * cs;
  };
  const bool active_only = ctx.GetActiveOnly();
  std::string state;
  if (ctx.GetStateToRefresh()) state = *ctx.GetStateToRefresh();
  else if (Obj* as = Entry(node, "AS"); as && as->IsName()) state = as->GetName();
  const std::string on_name = PDF::GetOnStateName(node);
  const bool on = state == on_name;
  Obj* saved_target = ctx.m_target;
  if (!active_only) ctx.m_target = nullptr;
  const bool rounded = ctx.GetUseRoundedCorners();
  if (!active_only || !on) {
    Content c;
    SDF::ObjPtr res;
    WidgetOpacity(c, widget, res);
    DrawWidgetBackground(c, widget, rw, s, style == kCircle, rounded);
    StoreAppearance(widget, ctx, c.Text(), w, h, 0, res.release(), "Off");
  }
  if (!active_only || on) {
    Content c;
    SDF::ObjPtr res;
    // One state for the background and the symbol alike.
    WidgetOpacity(c, widget, res);
    DrawWidgetBackground(c, widget, rw, s, style == kCircle, rounded);
    if (!ctx.GetBackgroundOnly() && s > 0) {
      c.Raw("0 0 0 rg 0 0 0 RG\n");
      double x, y;
      switch (style) {
        case kCheck: {
          if (!res) res.reset(new SDF::Dict());
          res->PutNew<SDF::Dict>("Font")->Put("ZaDb", StandardFontDict("ZapfDingbats", false));
          const double size = 0.87 * s;
          const double tx = -0.37 * s, ty = -0.3 * s;
          c.Op("BT").Name("ZaDb").N(size).Op("Tf");
          c.N(cs).N(sn).N(-sn).N(cs).N(cx + tx * cs - ty * sn).N(cy + tx * sn + ty * cs).Op("Tm");
          c.Str("4").Op("Tj").Op("ET");
          break;
        }
        case kCircle:
          Ellipse(c, cx, cy, s / 4, s / 4);
          c.Op("f");
          break;
        case kCross: {
          c.N(s / 8).Op("w");
          map(0.25, 0.25, x, y), c.N(x).N(y).Op("m");
          map(0.75, 0.75, x, y), c.N(x).N(y).Op("l");
          map(0.25, 0.75, x, y), c.N(x).N(y).Op("m");
          map(0.75, 0.25, x, y), c.N(x).N(y).Op("l S");
          break;
        }
        case kDiamond:
        case kSquare:
        case kStar: {
          static const double diamond[] = {0.5, 0.2, 0.6, 0.4, 0.8, 0.5, 0.6, 0.6, 0.5, 0.8, 0.4, 0.6, 0.2, 0.5, 0.4, 0.4};
          static const double square[] = {0.25, 0.25, 0.75, 0.25, 0.75, 0.75, 0.25, 0.75};
          static const double star[] = {0.3, 0.2, 0.5, 0.8, 0.7, 0.2, 0.2, 0.6, 0.8, 0.6};
          const double* pts = style == kDiamond ? diamond : style == kSquare ? square : star;
          const int n = style == kDiamond ? 8 : style == kSquare ? 4 : 5;
          for (int i = 0; i < n; ++i) {
            map(pts[2 * i], pts[2 * i + 1], x, y);
            c.N(x).N(y).Op(i == 0 ? "m" : "l");
          }
          c.Op("h f");
          break;
        }
      }
    }
    StoreAppearance(widget, ctx, c.Text(), w, h, 0, res.release(), on_name.c_str());
  }
  ctx.m_target = saved_target;
}

void GeneratePushButtonAppearance(Annot& widget, RefreshContext& ctx) {
  Obj* node = widget.GetSDFObj();
  Field field(node);
  if (!field.IsValid()) return;
  Common::Rect rect;
  if (!WidgetRect(node, rect)) return;
  const UString caption = GetMKCaption(node);
  const Int32 bc = GetMKNumber(node, "BC"), bg = GetMKNumber(node, "BG");
  if (bc == 0 && bg == 0 && caption.Empty()) return;
  const double w = rect.Width(), h = rect.Height();
  const Common::Rect rw(0.5, 0.5, w - 0.5, h - 0.5);
  const Int32 rotation = static_cast<Int32>(GetMKRotation(node));
  Content c;
  SDF::ObjPtr res;
  {
    // The background keeps the widget's opacities to itself.
    Content bg;
    WidgetOpacity(bg, widget, res);
    const bool transparent = !bg.Text().empty();
    Obj* mk = DictEntry(node, "MK");
    Content fill, stroke;
    const bool f = ColorOp(fill, Entry(mk, "BG"), false);
    const bool st = ColorOp(stroke, Entry(mk, "BC"), true);
    if (f || st) {
      const BorderStyle bs = widget.GetBorderStyle();
      if (transparent) c.Op("q").Raw(bg.Text());
      c.Raw(fill.Text()).Raw(stroke.Text());
      if (st) c.N(bs.width).Op("w");
      BorderRect(c, rw.x1, rw.y1, rw.Width(), rw.Height(), bs, ctx.GetUseRoundedCorners(), f && st ? "B" : f ? "f" : "S");
      if (transparent) c.Op("Q");
    }
    if (!(f || st)) res.reset();
  }
  if (!ctx.GetBackgroundOnly() && !caption.Empty() && rw.Width() > 0 && rw.Height() > 0) {
    // Helvetica when it can encode the caption, else a font made for it.
    FontQuery q;
    q.text = caption;
    q.target = ctx.m_target ? ctx.m_target->GetDoc() : node->GetDoc();
    const FieldFont font(q);
    const Encoded e = font.Encode(caption);
    const Annots::TextLines lines(caption);
    double size = 0.99 * rw.Height();
    double tw = 0, th = 0;
    // The box shrinks by 5 % a step; 200 steps reach any box a point wide.
    for (int i = 0; i < 200; ++i) {
      size *= 0.95;
      const Common::Rect box = Annots::MeasureTextBlock(font.Get(), lines, nullptr, size);
      tw = box.Width();
      th = box.Height();
      if (rotation == 90 || rotation == 270) std::swap(tw, th);
      if (tw <= 0.9 * rw.Width() && th <= 0.9 * rw.Height()) break;
    }
    SDF::ObjPtr fonts = font.Resources(ctx.m_target ? ctx.m_target->GetDoc() : node->GetDoc());
    if (res)
      res->Put("Font", fonts->FindObj("Font")->Clone());
    else
      res = std::move(fonts);
    c.Op("BT").Name(font.Name()).N(size).Op("Tf");
    c.Raw("0 0 0 rg\n");
    // The DA's own colour for the caption, its font selections removed.
    c.Raw(CaptionStateOperators(StripFontOperators(GetWidgetDefaultAppearance(node))));
    const double dx = (rw.Width() - tw) / 2, dy = (rw.Height() - th) / 2;
    const double angle = -rotation * kPi / 180;
    const double cs = std::cos(angle), sn = std::sin(angle);
    double ox = rw.x1 + dx, oy = rw.y1 + dy;
    if (rotation == 90) ox = rw.x2 - dx, oy = rw.y1 + dy;
    if (rotation == 180) ox = rw.x2 - dx, oy = rw.y2 - dy;
    if (rotation == 270) ox = rw.x1 + dx, oy = rw.y2 - dy;
    c.N(cs).N(sn).N(-sn).N(cs).N(ox).N(oy).Op("Tm");
    c.Str(e.bytes).Op("Tj").Op("ET");
  }
  StoreAppearance(widget, ctx, c.Text(), w, h, 0, res.release(), nullptr);
}

}  // namespace PDF
}  // namespace zel
