/*
 * Keeps the page converter in use in a process-wide slot, and implements one that passes
 * thumbnails and flattening on to other functions, while its SVG pages yield an error report and
 * an empty string. GetPageConverter fills an empty slot with a PageConverter, not with the class
 * implemented here. Flatten shares one stash of decoded content between the state and the
 * flattening code.
 */
#include "converter/ConverterState.h"
#include "converter/FlattenPages.h"
#include "converter/PageWriter.h"
#include "converter/ThumbnailWriter.h"
#include "converter/iPageConverter.h"

#include <memory>

#include "SDF/DecodeBudget.h"

namespace zel {
namespace dravik {

std::string PendingPageConverter::WriteSvgPage(ConverterState& state, const PDF::Page&, const std::string&) {
  state.Report("Error: page conversion is not available yet");
  return std::string();
}

std::string PendingPageConverter::WriteThumbnail(ConverterState& state, const PDF::Page& page,
                                                 const std::string& suffix, Int32 size, bool keep_proportions) {
  return dravik::WriteThumbnail(state, page, suffix, size, keep_proportions);
}

void PendingPageConverter::WriteSharedFonts(ConverterState&) {}

bool PendingPageConverter::Flatten(ConverterState& state, PDF::PDFDoc& doc, const std::set<Int32>& pages,
                                   const FlattenSettings& settings) {
  // The check reads the pages' content just before the converter does:
  // what it decoded is handed on rather than decoded again.
  FlattenSettings with_stash = settings;
  // A stash brought by the caller is kept; the state then points to the same one that the
  // flattening code receives.
  if (!with_stash.content_stash) with_stash.content_stash = std::make_shared<SDF::DecodedContentStash>();
  state.m_content_stash = with_stash.content_stash;
  FlattenDocumentPages(doc, pages, with_stash, [&state](Int32 page, const std::string& reason) {
    ReportFlatteningFailure(state, page, reason);
  }, &state.m_row_filtered_images, &state.m_reduced_backgrounds);
  return true;
}

namespace {
std::unique_ptr<iPageConverter>& Slot() {
  static std::unique_ptr<iPageConverter> slot;
  return slot;
}
}  // namespace

iPageConverter& GetPageConverter() {
  std::unique_ptr<iPageConverter>& slot = Slot();
  if (!slot) slot = std::make_unique<PageConverter>();
  return *slot;
}

// The previous converter is destroyed here, so references obtained from GetPageConverter end with
// it. After a null converter the next GetPageConverter call creates the default.
void SetPageConverter(std::unique_ptr<iPageConverter> converter) { Slot() = std::move(converter); }

}  // namespace dravik
}  // namespace zel
