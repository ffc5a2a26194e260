#include "converter/StyleSheet.h"

#include <algorithm>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "Common/XMLUtils.h"
#include "Filters/FilterWriterSink.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Font.h"
#include "converter/ConverterState.h"
#include "converter/FontOutput.h"
#include "converter/OutputFile.h"
#include "converter/XmlText.h"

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

// Font names rarely pass 127 bytes, the usual limit of PDF writers; a
// longer one, from a damaged or hostile file, is cut at this, so that its
// CSS names stay short in every rule, attribute and file name.
constexpr std::size_t kMaxFontNameBytes = 1024;

// Keeps letters, digits, blanks and underscores.
std::string SafeName(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_')
      out += static_cast<char>(c);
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

void ReportFontSkipped(ConverterState& state, const char* message, const std::string& css_name) {
  state.Report(std::string("Error: ") + (message && *message ? message : "Unknown Exception") + " (the font " +
               css_name + " is not written)");
}

// Writes the OpenType bytes of a page's embedded font beside the page, as
// "<prefix>_<page>_<stem>.otf"; answers the file name, or "" when the file
// could not be written (then reported).
std::string WriteLargeFont(ConverterState& state, const plomrik::FontNameEntry& entry, const std::vector<Byte>& otf,
                           std::set<std::string>& file_names) {
  std::string stem = state.GetPrefixBytes() + "_" +
                     std::to_string(state.CurrentPageNumber()) + "_" +
                     FontFileStem(entry.css_name);
  std::string file_name = stem + ".otf";
  for (int n = 2; !file_names.insert(file_name).second; ++n) file_name = stem + "_" + std::to_string(n) + ".otf";
  try {
    OutputFile file(state.OutputPath(file_name));
    file.Writer().WriteBuffer(otf.data(), otf.size());
    file.Commit();
    return file_name;
  } catch (const Common::Exception& e) {
    ReportFontSkipped(state, e.GetMessage(), entry.css_name);
  } catch (const std::exception& e) {
    ReportFontSkipped(state, e.what(), entry.css_name);
  }
  return std::string();
}

// A font without a glyph to write gets no file and no face rule: an SVG
// font holds the codes in use, an OpenType font the codes it mapped.
bool HasGlyphs(ConverterState& state, SDF::Obj* font_object, bool svg) {
  plomrik::FontTables& fonts = state.m_font_tables;
  if (svg) return !fonts.UsedGlyphs(font_object).empty();
  const plomrik::XPSFont* xps = fonts.FindFont(font_object);
  return xps && !xps->GetCodeTable().empty();
}

// Writes one shared font file; false when the font failed (reported) or
// came out empty, and then no file is left.
bool WriteFontFile(ConverterState& state, SDF::Obj* font_object, const plomrik::FontNameEntry& entry,
                   const std::string& file_name) {
  Filters::FilterWriter& w = state.Writer();
  Filters::Filter* previous = w.GetFilter();
  std::string message;
  try {
    OutputFile file(state.OutputPath(file_name));
    Reattach(w, &file.Sink());
    WriteFontData(state, font_object, entry);
    Reattach(w, previous);
    if (file.BytesWritten() == 0) return false;
    file.Commit();
    return true;
  } catch (const Common::Exception& e) {
    message = e.GetMessage();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  w.AttachFilter(previous);
  ReportFontSkipped(state, message.c_str(), entry.css_name);
  return false;
}

}  // namespace

std::string FontFileStem(const std::string& css_name) {
  std::string out;
  for (unsigned char c : css_name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '_';
  }
  return out;
}

CssFontNames CssFontNamesFromName(const std::string& font_name) {
  CssFontNames out;
  std::string name = font_name.substr(0, kMaxFontNameBytes);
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
      if ((state.m_svg_fonts || IsType3(state, obj)) && HasGlyphs(state, obj, true))
        WriteFontData(state, obj, *fonts.FindName(obj));
    }
  }
  w.WriteString("</defs>\n");
  StyleText text(w);
  if (state.m_embed_fonts && state.m_fonts && !state.m_svg_fonts) {
    std::set<std::string> file_names;
    for (std::size_t i = 0; i < fonts.Order().size(); ++i) {
      SDF::Obj* obj = fonts.Order()[i];
      if (IsType3(state, obj)) continue;
      const plomrik::FontNameEntry entry = *fonts.FindName(obj);
      const std::vector<Byte> otf = OpenTypeBytes(state, obj, entry);
      Reattach(w, style);
      // A font of no glyphs gives no bytes, and no face rule.
      if (otf.empty()) continue;
      const std::string prefix = FontFaceRulePrefix(entry.css_name);
      static const char kDataStart[] = "; src:url(data:font/otf;base64,";
      static const char kDataEnd[] = ") format(\"opentype\"); }\n";
      const std::size_t rule_bytes = prefix.size() + sizeof kDataStart + Base64Bytes(otf.size()) + sizeof kDataEnd;
      if (rule_bytes > state.m_max_data_url_bytes) {
        // Too large for an XML reader as a data URL: the font goes beside the page.
        const std::string file_name = WriteLargeFont(state, entry, otf, file_names);
        if (!file_name.empty())
          text.Rule(prefix + "; src:url(\"./" + FileNameUrl(file_name) + "\") format(\"opentype\"); }\n");
        continue;
      }
      text.Reserve(rule_bytes);
      w.WriteString(prefix.c_str());
      w.WriteString(kDataStart);
      Filters::WriteBase64Through(w, otf.data(), otf.size());
      w.WriteString(kDataEnd);
    }
  }
  text.ClassRules(state);
  text.End();
  Reattach(w, previous);
}

