#include "converter/PageWriter.h"

#include <cctype>
#include <exception>
#include <memory>
#include <stdexcept>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/ElementWalker.h"
#include "PDF/FormXObj.h"
#include "PDF/Forms/WidgetStates.h"
#include "PDF/GState.h"
#include "PDF/Page.h"
#include "PDF/PageImport.h"
#include "PDF/Rect.h"
#include "SDF/DecodeBudget.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "converter/FastFormat.h"
#include "converter/GroupLevel.h"
#include "converter/OutputCheckpoint.h"
#include "converter/OutputFile.h"
#include "converter/StyleSheet.h"
#include "converter/SvgContentWriter.h"
#include "converter/XmlText.h"

namespace zel {
namespace dravik {

namespace {

const char* const kSvgNamespace = "http://www.w3.org/2000/svg";
const char* const kXlinkNamespace = "http://www.w3.org/1999/xlink";
const char* const kSvgDtd = "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd";
// The namespace of the converter's own attributes.
const char* const kConverterNamespace = "urn:morlex:dravik:converter";

SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
  return dict && (dict->IsDict() || dict->IsStream()) ? dict->FindObj(key) : nullptr;
}

bool NameIs(SDF::Obj* obj, const char* name) {
  return obj && obj->IsName() && std::string(obj->GetName()) == name;
}

std::string StringBytes(SDF::Obj* obj) {
  if (!obj || !obj->IsString()) return std::string();
  return std::string(reinterpret_cast<const char*>(obj->GetBuffer()), obj->Size());
}

// The CSS name of an annotation blend mode, or null for none.
const char* CssBlendMode(SDF::Obj* bm) {
  if (!bm || !bm->IsName()) return nullptr;
  switch (PDF::BlendModeFromName(bm->GetName())) {
    case PDF::e_bl_multiply: return "multiply";
    case PDF::e_bl_screen: return "screen";
    case PDF::e_bl_difference: return "difference";
    case PDF::e_bl_darken: return "darken";
    case PDF::e_bl_lighten: return "lighten";
    case PDF::e_bl_color_dodge: return "color-dodge";
    case PDF::e_bl_color_burn: return "color-burn";
    case PDF::e_bl_exclusion: return "exclusion";
    case PDF::e_bl_hard_light: return "hard-light";
    case PDF::e_bl_overlay: return "overlay";
    case PDF::e_bl_soft_light: return "soft-light";
    case PDF::e_bl_luminosity: return "luminosity";
    case PDF::e_bl_hue: return "hue";
    case PDF::e_bl_saturation: return "saturation";
    case PDF::e_bl_color: return "color";
    default: return nullptr;
  }
}

// The blend mode an appearance paints with: the first blend mode of the
// graphics states in its resources, or in those of the forms it draws,
// that has a CSS name. A highlight made by a viewer usually leaves the
// annotation without one and multiplies inside its appearance; drawn
// without it, the highlight covers the text beneath.
const char* AppearanceBlendMode(SDF::Obj* stream, int depth = 0) {
  SDF::Obj* resources = Entry(stream, "Resources");
  resources = resources ? resources->Resolve() : nullptr;
  if (!resources || !resources->IsDict()) return nullptr;
  SDF::Obj* states = Entry(resources, "ExtGState");
  states = states ? states->Resolve() : nullptr;
  if (states && states->IsDict()) {
    for (auto it = states->DictBegin(); it != states->DictEnd(); ++it) {
      SDF::Obj* gs = it->second ? it->second->Resolve() : nullptr;
      if (const char* blend = gs && gs->IsDict() ? CssBlendMode(Entry(gs, "BM")) : nullptr) return blend;
    }
  }
  if (depth > 0) return nullptr;
  SDF::Obj* forms = Entry(resources, "XObject");
  forms = forms ? forms->Resolve() : nullptr;
  if (!forms || !forms->IsDict()) return nullptr;
  for (auto it = forms->DictBegin(); it != forms->DictEnd(); ++it) {
    SDF::Obj* form = it->second ? it->second->Resolve() : nullptr;
    if (form == stream || !form || !form->IsStream()) continue;
    if (const char* blend = AppearanceBlendMode(form, depth + 1)) return blend;
  }
  return nullptr;
}

void WriteClipRect(ConverterState& state, Int32 id, const Common::Rect& r) {
  state.WriteFormatted("<clipPath id=\"clp%d\" clip-rule=\"nonzero\">\n", id);
  state.WriteFormatted("<rect x=\"%.4g\" y=\"%.4g\" width=\"%.4g\" height=\"%.4g\"/>\n", r.x1, r.y1, r.Width(),
                       r.Height());
  state.Writer().WriteString("</clipPath>\n");
}

void WriteAppearance(ConverterState& state, SDF::Obj* stream, Int32 index, const PDF::Annot& annot,
                     const Common::Rect& rect) {
  const PDF::FormXObj form(stream);
  PDF::Rect read;
  Common::Rect box = rect;
  if (form.ReadBBox(read)) {
    box = read.Core();
    box.Normalize();
  }
  const Common::Matrix2D matrix = form.GetMatrix();
  double xs[4] = {box.x1, box.x2, box.x2, box.x1};
  double ys[4] = {box.y1, box.y1, box.y2, box.y2};
  for (int i = 0; i < 4; ++i) matrix.Mult(xs[i], ys[i]);
  double x0 = xs[0], y0 = ys[0], x1 = xs[0], y1 = ys[0];
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, xs[i]), x1 = std::max(x1, xs[i]);
    y0 = std::min(y0, ys[i]), y1 = std::max(y1, ys[i]);
  }
  if (x1 - x0 == 0 || y1 - y0 == 0) return;
  const Common::Matrix2D fit((rect.x2 - rect.x1) / (x1 - x0), 0, 0, (rect.y2 - rect.y1) / (y1 - y0), rect.x1,
                             rect.y1);
  const Common::Matrix2D placing = fit * Common::Matrix2D(1, 0, 0, 1, -x0, -y0) * matrix;

