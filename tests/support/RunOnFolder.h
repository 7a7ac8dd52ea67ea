#pragma once

#include "PayrollFolder.h"
#include "update/UpdateRun.h"

namespace talvo::test {

// The whole update on a payroll folder's database, through a connection of its own that is
// closed when the run ends.
update::RunSummary runUpdateOn(const PayrollFolder& folder);

}  // namespace talvo::test
