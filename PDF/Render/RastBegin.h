// The set-up step of every page render: the output format checks, the page
// and visible rectangles, the overprint decision, the number of components
// the page is composed in and the choice between the simple and the general
// render path. Failures are reported through the error callback (the
// exception's full text) and end the page with false.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

class Page;
using RenderErrorCallback = void (*)(const char* text, void* data);

struct RastSettings {
  Int32 post_process_mode = 0;
  // 0 off, 1 on, 2 when the document says it is PDF/X.
  Int32 overprint_mode = 0;
  bool checkerboard = false;
  Int32 box_kind = 1;  // Page::e_crop
  bool color_management = true;
  RenderErrorCallback error_callback = nullptr;
  void* error_data = nullptr;
};

struct RastSetup {
  Common::Rect visible;
  Common::Rect page_rect;
  Int32 output_components = 4;
  Int32 render_components = 4;
  Int32 render_path = 0;  // 0 simple, 2 general
  bool overprint = false;
};

// `overprint_active` keeps its value when the document's Info cannot be
// read. `abort` stops the resource walk.
bool RastBegin(const RastSettings& settings, const Page& page, const Byte* buffer, Int32 width, Int32 height,
               Int32 components, bool force_general, const Common::Rect* clip, const Byte* abort,
               bool& overprint_active, RastSetup& out);

}  // namespace PDF
}  // namespace zel
