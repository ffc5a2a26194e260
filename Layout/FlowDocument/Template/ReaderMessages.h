// The texts and source paths of the flow readers' errors and warnings, in
// one place so that every reader reports them alike.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {
namespace ReaderText {

// Source paths carry no file extension; SimpleTemplateNode.cpp hands its own to exceptions as
// their source.
inline constexpr char kCssSource[] = "Layout/FlowDocument/Template/CSSToLayout";
inline constexpr char kTemplateNodeSource[] = "Layout/FlowDocument/Template/SimpleTemplateNode";
inline constexpr char kMarkupSource[] = "Layout/FlowDocument/Template/MarkupWriter";
inline constexpr char kRichTextSource[] = "Layout/FlowDocument/RC/RC2Flow";

// Rich text.
inline constexpr char kXmlParsingError[] = "XML Parsing error";
inline constexpr char kFontNameMissing[] = "Font name must be present in font descriptor.";

// HTML warnings (the prefix goes before each tokenizer message).
inline constexpr char kHtmlParseErrorPrefix[] = "HTML parse error: ";
inline constexpr char kInvalidOpeningTag[] = "Invalid opening tag";
inline constexpr char kVoidEndTag[] = "Void element end tag.";
inline constexpr char kEndTagExtra[] = "End tag contains extra characters.";
inline constexpr char kSelfClosingNonVoid[] = "Self-closing non-void element";
inline constexpr char kInvalidAttributeName[] = "Invalid attribute name.";
inline constexpr char kUnclosedQuotedValue[] = "Unclosed quoted attribute value.";
inline constexpr char kEmptyUnquotedValue[] = "Empty unquoted attribute value.";
inline constexpr char kListStartNotNumber[] = "List numbering start attribute is not a number";

// Template errors.
inline constexpr char kMismatchedTags[] = "Template error: Mismatched HTML tags.";
inline constexpr char kUnclosedTag[] = "Template error: Unclosed HTML tag.";
// Texts with %s are printf formats. ThrowTemplateError forwards a single argument, so a text meant
// for it may hold at most one conversion, and a literal percent sign has to be doubled.
inline constexpr char kCssParseError[] = "Template error: CSS parse error: '%s'";
inline constexpr char kCssColorEmpty[] = "Template error: Invalid CSS color (empty).";
inline constexpr char kCssColorInvalid[] = "Template error: Invalid CSS color: '%s'.";
inline constexpr char kCssLengthEmpty[] = "Template error: Invalid CSS length (empty).";
inline constexpr char kCssLengthInvalid[] = "Template error: Invalid CSS length: '%s'.";
inline constexpr char kCssLengthRelative[] = "Template error: Cannot use relative CSS lengths: '%s'.";
inline constexpr char kCssExpectingNumber[] = "Template error: Expecting number, got: '%s'\n";
inline constexpr char kCssUnknownUnit[] = "Template error: Unrecognized CSS unit: '%s'.";
inline constexpr char kMarkdownUnsupported[] = "Template error: Unsupported markdown feature: %s.";
inline constexpr char kNestingTooDeep[] = "Template error: HTML elements nested too deeply.";
// Fill tests only that the outer value is an array before it reports this; the rows go on to the
// table directives unchecked.
inline constexpr char kTableCellsInput[] = "Template error: Table cell directive input must be two-dimensional array";
inline constexpr char kTableCellsOutside[] = "Template error: Table cell directive outside of predefined table cell";
inline constexpr char kInsertRowsInput[] = "Template error: Insert rows directive input must be two-dimensional array";
inline constexpr char kInsertRowsOutside[] = "Template error: Insert rows directive outside of predefined table cell";
// Raised when the enclosing cell's column is not 0.
inline constexpr char kInsertRowsColumn[] = "Template error: Use the first column to insert rows";
inline constexpr char kInsertRowsOnce[] = "Template error: Can have only a single insert row directive per cell";
inline constexpr char kMarkdownValue[] =
    "Template error: Markdown replacement value must be a string in the input JSON. Tag: '%s'.";
// Markdown and HTML values may be a string or undefined, but null is refused here.
inline constexpr char kHtmlValue[] = "Template error: HTML replacement value must be a string in the input JSON. Tag: '%s'.";
// Unlike markup, text also accepts null, which hides the node as an empty string does. A
// dictionary with no known directive key ends here too, because it is passed on whole as the text
// value.
inline constexpr char kTextValue[] = "Template error: Text replacement value must be a string in the input JSON. Tag: '%s'.";
// Only a value that is no array fails. Items that are not strings become empty lines: "a", 5, "b"
// gives a, an empty line, then b.
inline constexpr char kTextLinesArray[] = "Template error: text_lines directive requires an array";
// Takes four arguments, so ProcessImage formats it itself; ThrowTemplateError supplies only one.
inline constexpr char kImageNeedsSize[] = "Template error: The %s directive requires '%s' and '%s' properties, or '%s' property";
// Names the key that was read last: a width that is neither number nor string falls back to "size"
// when that key exists, so the error then names "size".
inline constexpr char kImageSizeType[] = "Template error: Invalid type for image %s";
// Covers zero, negative and non-finite sizes. A size above kMaxCssPoints is reduced to that limit
// instead of failing.
inline constexpr char kImageSizeValue[] = "Template error: Invalid size for image %s";
inline constexpr char kImageUrlString[] = "Template error: The image_url property must be a string";
// Data URIs pass, http and https only with allow_remote_images. A URL whose scheme cannot be
// parsed counts as unknown and is refused here as well.
inline constexpr char kImageUrlRefused[] = "Template error: The image_url scheme is not allowed: '%s'";
inline constexpr char kQrString[] = "Template error: The qr_code property must be a string";
inline constexpr char kQrEmpty[] = "Template error: The qr_code property must be non-empty";
// Reported during the fill, because the symbol is built as soon as its data and level are set.
inline constexpr char kQrTooLong[] = "Template error: The qr_code text is too long for its error correction level";
// Numbers are rounded before the range test, so 2.4 is taken as 2 while 3.6 becomes 4 and fails.
// An undefined level gives 2 without an error.
inline constexpr char kEccLevel[] =
    "Template error: The %s property must be one of: 'L' or 0 (lowest error correction), 'M' or 1, 'Q' or 2, or 'H' or "
    "3 (highest error correction).";
inline constexpr char kMarkdownTooLarge[] = "Template error: Markdown text is too large.";

}  // namespace ReaderText

// Throws TemplateException with the message formatted from `format` and
// at most one text argument.
[[noreturn]] void ThrowTemplateError(const char* condition, Int32 line, const char* source, const char* function,
                                     const char* format, const StringRef& argument = StringRef());

}  // namespace Layout
}  // namespace zel
