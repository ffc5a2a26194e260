// The record of one flow comment as pagination passes it to the PDF
// writer: "id", "author", "date" (days, "%f"), "resolved", "parent" and
// "reactions", written into the serializer's current object. Pagination's
// WriteCommentMarker adds the body and sends the "{{comment}}" signal.
#pragma once

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}
namespace Layout {

class iComment;

void SerializeCommentRecord(const iComment& comment, Common::KeyValueSerializerBase& serializer);

}  // namespace Layout
}  // namespace zel