  const Int32 clip = ++state.m_page.clip_counter;
  WriteClipRect(state, clip, rect);
  state.WriteFormatted("<g id=\"annot%d\"", index);
  const char* blend = CssBlendMode(Entry(annot.GetSDFObj(), "BM"));
  const char* inner = blend ? nullptr : AppearanceBlendMode(stream);
  if (annot.GetType() == PDF::Annot::e_Highlight && !inner) state.Writer().WriteString(" opacity=\"0.5\"");
  if (!blend) blend = inner;
  if (blend) {
    state.Writer().WriteString(" style=\"mix-blend-mode:");
    state.Writer().WriteString(blend);
    state.Writer().WriteUChar('"');
  }
  state.WriteFormatted(" clip-path=\"url(#clp%d)\">\n<g", clip);
  state.WriteTransform(placing);
  state.Writer().WriteString(">\n");
  {
    // Whatever levels the appearance leaves open close with it.
    GroupLevel level(state);
    SvgContentWriter writer(state);
    PDF::ElementWalker walker(state.m_reader);
    walker.WalkStream(stream, nullptr, true, writer);
  }
  state.Writer().WriteString("</g>\n</g>\n");
}

void WriteLink(ConverterState& state, const PDF::Annot& annot, const Common::Rect& rect) {
  if (annot.GetType() != PDF::Annot::e_Link) return;
  SDF::Obj* action = Entry(annot.GetSDFObj(), "A");
  if (!NameIs(Entry(action, "S"), "URI")) return;
  SDF::Obj* uri_obj = Entry(action, "URI");
  if (!uri_obj || !uri_obj->IsString()) return;
  const std::string uri = StringBytes(uri_obj);
  if (!IsSafeLinkTarget(uri)) return;
  const std::string text = XmlTextFromUtf8(uri);
  if (text.size() > kMaxXmlValueBytes) {
    // No reader follows a link that long; an XML reader would refuse the page.
    const std::length_error too_long("its target is longer than one XML value may be");
    ReportSkipped(state, "a link", &too_long);
    return;
  }
  state.Writer().WriteString("<a xlink:href=\"");
  if (text.find(':') == std::string::npos) state.Writer().WriteString("https://");
  state.Writer().WriteBytes(text);
  state.WriteFormatted("\"><rect x=\"%.4g\" y=\"%.4g\" width=\"%.4g\" height=\"%.4g\"", rect.x1, rect.y1,
                       rect.Width(), rect.Height());
  state.Writer().WriteString(" opacity=\"0\" fill=\"red\" stroke=\"none\"/></a>\n");
}

