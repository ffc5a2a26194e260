// Identity of the current process (id, the time the library first asked,
// and a tag made of both) and a liveness test for other processes. The
// temporary-file code names its files after the tag and removes what dead
// processes left behind.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

// The process-wide record is made on the first call of any of these three.
Int32 GetProcessId();
// Seconds since the epoch when the record was made (not the process start).
Int64 GetProcessStartTime();
// "<process id>-<start time>", for example "4242-1700000000"; owned by the
// record and valid to process exit.
const char* GetProcessTag();

// Start time of a process in clock ticks since boot, read from
// /proc/<pid>/stat; 0 when the process does not exist or the file cannot
// be read or parsed.
UInt64 ReadProcessStartTicks(Int32 pid);
bool IsProcessAlive(Int32 pid);

}  // namespace Common
}  // namespace zel
