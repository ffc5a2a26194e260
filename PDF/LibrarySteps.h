// Registers the library steps of the subsystems built so far with the
// start-up and termination hooks; Morlex::Initialize calls it first.
#pragma once

namespace zel {
namespace PDF {

void InstallDefaultLibrarySteps();

}  // namespace PDF
}  // namespace zel
