// Reading packed element lists back: one dispatcher per interface level
// issues the call a record stands for and answers the record's size; the
// replays walk whole lists. Views handed to the handler point into the list.
#pragma once

#include <utility>

#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {

class BufferPool;
class NestableContentBufferSink;

// Every kind but 0, 39 and kinds from 41 up.
UInt32 DispatchElement(const uStreamContent* record, iContentHandler& handler);
// Kinds 1 to 14, 17, 21, 23, 24, 28 and 29; other kinds are skipped.
UInt32 DispatchBasicElement(const uStreamContent* record, iBasicContentHandler& handler);
// Kinds 1 to 7; other kinds are skipped.
UInt32 DispatchPathElement(const uStreamContent* record, iPathContentHandler& handler);

// Whole lists, record by record; a list that does not end exactly at its
// last record fails with "index == els.size()".
void ReplayElements(ElementListView list, iContentHandler& handler);
void ReplayBasicElements(ElementListView list, iBasicContentHandler& handler);
void ReplayPathElements(ElementListView list, iPathContentHandler& handler);

// A pool buffer with its nested-buffer records expanded from the pool, to
// any depth; answers the number of elements dispatched.
UInt32 ReplayNested(const NestableContentBufferSink& buffer, const BufferPool& pool, iContentHandler& handler);

// The walk under ReplayNested: every record of the buffer that is not a
// nested-buffer record goes to `visit` with its size, a nested-buffer
// record walks the buffer it names the same way. Answers the sum of what
// `visit` answered. A record of size 0 fails with "num_els > 0", one that
// runs past the buffer's end with "index == els.size()", a nested record
// naming no buffer of the pool with "child != nullptr"; `function` names
// the operation in the failure.
using NestedRecordVisit = UInt64 (*)(const uStreamContent* record, UInt32 size, void* context);
UInt64 WalkNested(const NestableContentBufferSink& buffer, const BufferPool& pool, NestedRecordVisit visit,
                  void* context, const char* function);

// Records rebuilt from their elements.
LinkRecord LinkDescription(const uStreamContent* record);
InternalDataRecord MakeInternalData(Int32 type, UInt64 first, UInt64 second);
Gradient GradientOfRecord(const uStreamContent* record);
TextStateRecord TextStateOfRecord(const uStreamContent* record);
ImageRecord ImageOfRecord(const uStreamContent* record);

// The part of a list before its first replacement marker (an internal-data
// record of type 2) and the rest, which starts at the marker's last element.
// Without a marker the first part is empty and the rest is the whole list.
std::pair<ElementListView, ElementListView> FindNextReplacement(ElementListView list);

}  // namespace Layout
}  // namespace zel
