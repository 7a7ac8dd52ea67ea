#pragma once

#include <string>

#include "RunContext.h"

namespace talvo::update {

enum class EffectiveMonthOutcome {
    Added,             // a 2010.07 record was added and dab written
    AlreadyPresent,    // the person had a 2010.07 "津贴补贴" record already
    NoEarlierRecord,   // no record up to 2010.07
    NoStandardAmount,  // the standard has no amount for the record's category and position
};

// Gives the person a 2010.07 "津贴补贴" record built from the last record up to that month,
// with the standard amount, and writes the new allowance sum and total into dab.
EffectiveMonthOutcome applyEffectiveMonth(RunContext& run, const std::string& personKey);

}  // namespace talvo::update
