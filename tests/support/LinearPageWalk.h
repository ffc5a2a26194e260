// Linearized saves walk the page tree through the page layer, which the
// library installs when it starts; a test program that saves linearized
// files without starting the library includes this header.
#pragma once

#include "PDF/LinearSavePages.h"
#include "SDF/DocHooks.h"

namespace testing_support {

inline const bool kLinearPageWalkInstalled =
    (zel::SDF::SetLinearPagePreparation(&zel::PDF::PrepareLinearSavePages), true);

}  // namespace testing_support
