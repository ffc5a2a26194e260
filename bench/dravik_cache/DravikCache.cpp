// The dravik program with the display-list cache on or off, for measuring
// what the cache gains over a whole conversion:
//   dravik_cache on|off <dravik options and files>
// "off" sets the default cache budget of new documents to 0, so every
// reader falls back to the content-stream reader from the start.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PDF/Morlex.h"
#include "SDF/SDFDocImpl.h"
#include "tool/RunTool.h"
#include "tool/ToolOptions.h"

int main(int argc, char** argv) {
  using namespace zel;
  if (argc < 2 || (std::strcmp(argv[1], "on") != 0 && std::strcmp(argv[1], "off") != 0)) {
    std::fputs("usage: dravik_cache on|off <dravik arguments>\n", stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "off") == 0) SDF::SDFDocImpl::SetDefaultDispCacheLimit(0);
  std::vector<char*> args;
  args.push_back(argv[0]);
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  std::string run_folder;
  if (!dravik::FindRunDirectory(argv[0], run_folder)) return 1;
  int status = 1;
  {
    dravik::ToolOptions options;
    options.m_message = &dravik::ToolMessageCallback;
    status = dravik::RunTool(static_cast<int>(args.size()), args.data(), options, run_folder);
  }
  PDF::Morlex::Terminate(0);
  return status;
}
