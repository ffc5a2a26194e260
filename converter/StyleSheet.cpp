#include "converter/StyleSheet.h"

#include <vector>

#include "Common/XMLUtils.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Font.h"
#include "converter/ConverterState.h"
#include "converter/FontOutput.h"
#include "converter/OutputFile.h"

namespace zel {
namespace dravik {

namespace {

struct StandardNames {
  const char* family;
  const char* quoted;
  const char* weight;
  const char* style;
};

// By standard Type 1 kind, 0 Times-Roman to 13 ZapfDingbats.
constexpr StandardNames kStandard[] = {
    {"TimesNewRoman", "'Times New Roman'", "", ""},
    {"TimesNewRoman", "'Times New Roman'", "bold", ""},
    {"TimesNewRoman", "'Times New Roman'", "", "italic"},
    {"TimesNewRoman", "'Times New Roman'", "bold", "italic"},
    {"Arial", "'Arial'", "", ""},
    {"Arial", "'Arial'", "bold", ""},
    {"Arial", "'Arial'", "", "oblique"},
    {"Arial", "'Arial'", "bold", "oblique"},
    {"Courier", "'Courier'", "", ""},
    {"Courier", "'Courier'", "bold", ""},
    {"Courier", "'Courier'", "", "oblique"},
    {"Courier", "'Courier'", "bold", "oblique"},
    {"Symbol", "'Symbol'", "", ""},
    {"ZapfDingbats", "'Zapf Dingbats'", "", ""},
};

// Keeps letters, digits, blanks and underscores.
std::string SafeName(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_')
      out += static_cast<char>(c);
  return out;
}

// A text inside a double-quoted CSS string.
std::string CssString(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) continue;
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
  }
  return out;
}

void CutBefore(std::string& name, char c) {
  const std::size_t at = name.find(c);
  if (at != std::string::npos) name.resize(at);
}

// Points the writer at another filter; what it holds goes out first.
void Reattach(Filters::FilterWriter& w, Filters::Filter* target) {
  if (w.GetFilter()) w.Flush();
  w.AttachFilter(target);
}

bool IsType3(ConverterState& state, SDF::Obj* font_object) {
  return state.m_font_tables.HandleCache().Get(font_object).GetType() == PDF::Font::e_Type3;
}

// The OpenType bytes of a font, written through the state's writer.
std::vector<Byte> OpenTypeBytes(ConverterState& state, SDF::Obj* font_object, const plomrik::FontNameEntry& entry) {
  Filters::MemoryFilter buffer(16000, false);
  Filters::FilterWriter& w = state.Writer();
  Reattach(w, &buffer);
  WriteFontData(state, font_object, entry);
  Reattach(w, nullptr);
  return std::vector<Byte>(buffer.GetBufferStart(), buffer.GetBufferStart() + buffer.Count());
}

}  // namespace

CssFontNames CssFontNamesFromName(const std::string& font_name) {
  CssFontNames out;
  std::string name = font_name;
  if (name.find('+') == 6) name.erase(0, 7);
  if (const std::size_t comma = name.find(','); comma != std::string::npos) {
    const std::string word = name.substr(comma + 1);
    name.resize(comma);
    if (word == "Bold") {
      out.weight = "bold";
    } else if (word == "Italic") {
      out.style = "italic";
    } else if (word == "BoldItalic") {
      out.weight = "bold";
      out.style = "italic";
    }
  }
  std::string quoted = name;
  for (char& c : quoted)
    if (c == '-' || c == '.' || c == '/') c = ' ';
  quoted = SafeName(quoted);
  out.quoted = quoted.empty() ? "'Courier'" : "'" + quoted + "'";

  CutBefore(name, '-');
  CutBefore(name, '.');
  CutBefore(name, '/');
  if (name.rfind("Super", 0) == 0 || name.rfind("super", 0) == 0) name.insert(name.begin(), 'f');
  name = SafeName(name);
  out.family = name.empty() ? "Courier" : "'" + name + "', Arial";
  return out;
}

CssFontNames GetCSSFontNames(const PDF::Font& font) {
  const Int32 kind = font.GetStandardType1FontType();
  if (kind >= 0 && kind < static_cast<Int32>(std::size(kStandard))) {
    const StandardNames& s = kStandard[kind];
    return CssFontNames{s.family, s.style, s.weight, s.quoted};
  }
  return CssFontNamesFromName(font.GetName());
}

