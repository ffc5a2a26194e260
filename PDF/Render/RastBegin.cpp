/*
 * Settles, before anything is drawn, how one page will be rendered, and fills a RastSetup with the
 * answers. Output format checks come first, then the page box is cut by the clip. Overprint is
 * decided next because the component count depends on it, and the render path comes last because
 * it compares that count with the output's. The helpers read the document's Info and the page's
 * group dictionary for these decisions.
 */
#include "PDF/Render/RastBegin.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/Forms/MergeValues.h"
#include "PDF/GStateVisitors.h"
#include "PDF/Page.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

bool NonEmptyString(SDF::Obj* info, const char* key) {
  SDF::Obj* s = info->FindObj(key);
  return s && s->IsString() && s->Size() > 0;
}

// Whether the document's Info names a PDF/X conformance or version.
bool IsPdfX(const Page& page, bool& known) {
  known = false;
  SDF::SDFDoc* doc = page.GetSDFObj()->GetDoc();
  if (!doc) return false;
  SDF::Indirect* trailer = doc->GetTrailer();
  SDF::Obj* info = trailer ? trailer->FindObj("Info") : nullptr;
  // Set as soon as the document is reached, so a missing Info counts as a definite "not PDF/X";
  // only a page without a document leaves the question open.
  known = true;
  if (!info || !info->IsDict()) return false;
  return NonEmptyString(info, "GTS_PDFXConformance") || !GetPDFXVersionText(info).Empty();
}

// The page group's blending space: 4 (RGB) or 5 (CMYK) from its colour
// space, else CMYK under overprint and RGB otherwise.
Int32 GroupComponents(const Page& page, bool overprint, bool color_management) {
  const Int32 fallback = overprint ? 5 : 4;
  if (!color_management) return fallback;
  try {
    SDF::Obj* group = page.GetSDFObj()->FindObj("Group");
    SDF::Obj* cs_obj = group && group->IsDict() ? group->FindObj("CS") : nullptr;
    if (!cs_obj) return fallback;
    const ColorSpace cs(cs_obj);
    return cs.IsValid() ? cs.GetBlendKind(overprint) : fallback;
  } catch (const Common::Exception&) {
    return fallback;
  }
}

}  // namespace

bool RastBegin(const RastSettings& settings, const Page& page, const Byte* buffer, Int32 width, Int32 height,
               Int32 components, bool force_general, const Common::Rect* clip, const Byte* abort,
               bool& overprint_active, RastSetup& out) {
  try {
    if (settings.post_process_mode != 0 && components != 4)
      throw Common::Exception("m_post_process_mode == PDFRasterizer::e_postprocess_none || num_comps == 4",
                              __LINE__, "RastBegin", "RastBegin",
                              "Rasterizer post process modes only supported for BGRA format");
    if (components != 4 && components != 5)
      throw Common::Exception("num_comps == 4 || num_comps == 5", __LINE__, "RastBegin", "RastBegin",
                              "The rasterizer supports only BGRA and CMYKA format.");
    // The size is checked only when there is a buffer; a null one passes with any width and
    // height.
    if (buffer && !(width > 0 && height > 0))
      throw Common::Exception("!in_out_image_buffer || width > 0 && height > 0", __LINE__, "RastBegin",
                              "RastBegin",
                              "Both the width and the height of the rasterizer's output image have to be greater "
                              "than zero.");
    ZEL_VERIFY(page.GetSDFObj(), "Page was not specified.");
    Common::Rect page_rect = page.GetBox(settings.box_kind);
    page_rect.Normalize();
    out.page_rect = page_rect;
    Common::Rect visible = page_rect;
    if (clip) {
      // Works on a normalized copy, so the clip's corners may come in any order. With a page
      // spanning 0 to 612 in x, a clip of 600 to 700 leaves 600 to 612, while 700 to 800 gives 700
      // to 612, which is rejected below without calling the error callback.
      Common::Rect c = *clip;
      c.Normalize();
      visible = Common::Rect(std::max(page_rect.x1, c.x1), std::max(page_rect.y1, c.y1),
                             std::min(page_rect.x2, c.x2), std::min(page_rect.y2, c.y2));
      if (!(visible.x1 <= visible.x2 && visible.y1 <= visible.y2)) return false;
    }
    out.visible = visible;

    if (settings.overprint_mode == 1) {
      overprint_active = true;
    } else if (settings.overprint_mode == 0) {
      overprint_active = false;
    } else {
      // The inner try keeps an unreadable Info from reaching the outer handler, which would end
      // the page.
      try {
        bool known = false;
        const bool x = IsPdfX(page, known);
        if (known) overprint_active = x;
      } catch (const Common::Exception&) {
      }
    }
    out.overprint = overprint_active;

    out.render_components = GroupComponents(page, overprint_active, settings.color_management);
    out.output_components = components;
    // Overrides the group's own space: an RGB group (4) is still composed in 5 components here,
    // matching the output.
    if (overprint_active && components == 5) out.render_components = 5;

    // A 5-component output with overprint off and no group colour space composes in 4, so the
    // mismatch alone selects the general path.
    if (overprint_active || force_general || settings.checkerboard || out.render_components != components) {
      out.render_path = 2;
    } else {
      out.render_path = 0;
      try {
        if (SDF::Obj* res = page.FindInheritedResources()) {
          GraphicsStateVisitor visitor(abort);
          res->Accept(visitor);
          // A walk that hit its limit cannot rule out a blend mode, so it counts as having found
          // one.
          if (visitor.m_blend_mode_found || visitor.m_limit_reached) out.render_path = 2;
        }
      } catch (const Common::Exception&) {
        out.render_path = 0;
      }
    }
    return true;
  } catch (const Common::Exception& e) {
    if (settings.error_callback) settings.error_callback(e.what(), settings.error_data);
    return false;
  }
}

}  // namespace PDF
}  // namespace zel
