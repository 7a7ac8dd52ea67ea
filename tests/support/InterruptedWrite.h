#pragma once

#include <string>

namespace talvo::test {

// Leaves a payroll database as a write that was cut off leaves it: some changed pages in the
// file and the journal beside it that can undo them (a "hot" journal).
void leaveInterruptedWrite(const std::string& databasePath);

}  // namespace talvo::test
