#pragma once

#include <string>
#include <vector>

#include "AllowanceCalculation.h"

namespace talvo::update {

enum class EffectiveMonthOutcome {
    Added,             // a 2010.07 record was added and dab written
    AlreadyPresent,    // the person had a 2010.07 "津贴补贴" record already
    NoEarlierRecord,   // no record up to 2010.07
    NoStandardAmount,  // the standard has no amount for the record's category and position
};

// What the run did for one person.
struct PersonOutcome {
    std::string key, name;
    EffectiveMonthOutcome effectiveMonth = EffectiveMonthOutcome::NoEarlierRecord;
    int laterCorrected = 0;
    int laterUnchanged = 0;
    // dab's 津贴 and 合计 before the person was updated and after (Null as empty text).
    std::string allowanceBefore, totalBefore, allowanceAfter, totalAfter;
    // The classifications of the person's records that the standard has no amount for.
    std::vector<Classification> withoutStandard;

    void dabWritten(const std::string& allowance, const std::string& total) {
        allowanceAfter = allowance;
        totalAfter = total;
    }
    void noStandardFor(const Classification& c) { withoutStandard.push_back(c); }
};

// Follows a run person by person, e.g. to write a report of it.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void personDone(const PersonOutcome& person) = 0;
    // The run stopped on an error; `where` says where and what was saved.
    virtual void runStopped(const std::string& where) = 0;
    virtual void runFinished() = 0;
};

}  // namespace talvo::update
