#pragma once

#include <string>

#include "RunContext.h"
#include "RunObserver.h"

namespace talvo::update {

// Gives each of the person's records after 2010.07 the standard amount of its own category and
// position, recomputes its total, and writes the person's allowance sum and total into dab.
void CarryForward(RunContext& run, const std::string& personKey, PersonOutcome& outcome);

}  // namespace talvo::update
