// The input walk and the per-document loop of the dravik program: folders
// are walked (into subfolders on request), files with the chosen extension
// are opened, unlocked with the given or prompted password, and their
// selected pages are handed to the page converter; the XML wrapper and the
// shared fonts end each document. Failures of one page, document or folder
// entry are reported, recorded in the error code, and the work goes on.
#pragma once

#include <string>

#include "tool/ToolOptions.h"

namespace zel {
namespace dravik {

// Folder walks stop descending below this many levels.
constexpr int kMaxFolderDepth = 64;

void ConvertDirectory(const std::string& folder, const std::string& rel_subfolder, ToolOptions& options);
void ConvertFile(const std::string& file, const std::string& rel_subfolder, ToolOptions& options);
bool ConvertDocument(const std::string& file, const std::string& output_folder, ToolOptions& options);

// A file-name prefix with every path separator replaced by '_', so output
// names stay inside the output folder.
std::string SafePrefix(const std::string& prefix);

}  // namespace dravik
}  // namespace zel
