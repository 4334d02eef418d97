#include "scansettings.h"

#include "probe.h"
#include "scanrunner.h"

namespace {

int probeLimit = SCAN_PROBES_AT_ONCE;
ProbeOptions probeOptions;

}  // namespace

void set_scan_limit(int probes)
{
    probeLimit = probes;
}

int scan_limit()
{
    return probeLimit;
}

void set_scan_options(const ProbeOptions& options)
{
    probeOptions = options;
}

ProbeOptions scan_options()
{
    return probeOptions;
}
