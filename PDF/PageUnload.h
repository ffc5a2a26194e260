// Gives back the memory of a page that has been read: the loaded values of
// the page dictionary and of its content streams leave the object table and
// are read again from the file when next needed, so walking a long document
// page by page keeps only the pages in use loaded.
#pragma once

#include "PDF/Page.h"

namespace zel {
namespace PDF {

// Drops the loaded content streams of `page` (with their indirect lengths),
// the images and graphics states its own resources name, its annotations,
// its resource dictionary when that is an object of its own and, unless
// `keep_page`, the page dictionary. Only
// values read from the file and not changed since are dropped. A resource
// dictionary whose values hold direct fonts, patterns or other
// dictionaries stays, as does a page dictionary with such resources or
// direct annotations: caches of the reader may know them by address.
// Answers whether the page dictionary went.
bool UnloadPageObjects(const Page& page, bool keep_page);

}  // namespace PDF
}  // namespace zel
