// Gives back the memory of a page that has been read: the loaded values of
// the page dictionary and of its content streams leave the object table and
// are read again from the file when next needed, so walking a long document
// page by page keeps only the pages in use loaded.
#pragma once

#include <functional>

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
// Nothing the page walk itself stands on goes, even when a damaged file
// names it again as a graphics state or an annotation, and no object
// holding a direct object for which `held` answers true (what the caller
// keeps by address, such as direct fonts it has met). Answers whether the
// page dictionary went.
bool UnloadPageObjects(const Page& page, bool keep_page, const std::function<bool(const SDF::Obj*)>& held = {});

}  // namespace PDF
}  // namespace zel
