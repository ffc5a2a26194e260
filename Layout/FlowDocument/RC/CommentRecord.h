// The record of one flow comment as pagination passes it to the PDF
// writer: "id", "author", "date" (days, "%f"), "resolved", "parent" and
// "reactions", written into the serializer's current object.
#pragma once

#include <string>

#include "Common/StringRef.h"

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}
namespace Layout {

class iComment;
class iContentHandler;

void SerializeCommentRecord(const iComment& comment, Common::KeyValueSerializerBase& serializer);

// The record as one JSON object, with the body added as "rich_text" (when
// given) and "plain_text": what the PDF writer turns into annotations.
std::string CommentRecordJson(const iComment& comment, StringRef rich_text = StringRef());
// Sends "{{comment}}" followed by that JSON to the handler.
void WriteCommentSignal(const iComment& comment, iContentHandler& out, StringRef rich_text = StringRef());

}  // namespace Layout
}  // namespace zel
