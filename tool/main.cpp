#include <cstdio>
#include <string>

#include "PDF/Morlex.h"
#include "tool/RunTool.h"
#include "tool/ToolOptions.h"

int main(int argc, char** argv) {
  using namespace zel;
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
