/*
 * Builds comment names from an id and the context's page, and advances its counter per unique
 * name: id 7 on page 3 gives comment-7-page-3, then comment-7-page-3-1.
 */
#include "Layout/FlowDocument/impl/CommentNames.h"

namespace zel {
namespace Layout {

std::string MakeCommentName(const CommentNameContext& context, Int64 id) {
  return "comment-" + std::to_string(id) + "-page-" + std::to_string(context.page);
}

std::string MakeUniqueCommentName(CommentNameContext& context, Int64 id) {
  std::string name = MakeCommentName(context, id);
  if (context.issued != 0) name += "-" + std::to_string(context.issued);
  ++context.issued;
  return name;
}

}  // namespace Layout
}  // namespace zel
