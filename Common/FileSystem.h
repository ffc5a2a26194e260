// File-system operations on UTF-8 path texts. Failures are reported as
// false without a message, except GetFileSize and MakeAbsolutePath, which
// let the file system's exception (boost::filesystem::filesystem_error)
// through. The removal functions never follow symbolic links: a link is
// removed as a file of its own and its target stays.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/FilePath.h"
#include "Common/StringRef.h"
#include "Common/UStringRef.h"

namespace zel {
namespace Common {

// Makes a folder and its missing parents; true also when it existed. False
// for the empty text and when something is in the way.
bool CreateDirectories(StringRef path);
bool RenamePath(StringRef from, StringRef to);
// True for a file, a folder or another existing target (links followed).
bool PathExists(StringRef path);
bool IsDirectory(StringRef path);
// UTF-16 forms: converted to UTF-8 first; a text that cannot be converted
// gives false.
bool PathExists(UStringRef path);
bool IsDirectory(UStringRef path);
// Size of a regular file; throws for anything else.
UInt64 GetFileSize(StringRef path);
// The text itself when empty or absolute, else the current folder and the
// text joined by one '/', with no cleaning.
FilePath MakeAbsolutePath(StringRef path);
FilePath MakeAbsolutePath(UStringRef path);
// Creates a new empty file readable and writable by the owner only. Fails
// (false) when anything is already there, a symbolic link included, so a
// predictable name can never be turned against its creator.
bool CreateNewFile(StringRef path);
// True when the path is a real folder (not a link) owned by this user that
// no one else may write; a missing folder is created with mode 0700 first,
// and an owned folder open to others is narrowed to 0700. Anything else,
// such as a shared folder another user made under a predictable name, is
// refused so the caller can try another name.
bool EnsurePrivateFolder(StringRef path);
// Removes a file, a link or a whole folder tree (bottom-up). False when
// nothing was there or something could not be removed.
bool RemovePath(StringRef path);
// Removes everything inside a folder and keeps the folder. True for the
// empty text and for a folder that does not exist; a failed entry does not
// stop the walk but makes the result false.
bool RemoveFolderContents(StringRef folder);
// Removes the entries of a folder whose names contain `pattern` (a
// case-sensitive byte substring); an empty pattern removes everything.
bool RemoveMatchingEntries(StringRef folder, StringRef pattern);

}  // namespace Common
}  // namespace zel
