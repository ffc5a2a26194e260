// The style classes build on the shared flow interfaces.
#pragma once

#include "Layout/FlowDocument/FlowContract.h"