// One annotation: its present normal appearance, then its link anchor.
void WriteAnnotation(ConverterState& state, SDF::Obj* obj, UInt32 index) {
  const PDF::Annot annot(obj ? obj->Resolve() : nullptr);
  if (!annot.IsValid()) return;
  if (annot.GetFlag(PDF::Annot::e_hidden) || annot.GetFlag(PDF::Annot::e_no_view)) return;
  Common::Rect rect = annot.GetRect();
  const bool widget = annot.GetType() == PDF::Annot::e_Widget;
  // A widget draws its current state, which pending form data may decide.
  SDF::Obj* stream = widget ? PDF::GetWidgetAppearance(annot.GetSDFObj()) : annot.GetAppearance(PDF::Annot::e_normal);
  // Without an appearance an annotation is drawn from a generated one, as
  // the rasterizer draws it for thumbnails and backgrounds: not popups,
  // invisible annotations, links (their anchor is written below) or text
  // replies, which the rasterizer passes over too.
  const PDF::Annot::Type type = annot.GetType();
  const bool generates = widget || (type != PDF::Annot::e_Popup && type != PDF::Annot::e_Link &&
                                    !annot.GetFlag(PDF::Annot::e_invisible) &&
                                    !(type == PDF::Annot::e_Text && Entry(annot.GetSDFObj(), "IRT")));
  if (!stream && generates) {
    // Generated into the state's own document: the open one stays as it is.
    if (std::unique_ptr<PDF::Annot> typed = PDF::CreateTypedAnnot(annot.GetSDFObj())) {
      stream = PDF::GenerateAppearanceInto(*typed, state.GeneratedAppearanceDoc());
      if (stream) rect = PDF::PlacementBoxOf(*typed, stream), rect.Normalize();
    }
  }
  if (stream && stream->Resolve()->IsStream())
    WriteAppearance(state, stream->Resolve(), static_cast<Int32>(index), annot, rect);
  WriteLink(state, annot, rect);
}

void WriteAnnotations(ConverterState& state, const PDF::Page& page) {
  const UInt32 count = page.GetNumAnnots();
  for (UInt32 i = 0; i < count; ++i) {
    // A failing annotation loses only itself: what it wrote is taken back.
    OutputCheckpoint checkpoint(state);
    try {
      WriteAnnotation(state, page.GetAnnot(i), i);
    } catch (const std::exception& e) {
      if (!checkpoint.RollBack()) throw;
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "WriteAnnotations", e.what());
    }
  }
}

struct PageSize {
  double width, height;
};

// The size of a page box as the page shows it, turned by the rotation.
PageSize SizeOfBox(Common::Rect box, Int32 rotation) {
  box.Normalize();
  const bool turned = rotation == PDF::Page::e_90 || rotation == PDF::Page::e_270;
  return turned ? PageSize{box.Height(), box.Width()} : PageSize{box.Width(), box.Height()};
}

// The page's default matrix for a box and the page's own rotation.
Common::Matrix2D DefaultMatrix(const Common::Rect& box, Int32 rotation, bool flip) {
  if (rotation < 0 || rotation > 3) return Common::Matrix2D();
  return PDF::Page::DefaultMatrixForBox(box, rotation, flip);
}

