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
    int laterCorrected = 0;  // later records rewritten with a standard amount
    int laterChanged = 0;    // of those, the ones whose 津贴补贴 or 合计 took another value
    int laterUnchanged = 0;
    // The category and position of the last record looked at and the standard amount found for
    // them ("" when there is none): the person's standing after the run.
    Classification classification;
    std::string standardAmount;
    // dab's 津贴 and 合计 before the person was updated and after (Null as empty text).
    std::string allowanceBefore, totalBefore, allowanceAfter, totalAfter;
    // The classifications of the person's records that the standard has no amount for.
    std::vector<Classification> withoutStandard;

    void dabWritten(const std::string& allowance, const std::string& total) {
        allowanceAfter = allowance;
        totalAfter = total;
    }
    void noStandardFor(const Classification& c) { withoutStandard.push_back(c); }
    void standingFrom(const Classification& c, const std::string& amount) {
        classification = c;
        standardAmount = amount;
    }
};

// How a run ended, in the words the clerk is told. Given only once the database holds what
// `saved` says: after the commit, or after the rollback.
struct RunOutcome {
    enum class Ending { Finished, Stopped, Cancelled };
    Ending ending = Ending::Finished;
    std::string error;  // a stopped run: the error as the message gives it
    std::string saved;  // what the database holds of the run: the message's own words

    bool operator==(const RunOutcome&) const = default;
};

// Follows a run person by person, e.g. to write a report of it.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void personDone(const PersonOutcome& person) = 0;
    // Every person is done and the run is about to commit: `expected` is the outcome runEnded
    // will be given if the commit succeeds. Nothing of it is true yet; an observer may only get
    // ready for it.
    virtual void runEnding(const RunOutcome& expected) { (void)expected; }
    virtual void runEnded(const RunOutcome& outcome) = 0;
};

}  // namespace talvo::update
