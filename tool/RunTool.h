// The driver of the dravik program: command-line parsing and checking,
// help and version output, the output folder, the configuration file and
// the hand-over of every input path to the input walk; plus the run-folder
// search and the terminal message function of the entry point.
#pragma once

#include <string>

#include "tool/ToolOptions.h"

namespace zel {
namespace dravik {

// The folder that holds the program; false when it cannot be found.
bool FindRunDirectory(const char* argv0, std::string& run_folder);

// Returns the exit status.
int RunTool(int argc, char** argv, ToolOptions& options, const std::string& run_folder);

// Writes to standard output: level 1 as "Error: " and a line, level 2 as
// is; level 3 reads one word (echo off on a terminal) and returns it.
const char* ToolMessageCallback(Int32 level, const char* text, void* user);

}  // namespace dravik
}  // namespace zel
