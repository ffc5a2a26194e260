// SASLprep (RFC 4013) of a UTF-8 text: the normalisation that revisions 5
// and 6 of the standard security handler apply to a password before it is
// hashed, so that "S\u00aaSL\u00adprep" and "SaSLprep" are one password.
#pragma once

#include <string>

namespace zel {
namespace SDF {

// True with the prepared text in `out`; false (and `out` untouched) when
// the text is not UTF-8 or holds a character the profile prohibits or
// leaves unassigned.
bool SaslPrep(const std::string& utf8, std::string& out);

}  // namespace SDF
}  // namespace zel
