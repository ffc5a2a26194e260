/*
 * Collects the thumbnails to be described, then produces the same JSON text twice from one
 * routine. Find gathers the thumbnails, and BuildJson asks a callback where each one lies.
 * WriteEstimate answers with the widest numbers, puts the text into the stream and remembers its
 * length; Finish answers with the real positions and pads to that length. WriteEstimate must
 * therefore run before Finish, and the page runs must not come out longer the second time.
 */
#include "SDF/ViewerPrimeData.h"

#include <atomic>
#include <cmath>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "SDF/DocHooks.h"
#include "SDF/Indirect.h"
#include "SDF/LinearizationInfo.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

// One hook for the whole process. BuildJson loads it once, so the pointer it tests is the pointer
// it calls even if another thread swaps it meanwhile.
std::atomic<PrimePageRunsWriter> g_page_runs{nullptr};

FileStream* StreamOf(Obj* obj) {
  if (!obj || !obj->IsIndirect()) return nullptr;
  Obj* target = static_cast<Indirect*>(obj)->GetRefObj();
  return target && target->IsStream() ? static_cast<FileStream*>(target) : nullptr;
}

}  // namespace

void SetPrimePageRunsWriter(PrimePageRunsWriter writer) noexcept { g_page_runs.store(writer); }
PrimePageRunsWriter GetPrimePageRunsWriter() noexcept { return g_page_runs.load(); }

std::unique_ptr<ViewerPrimeData> ViewerPrimeData::Find(SDFDocImpl& doc, const LinearizationInfo& li) {
  Obj* root = nullptr;
  try {
    root = doc.GetRoot();
  } catch (const Common::Exception&) {
    return nullptr;
  }
  if (!root || !root->IsDict()) return nullptr;
  Obj* entry = root->FindObj("__zelPrime");
  FileStream* stream = StreamOf(entry);
  if (!stream) return nullptr;
  std::unique_ptr<ViewerPrimeData> prime(new ViewerPrimeData(doc, static_cast<Indirect*>(entry), stream));

  // Thumbnails in page order; each marked one names its page, found by
  // walking the page list on from the previous one's.
  std::size_t walk = 0;
  // The walk is not moved past a match, so several thumbnails may name one page: marks 2, 2, 5
  // stop at indexes 1, 1, 4, while 3 followed by 2 runs off the end.
  for (Indirect* page : li.pages) {
    Obj* p = page->GetRefObj();
    FileStream* thumb = p && p->IsDict() ? StreamOf(p->FindObj("Thumb")) : nullptr;
    if (!thumb) continue;
    Obj* mark = thumb->FindObj("__zelPrimePg");
    if (!mark || !mark->IsNumber() || !std::isfinite(mark->GetNumber())) continue;
    const double n = std::trunc(mark->GetNumber());
    Thumb t;
    // Zero stands for a number out of range. No page matches it, as walk + 1 is at least 1, so the
    // walk runs to the end and the mismatch is thrown.
    t.page_number = n < 1 || n > 4294967295.0 ? 0 : static_cast<UInt32>(n);
    t.stream = thumb;
    while (walk < li.pages.size() && walk + 1 != t.page_number) ++walk;
    if (!(walk < li.pages.size()))
      throw Common::Exception("pages_object_itr != pages_object_end", __LINE__, __FILE__, "CreatePDFPrimeJson",
                              "Failed to save viewer optimized PDF. There was a page data mismatch.");
    t.page_objnum = li.pages[walk]->GetObjNum();
    prime->m_thumbs.push_back(t);
  }
  return prime;
}

std::string ViewerPrimeData::BuildJson(
    const std::function<void(const Thumb&, UInt64& start, UInt64& size)>& locate) const {
  Common::JsonSerializer json(false, false, true);
  if (PrimePageRunsWriter runs = GetPrimePageRunsWriter(); runs && m_doc.GetSDFDoc()) {
    runs(*m_doc.GetSDFDoc(), json);
  } else {
    json.StartArray("pages");
    json.EndArray();
  }
  json.StartObject("thumbs");
  for (const Thumb& t : m_thumbs) {
    UInt64 start = 0, size = 0;
    locate(t, start, size);
    json.StartObject(std::to_string(t.page_number));
    json.PutUInt64("start", start);
    json.PutUInt64("size", size);
    json.PutUInt32("page_objnum", t.page_objnum);
    json.EndObject();
  }
  json.EndObject();
  const StringRef text = json.GetResult();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text.Data()[i] != ' ' && text.Data()[i] != '\n') out.push_back(text.Data()[i]);
  return out;
}

std::string ViewerPrimeData::WriteEstimate() {
  const std::string text = BuildJson([](const Thumb&, UInt64& start, UInt64& size) {
    start = kWidest;
    size = kWidest;
  });
  m_estimate_size = text.size();
  mp_stream->SetStreamData(reinterpret_cast<const Byte*>(text.data()), text.size(), nullptr);
  return text;
}

std::string ViewerPrimeData::Finish(
    const std::function<void(const Thumb&, UInt64& start, UInt64& size)>& locate) const {
  std::string text = BuildJson([&](const Thumb& t, UInt64& start, UInt64& size) {
    locate(t, start, size);
    // Ten digits at most keep a number within the room the estimate gave it: a start of 1234 and a
    // size of 500 leave 6 + 7 = 13 characters to pad.
    ZEL_VERIFY(start <= kWidest && size <= kWidest, "A thumbnail lies beyond what the viewer prime data can name");
  });
  ZEL_VERIFY(text.size() <= m_estimate_size, "The viewer prime data outgrew its estimate");
  // Trailing spaces keep the text at the length the layout measured.
  text.append(m_estimate_size - text.size(), ' ');
  return text;
}

}  // namespace SDF
}  // namespace zel
