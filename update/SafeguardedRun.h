#pragma once

#include <ctime>
#include <string>

#include "UpdateRun.h"

namespace talvo::update {

struct SafeguardedRunResult {
    RunSummary summary;
    std::string backupPath;  // empty for a dry run
    // False when the run saved nothing and its backup, found to hold the very bytes of the
    // file, was removed (backupPath then names a file that is gone).
    bool backupKept = false;
    std::string reportPath;
    // The report, the run's outcome included, is on the medium under its final name; otherwise
    // reportPath is the provisional name, which says the report is incomplete, and
    // reportFailure says why.
    bool reportComplete = false;
    std::string reportFailure;
    // The view asked to cancel: the whole run was rolled back, and the report says so.
    bool cancelled = false;
};

// "更新明细：<path>", or "更新明细未能写完整（<why>）：<path>": the line the front ends give.
std::string reportLine(const SafeguardedRunResult& result);

// The run as a clerk can trust it with the only copy of the payroll, in the order it happens:
// hold the file (no other writer until the run has ended), check it (the payroll tables, room
// on the medium, a sound file), make a verified backup beside it (a dry run: a scratch copy to
// run on, so that the file keeps every byte), create the report's file under its provisional
// name, update, and once the outcome is known (saved, partly saved, rolled back) keep the
// backup only if something was saved, write the report from what the database holds and give
// it its final name. The finished caption comes only then.
//
// Raises SafeguardError, with nothing written, when a safeguard cannot be put in place, and a
// damaged file's error before the first write; other errors as runUpdate raises them, with a
// last line naming the report that says where the run stopped and what was saved.
SafeguardedRunResult runWithSafeguards(Connection& connection, RunView& view, bool dryRun,
                                       std::time_t now);

}  // namespace talvo::update