// Resets the page-level state and writes the page clip and the opening of
// the page group into the body buffer.
void BeginPage(ConverterState& state, const PDF::Page& page) {
  state.m_page = PageState();
  // Embedded fonts are declared by each page that uses them.
  if (state.m_embed_fonts) state.m_font_tables.Clear();
  state.mp_oc_context.reset();

  SDF::Obj* page_obj = page.GetSDFObj();
  SDF::SDFDoc* doc = page_obj ? page_obj->GetDoc() : nullptr;
  if (doc && PDF::HasOptionalContent(*doc))
    state.mp_oc_context = std::make_unique<PDF::OCG::Context>(PDF::GetOCDefaultConfig(*doc));
  state.m_reader.Begin(page, state.mp_oc_context.get());
  state.PushStyle();

  // A user crop box is written into the page, so that every later reader of
  // the page's crop box (annotations, background, thumbnail) sees it. The
  // blank stand-in for a page the document lacks takes no writes: it keeps
  // its own box.
  PDF::Page target = page;
  const Common::Rect& crop = state.m_crop_rect;
  if (state.m_page_box == PDF::Page::e_crop && crop.x2 - crop.x1 > 0 && crop.y2 - crop.y1 > 0 &&
      !(page_obj && page_obj->IsDummyPage()))
    target.SetCropBox(crop.x1, crop.y1, crop.x2, crop.y2);

  // The rotation and the boxes are looked up once: each look-up climbs the
  // page tree for the inherited entries.
  const Int32 rotation = page.GetRotation();
  const Common::Rect box = page.GetBox(state.m_page_box);
  const Common::Rect crop_box = state.m_page_box == PDF::Page::e_crop ? box : page.GetBox(PDF::Page::e_crop);
  const PageSize size = SizeOfBox(box, rotation);
  state.m_page_width = size.width;
  state.m_page_height = size.height;
  const Common::Matrix2D origin = DefaultMatrix(crop_box, rotation, false);
  state.m_page_origin_x = origin.m_h;
  state.m_page_origin_y = origin.m_v;
  state.m_page_rect = box;
  state.m_page_rect.Normalize();

  Int32 clip = 0;
  if (state.m_clip_to_page) {
    clip = ++state.m_page.clip_counter;
    WriteClipRect(state, clip, state.m_page_rect);
  }
  state.Writer().WriteString("<g");
  if (clip) state.WriteFormatted(" clip-path=\"url(#clp%d)\"", clip);
  Common::Matrix2D m = DefaultMatrix(box, rotation, true);
  // Adding 0 turns the -0 of an unshifted box into 0.
  m = Common::Matrix2D(m.m_a + 0.0, m.m_b + 0.0, m.m_c + 0.0, m.m_d + 0.0, m.m_h + 0.0, m.m_v + 0.0);
  state.WriteTransform(m);
  state.Writer().WriteString(">\n");
}

void EndPage(ConverterState& state, const PDF::Page& page) {
  if (state.m_annotations) WriteAnnotations(state, page);
  state.Writer().WriteString("</g>\n</svg>\n");
  state.Writer().Flush();
}

void WriteBuffer(Filters::FilterWriter& w, Filters::MemoryFilter* buffer) {
  if (buffer && buffer->Count()) w.WriteBuffer(buffer->GetBufferStart(), static_cast<std::size_t>(buffer->Count()));
}

