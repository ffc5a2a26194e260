// Thrown when a form field is used as a field of another type.
#pragma once

#include "Common/Exception.h"

namespace zel {
namespace PDF {

ZEL_DECLARE_EXCEPTION(FieldTypeException, "FieldTypeException");

}  // namespace PDF
}  // namespace zel
