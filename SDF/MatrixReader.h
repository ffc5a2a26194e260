// Reads a matrix of six numbers from a PDF array, with the one rule for
// damage that every reader of `Matrix`, `FontMatrix` and like entries
// follows: an array of at least six entries gives the matrix of its first
// six, each entry that is no number counting as 0; anything else (no
// object, no array, fewer than six entries) gives no matrix. So a damaged
// entry costs one coefficient, never the content that uses the matrix.
#pragma once

#include "Common/Matrix2D.h"

namespace zel {
namespace SDF {

class Obj;

// True, with the matrix in `out`, when `array` holds one by the rule
// above; false leaves `out` as it was.
bool ReadMatrix(const Obj* array, Common::Matrix2D& out);

// The matrix of `dict`'s entry `key` (a dictionary or stream, may be
// null); the identity when there is none.
Common::Matrix2D ReadMatrixEntry(Obj* dict, const char* key = "Matrix");

}  // namespace SDF
}  // namespace zel