std::string WritePage(ConverterState& state, const PDF::Page& page, const std::string& suffix) {
  // Everything the page decodes (content, forms, appearances, fonts,
  // images) shares one budget, and its forms are decoded once.
  SDF::DecodeBudgetScope decode_budget;
  if (state.m_content_stash) decode_budget.Get().UseStash(state.m_content_stash);
  state.m_current_page = page;
  const std::string file_name = state.GetPrefixBytes() + suffix + (state.m_svgz ? ".svgz" : ".svg");
  const std::string path = state.OutputPath(file_name);

  Filters::MemoryFilter* body = state.GetBodyBuffer();
  ZEL_VERIFY(body && state.GetStyleBuffer(), "The output of the converter was not set up");
  state.Writer().AttachFilter(nullptr);
  body->ResetBuffer();
  state.Writer().AttachFilter(body);

  BeginPage(state, page);
  {
    // The page's level: every group the content leaves open closes with
    // it. The style records stay for the annotations.
    GroupLevel level(state, GroupLevel::Styles::kKeep);
    SvgContentWriter writer(state);
    PDF::ElementWalker walker(state.m_reader);
    walker.SetObserver(state.mp_page_observer);
    walker.Walk(writer);
    state.m_reader.End();
  }
  EndPage(state, page);
  state.Writer().AttachFilter(nullptr);

  WriteStyleSection(state);

  state.NoteOutputFile(path);
  OutputFile file(path, state.m_svgz);
  Filters::FilterWriter& w = file.Writer();
  if (state.m_fonts && !state.m_embed_fonts) {
    w.WriteString("<?xml-stylesheet type=\"text/css\" href=\"");
    w.WriteBytes(FileNameUrl(state.GetPrefixBytes() + ".css"));
    w.WriteString("\"?>\n");
  }
  if (!state.m_omit_doctype) {
    WriteSvgDoctype(w);
  }
  w.WriteString("<!-- Vornial Morlex Generated! Version: ");
  w.WriteString(Common::GetVersionText());
  w.WriteString(" -->\n");
  // The page size as "%.4g", written without the C library's printf.
  char width[kGeneralChars], height[kGeneralChars];
  const std::size_t width_size = FormatGeneral(width, state.m_page_width, 4);
  const std::size_t height_size = FormatGeneral(height, state.m_page_height, 4);
  w.WriteString("<svg id=\"svgRoot\" version=\"1.1\" baseProfile=\"Full\" width=\"");
  w.WriteBuffer(width, width_size);
  w.WriteString("px\" height=\"");
  w.WriteBuffer(height, height_size);
  w.WriteString("px\" viewBox=\"0 0 ");
  w.WriteBuffer(width, width_size);
  w.WriteBuffer(" ", 1);
  w.WriteBuffer(height, height_size);
  w.WriteBuffer("\"", 1);
  WriteSvgRootNamespaces(w);
  WriteBuffer(w, state.GetStyleBuffer());
  // The body is most of the page: it goes to the file as it lies.
  file.WriteBlock(body->GetBufferStart(), body->Count());
  file.Commit();

  // Only a page whose file was written is listed.
  const PageSize crop = SizeOfBox(page.GetBox(PDF::Page::e_crop), page.GetRotation());
  state.RecordPage(page.GetIndex(), FileNameUrl(file_name), crop.width, crop.height);
  return path;
}

}  // namespace

bool IsSafeLinkTarget(const std::string& uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string::npos) return true;
  // A colon after the first '/', '?' or '#' belongs to a relative reference.
  const std::size_t delimiter = uri.find_first_of("/?#");
  if (delimiter != std::string::npos && delimiter < colon) return true;
  std::string scheme = uri.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "ftp";
}

void WriteSvgDoctype(Filters::FilterWriter& w) {
  w.WriteString("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"");
  w.WriteString(kSvgDtd);
  w.WriteString("\">\n");
}

void WriteSvgRootNamespaces(Filters::FilterWriter& w) {
  w.WriteString(" xmlns=\"");
  w.WriteString(kSvgNamespace);
  w.WriteString("\" xmlns:xlink=\"");
  w.WriteString(kXlinkNamespace);
  w.WriteString("\" xmlns:cs=\"");
  w.WriteString(kConverterNamespace);
  w.WriteString("\" xml:space=\"preserve\">\n");
}

std::string WriteSvgPage(ConverterState& state, const PDF::Page& page, const std::string& suffix) {
  try {
    return WritePage(state, page, suffix);
  } catch (const Common::Exception& e) {
    state.Report(std::string("Error: ") + e.GetMessage());
  } catch (const std::exception& e) {
    state.Report(std::string("Error: ") + e.what());
  } catch (...) {
    state.Report("Error: Unknown Exception");
  }
  state.Writer().AttachFilter(nullptr);
  return std::string();
}

std::string PageConverter::WriteSvgPage(ConverterState& state, const PDF::Page& page, const std::string& suffix) {
  return dravik::WriteSvgPage(state, page, suffix);
}

void PageConverter::WriteSharedFonts(ConverterState& state) { dravik::WriteSharedFonts(state); }

}  // namespace dravik
}  // namespace zel
