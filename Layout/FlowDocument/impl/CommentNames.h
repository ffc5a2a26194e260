// The names of exported comment annotations: "comment-<id>-page-<page>",
// made unique within one export by a running counter.
#pragma once

#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

struct CommentNameContext {
  UInt32 page = 0;
  UInt32 issued = 0;
};

std::string MakeCommentName(const CommentNameContext& context, Int64 id);
// The name, then "-<counter>" from the second name on.
std::string MakeUniqueCommentName(CommentNameContext& context, Int64 id);

}  // namespace Layout
}  // namespace zel