StyleText::StyleText(Filters::FilterWriter& writer) : m_writer(writer) {
  m_writer.WriteString("<style type=\"text/css\">\n");
  m_writer.WriteString("<![CDATA[\n");
}

void StyleText::Reserve(std::size_t bytes) {
  if (m_section_bytes > 0 && bytes > kMaxXmlValueBytes - std::min(kMaxXmlValueBytes, m_section_bytes)) {
    // A line feed between the sections keeps a reader from joining them.
    m_writer.WriteString("]]>\n<![CDATA[");
    m_section_bytes = 0;
  }
  m_section_bytes += bytes;
}

void StyleText::Rule(const std::string& rule) {
  Reserve(rule.size());
  m_writer.WriteBytes(rule);
}

void StyleText::ClassRules(const ConverterState& state) {
  for (const auto* classes : {&state.m_page.fill_classes, &state.m_page.stroke_classes}) {
    for (const auto& [declarations, name] : *classes) Rule("." + name + " { " + declarations + " }\n");
  }
  for (const auto& [declarations, name] : state.m_page.text_classes) Rule("." + name + " { \n" + declarations + " }\n");
}

void StyleText::End() {
  m_writer.WriteString("]]>\n");
  m_writer.WriteString("</style>\n");
}

void WriteSharedFonts(ConverterState& state) {
  if (!state.m_fonts || state.m_embed_fonts) return;
  const std::string& prefix = state.GetPrefixBytes();
  OutputFile sheet(state.OutputPath(prefix + ".css"));
  // Two CSS names may reduce to one file name: the later ones are numbered.
  std::set<std::string> file_names;
  Filters::FilterWriter& css = sheet.Writer();
  plomrik::FontTables& fonts = state.m_font_tables;
  for (std::size_t i = 0; i < fonts.Order().size(); ++i) {
    SDF::Obj* obj = fonts.Order()[i];
    const plomrik::FontNameEntry entry = *fonts.FindName(obj);
    bool svg = state.m_svg_fonts;
    try {
      svg = svg || IsType3(state, obj);
    } catch (const Common::Exception& e) {
      ReportFontSkipped(state, e.GetMessage(), entry.css_name);
      continue;
    }
    if (!HasGlyphs(state, obj, svg)) continue;
    std::string stem = FontFileStem(entry.css_name);
    if (stem.empty()) stem = "fnt" + std::to_string(i);
    std::string file_name = prefix + "_" + stem + (svg ? ".svg" : ".otf");
    for (int n = 2; !file_names.insert(file_name).second; ++n)
      file_name = prefix + "_" + stem + "_" + std::to_string(n) + (svg ? ".svg" : ".otf");
    // A font file is a document of its own: the images, ids and style
    // classes of the last page written are not in it.
    state.m_page = PageState();
    // The font is written first and linked only once its file is there: a
    // font that fails, or has no glyphs, loses itself and nothing else.
    if (!WriteFontFile(state, obj, entry, file_name)) continue;
    css.WriteString(FontFaceRulePrefix(entry.css_name).c_str());
    css.WriteString("; src:url(");
    css.WriteString(("\"./" + FileNameUrl(file_name) + "\"").c_str());
    css.WriteString(") format(\"");
    css.WriteString(svg ? "svg" : "opentype");
    css.WriteString("\"); }\n");
  }
  sheet.Commit();
}

}  // namespace dravik
}  // namespace zel
