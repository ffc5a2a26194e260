#include <cstdio>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "PDF/Morlex.h"
#include "tool/RunTool.h"
#include "tool/ToolOptions.h"

int main(int argc, char** argv) {
  using namespace zel;
#if defined(__GLIBC__)
  // A document is millions of small objects freed together when it
  // closes; glibc's fast bins then spend much of the teardown merging
  // them back. Without fast bins (the per-thread cache stays) a large
  // form closes about a fifth faster and other documents convert as fast.
  mallopt(M_MXFAST, 0);
  // Page rasters, band buffers and image rows of one to some megabytes
  // are made and freed page after page. Above glibc's starting threshold
  // each is a mapping of its own, and every page of it is faulted in and
  // zeroed by the kernel again for the next one; from the heap the next
  // page reuses them. Blocks of 10 MiB and more stay mappings: large
  // zeroed tables that are mostly never touched (the flattener's verdict
  // table) then cost no clearing. The heap keeps up to 64 MB of free top.
  mallopt(M_MMAP_THRESHOLD, 10 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  std::string run_folder;
  if (!dravik::FindRunDirectory(argc > 0 ? argv[0] : nullptr, run_folder)) {
    std::fputs("Error: Unable to find run directory.\n", stdout);
    std::fflush(stdout);
    return 1;
  }
  int status = 1;
  {
    dravik::ToolOptions options;
    options.m_message = &dravik::ToolMessageCallback;
    status = dravik::RunTool(argc, argv, options, run_folder);
  }
  PDF::Morlex::Terminate(0);
  return status;
}