std::string FontFaceRulePrefix(const std::string& name) {
  return "@font-face { font-style:normal; font-weight:normal; font-family:" + name;
}

void WriteStyleSection(ConverterState& state) {
  Filters::MemoryFilter* style = state.GetStyleBuffer();
  Filters::FilterWriter& w = state.Writer();
  Filters::Filter* previous = w.GetFilter();
  Reattach(w, nullptr);
  style->ResetBuffer();
  Reattach(w, style);
  plomrik::FontTables& fonts = state.m_font_tables;

  w.WriteString("<defs>\n");
  // By index: converting Type 3 glyphs may register further fonts.
  if (state.m_embed_fonts && state.m_fonts) {
    for (std::size_t i = 0; i < fonts.Order().size(); ++i) {
      SDF::Obj* obj = fonts.Order()[i];
      if (state.m_svg_fonts || IsType3(state, obj)) WriteFontData(state, obj, *fonts.FindName(obj));
    }
  }
  w.WriteString("</defs>\n");
  w.WriteString("<style type=\"text/css\">\n");
  w.WriteString("<![CDATA[\n");
  if (state.m_embed_fonts && state.m_fonts && !state.m_svg_fonts) {
    for (std::size_t i = 0; i < fonts.Order().size(); ++i) {
      SDF::Obj* obj = fonts.Order()[i];
      if (IsType3(state, obj)) continue;
      const plomrik::FontNameEntry entry = *fonts.FindName(obj);
      const std::vector<Byte> otf = OpenTypeBytes(state, obj, entry);
      Reattach(w, style);
      w.WriteString(FontFaceRulePrefix(entry.css_name).c_str());
      w.WriteString("; src:url(data:font/otf;base64,");
      w.WriteBase64(otf.data(), otf.size());
      w.WriteString(") format(\"opentype\"); }\n");
    }
  }
  // Class names and declarations are the converter's own texts; the
  // CDATA end marker cannot occur in them.
  for (const auto* classes : {&state.m_page.fill_classes, &state.m_page.stroke_classes}) {
    for (const auto& [declarations, name] : *classes) {
      w.WriteString(("." + name + " { " + declarations + " }\n").c_str());
    }
  }
  for (const auto& [declarations, name] : state.m_page.text_classes)
    w.WriteString(("." + name + " { \n" + declarations + " }\n").c_str());
  w.WriteString("]]>\n");
  w.WriteString("</style>\n");
  Reattach(w, previous);
}

void WriteSharedFonts(ConverterState& state) {
  if (!state.m_fonts || state.m_embed_fonts) return;
  const std::string prefix = state.GetPrefix().ConvertToUtf8();
  OutputFile sheet(state.OutputPath(prefix + ".css"));
  Filters::FilterWriter& css = sheet.Writer();
  plomrik::FontTables& fonts = state.m_font_tables;
  Filters::FilterWriter& w = state.Writer();
  Filters::Filter* previous = w.GetFilter();
  for (std::size_t i = 0; i < fonts.Order().size(); ++i) {
    SDF::Obj* obj = fonts.Order()[i];
    const plomrik::FontNameEntry entry = *fonts.FindName(obj);
    const bool svg = state.m_svg_fonts || IsType3(state, obj);
    const std::string file_name = prefix + "_" + entry.css_name + (svg ? ".svg" : ".otf");
    css.WriteString(FontFaceRulePrefix(entry.css_name).c_str());
    css.WriteString("; src:url(");
    css.WriteString(("\"./" + CssString(file_name) + "\"").c_str());
    css.WriteString(") format(\"");
    css.WriteString(svg ? "svg" : "opentype");
    css.WriteString("\"); }\n");

    OutputFile font_file(state.OutputPath(file_name));
    Reattach(w, &font_file.Sink());
    try {
      WriteFontData(state, obj, entry);
      Reattach(w, previous);
    } catch (...) {
      w.AttachFilter(previous);
      throw;
    }
    font_file.Commit();
  }
  sheet.Commit();
}

}  // namespace dravik
}  // namespace zel
