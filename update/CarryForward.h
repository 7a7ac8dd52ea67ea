#pragma once

#include <string>

#include "RunContext.h"

namespace talvo::update {

struct CarryForwardResult {
    int corrected = 0;  // later records given the standard amount
    int unchanged = 0;  // later records without a standard amount
};

// Gives each of the person's records after 2010.07 the standard amount of its own category and
// position, recomputes its total, and writes the person's allowance sum and total into dab.
CarryForwardResult CarryForward(RunContext& run, const std::string& personKey);

}  // namespace talvo::update
