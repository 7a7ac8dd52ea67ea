#pragma once

#include <ctime>
#include <string>

#include "UpdateRun.h"

namespace talvo::update {

struct SafeguardedRunResult {
    RunSummary summary;
    std::string backupPath;  // empty for a dry run
    std::string reportPath;
    // The report, the run's outcome included, is on the medium under its final name; otherwise
    // reportPath is the provisional name, which says the report is incomplete.
    bool reportComplete = false;
    // The view asked to cancel: the whole run was rolled back, and the report says so.
    bool cancelled = false;
};

// The run as a clerk can trust it with the only copy of the payroll: before the first write a
// verified backup of zod.mdb and the change report beside it; then the run, reported person by
// person, and last the report's outcome, on the medium before this returns. A dry run makes no
// backup, runs on a scratch copy of the file beside it (PreviewCopy), writes the report as a
// preview and deletes the copy: the file keeps every byte. Raises SafeguardError, with
// nothing written, when the backup or the report cannot be made; other errors as runUpdate
// raises them, after the report says where the run stopped and what was saved.
SafeguardedRunResult runWithSafeguards(Connection& connection, RunView& view, bool dryRun,
                                       std::time_t now);

}  // namespace talvo::update
