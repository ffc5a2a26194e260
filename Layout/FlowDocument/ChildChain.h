// Laying a content node out as its children: for nodes that add nothing of
// their own on a page (a reference shown in place, a template node).
#pragma once

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

// Lays out `first` (after `previous`) and the siblings that follow it as
// one chain, whose last element then goes on with `after`, what follows
// the node the children stand for. Answers the head (null when `first`
// has no counterpart).
iMutableElement* LayOutChildChain(const iContentElement& first, const iConstElement* after, iMutableElement* previous,
                                  iPaginationContext* context);

}  // namespace Layout
}  // namespace zel
