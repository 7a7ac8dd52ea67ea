#pragma once

#include <string>

#include "RunContext.h"
#include "RunObserver.h"

namespace talvo::update {

// Gives the person a 2010.07 "津贴补贴" record built from the last record up to that month,
// with the standard amount, and writes the new allowance sum and total into dab.
void applyEffectiveMonth(RunContext& run, const std::string& personKey, PersonOutcome& outcome);

}  // namespace talvo::update
