/*
 * Keeps the one process-wide reader in an atomic pointer, so threads can set and fetch it without
 * a lock.
 */
#include "PDF/Annots/RichTextLayout.h"

#include <atomic>

namespace zel {
namespace PDF {
namespace Annots {

namespace {
std::atomic<RichTextReaderFn> g_reader{nullptr};
}  // namespace

void SetRichTextReader(RichTextReaderFn reader) noexcept { g_reader.store(reader); }
RichTextReaderFn GetRichTextReader() noexcept { return g_reader.load(); }

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
