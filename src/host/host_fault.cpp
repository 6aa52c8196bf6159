/*
 * Picks the error for a host call: armed faults are tried in the order they were added, and the
 * first one that matches and is due answers.
 */
#include "host/host_fault.hpp"

namespace kaldir {

namespace fs = std::filesystem;

int FaultPlan::Strike(HostCall call, const fs::path& path, const fs::path& other) {
  for (Armed& armed : armed_) {
    const HostFault& fault = armed.Fault;
    if (fault.Call != call && fault.Call != HostCall::Any) continue;
    const bool matches =
        fault.PathPart.empty() || path.string().find(fault.PathPart) != std::string::npos ||
        (!other.empty() && other.string().find(fault.PathPart) != std::string::npos);
    if (!matches) continue;
    // With Skip 2, matching calls see 0 and 1 and pass; the third strikes. A strike ends the loop,
    // so faults added later do not count that call.
    if (armed.Seen++ < fault.Skip) continue;
    if (armed.Fault.Times == 0) continue;
    if (armed.Fault.Times > 0) --armed.Fault.Times;
    return fault.Error;
  }
  return 0;
}

}  // namespace kaldir
