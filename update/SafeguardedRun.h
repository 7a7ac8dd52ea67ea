#pragma once

#include <ctime>
#include <string>

#include "UpdateRun.h"

namespace talvo::update {

struct SafeguardedRunResult {
    RunSummary summary;
    std::string backupPath;  // empty for a dry run
    std::string reportPath;
    bool reportComplete = false;
};

// The run as a clerk can trust it with the only copy of the payroll: before the first write a
// verified backup of zod.mdb and the change report beside it; then the run, reported person by
// person. A dry run makes no backup, writes the report as a preview and rolls everything back.
// Raises SafeguardError, with nothing written, when the backup or the report cannot be made;
// other errors as runUpdate raises them, after the report says where the run stopped.
SafeguardedRunResult runWithSafeguards(Connection& connection, RunView& view, bool dryRun,
                                       std::time_t now);

}  // namespace talvo::update
