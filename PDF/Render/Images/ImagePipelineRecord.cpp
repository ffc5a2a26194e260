// What an image pipeline takes from the image's record: the transfer
// function over the record's converter space and a bilevel record's value
// table, for its converter stage.
#include <cstring>

#include "PDF/Render/Images/CachedImage.h"
#include "PDF/Render/Images/ImagePipeline.h"
#include "PDF/Render/Images/ImageRenderChoice.h"
#include "PDF/Render/Images/ParallelImageRenderer.h"

namespace zel {
namespace PDF {
namespace parallel_pipeline {

void ImagePipelineTBB::TakeRecordTables() {
  // Tints (rows with a fill pixel) are taken as they come.
  if (!m_image || m_spec.fill_pixel) return;
  // A bilevel record's one-byte rows read through its value table, when
  // its levels are made here (it has levels to make, or no samples of its
  // own to make them from).
  const bool one_byte = m_spec.components == 1;
  if (one_byte && (m_image->GetFlags() & ImageFlags::kOneBit) &&
      (m_image->m_last_level != 0 || !m_image->GetData()) && m_image->BilevelValueTable(m_table))
    m_spec.table = m_table;
  // The record's transfer over its converter space.
  m_transfer = RecordTransfer(*m_image);
  if (!m_transfer) return;
  if (m_spec.components == 4) {
    m_transfer->BlueGreenRedTables(m_transfer_tables);
    m_spec.transfer = m_transfer_tables;
  } else if (one_byte && m_spec.table) {
    Byte mapped[256];
    for (UInt32 v = 0; v < 256; ++v) mapped[v] = m_transfer->Map(0, m_spec.table[v]);
    std::memcpy(m_table, mapped, sizeof mapped);
    m_spec.table = m_table;
  }
}

}  // namespace parallel_pipeline
}  // namespace PDF
}  // namespace zel
