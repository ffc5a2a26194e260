// Entering nested content: forms, soft-mask groups, tiling patterns and
// Type 3 glyph procedures. Each entry pushes one level with its own
// element, state, resources, base matrix and byte source; End closes it.
#include "Common/Exception.h"
#include "PDF/ElementReaderImpl.h"
#include "SDF/DecodeBudget.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

constexpr const char* kSource = "PDF/ElementReaderImpl";

}  // namespace

// A form, pattern, glyph or soft-mask group whose data cannot be decoded
// (filter parameters out of range, say), or that is no stream at all (a
// damaged file), reads as one without content, as undecodable page content
// leaves the page empty: its level opens and ends at once, and the content
// around it is read on.
bool ElementReaderImpl::OpenNested(SDF::Obj* content, NestedKind kind) {
  m_pending_source = kind == NestedKind::e_shading_pattern ? content->GetDecodedStream() : OpenNestedData(content);
  return m_pending_source != nullptr;
}

Filters::Filter::Ptr ElementReaderImpl::OpenNestedData(SDF::Obj* content) {
  try {
    return SDF::OpenContentStream(content);
  } catch (const Common::Exception& e) {
    ReportErrorAndSkip(e.GetMessage());
  }
  return EmptyData();
}

GState* ElementReaderImpl::Type3FontBegin_4SVG(SDF::Obj* glyph_stream, SDF::Obj* font_dict, SDF::Obj* fallback) {
  if (!(font_dict && glyph_stream)) throw Common::Exception("font && glyph_stream", __LINE__, kSource, "Type3FontBegin_4SVG", "%s", "");
  SDF::Obj* res = font_dict->FindObj("Resources");
  if (!res || !res->IsDict()) res = fallback;
  if (!NestingAllowed() || IsOpenLevel(glyph_stream)) {
    if (mp_element) m_stream.Commit();
    m_resources.Push(res);
    PushLevel(mp_element ? mp_element->CurrentGState() : nullptr, nullptr, nullptr);
    GState* gs = mp_element->CurrentGState();
    m_resources.Pop();
    mp_element = nullptr;
    m_content_end = true;
    return gs;
  }
  Filters::Filter::Ptr data = OpenNestedData(glyph_stream);
  if (mp_element) m_stream.Commit();
  const Int32 kind = mp_element ? -1 : 3;
  m_resources.Push(res);
  if (mp_element) {
    GStateImpl copy = *mp_element->CurrentGState();
    copy.SetCTM(Matrix2D());
    copy.AccumulatedTransform() = Matrix2D();
    PushLevel(&copy, nullptr, glyph_stream);
  } else {
    PushLevel(nullptr, nullptr, glyph_stream);
  }
  (void)kind;
  PushSource(std::move(data));
  m_content_end = false;
  return mp_element->CurrentGState();
}

}  // namespace PDF
}  // namespace zel
