// The thread check (scripts/tsan-check.sh) links the slice runs without the
// image records and their colour spaces: its pipelines are built without a
// record, so there are no record tables to take.
#include "PDF/Render/Images/ImagePipeline.h"

namespace zel {
namespace PDF {
namespace parallel_pipeline {

void ImagePipelineTBB::TakeRecordTables() {}

}  // namespace parallel_pipeline
}  // namespace PDF
}  // namespace zel
