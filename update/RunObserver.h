#pragma once

#include <cstdint>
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
    // The dab row the run read for the person (its rowid; 0 when it could not be told) and its
    // 津贴 and 合计 as stored when the run began, as texts (Null as empty text).
    std::int64_t dabRow = 0;
    std::string allowanceBefore, totalBefore;
    EffectiveMonthOutcome effectiveMonth = EffectiveMonthOutcome::NoEarlierRecord;
    int laterCorrected = 0;  // later records rewritten with a standard amount
    int laterChanged = 0;    // of those, the ones whose 津贴补贴 or 合计 took another value
    // The category and position of the last record looked at and the standard amount found for
    // them ("" when there is none): the person's standing after the run.
    Classification classification;
    std::string standardAmount;
    // What the run's last UPDATE of dab for the person set 津贴 and 合计 to, and how many dab
    // rows it changed: the key matches no row, or more than the one the run read. Not what
    // the database holds: the report reads that back.
    bool dabUpdated = false;
    std::string allowanceWritten, totalWritten;
    std::int64_t dabRowsChanged = 0;
    // The classifications of the person's records that the standard has no amount for.
    std::vector<Classification> withoutStandard;

    void dabWritten(const std::string& allowance, const std::string& total,
                    std::int64_t rowsChanged) {
        dabUpdated = true;
        allowanceWritten = allowance;
        totalWritten = total;
        dabRowsChanged = rowsChanged;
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
    // What the database holds of the run's writes. A preview keeps nothing.
    enum class Kept { Everything, Part, Nothing };
    Ending ending = Ending::Finished;
    Kept kept = Kept::Everything;
    std::string error;  // a stopped run: the error as the message gives it
    std::string saved;  // what the database holds of the run: the message's own words

    bool operator==(const RunOutcome&) const = default;
};

// Follows a run person by person, e.g. to write a report of it.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void personDone(const PersonOutcome& person) = 0;
    virtual void runEnded(const RunOutcome& outcome) = 0;
};

}  // namespace talvo::update
