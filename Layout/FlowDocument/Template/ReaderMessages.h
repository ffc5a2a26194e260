// The texts and source paths of the flow readers' errors and warnings, in
// one place so that every reader reports them alike.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {
namespace ReaderText {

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
inline constexpr char kMarkdownTooLarge[] = "Template error: Markdown text is too large.";

}  // namespace ReaderText

// Throws TemplateException with the message formatted from `format` and
// at most one text argument.
[[noreturn]] void ThrowTemplateError(const char* condition, Int32 line, const char* source, const char* function,
                                     const char* format, const StringRef& argument = StringRef());

}  // namespace Layout
}  // namespace zel
