#pragma once

#include <string>

#include "platform/Connection.h"
#include "platform/Recordset.h"

// The calculation both per-person steps share: which standard amount a salary-change record
// gets, whether it changes, and its new allowance and totals.
namespace talvo::update {

struct Classification {
    std::string category;  // 职务类别, trimmed
    std::string position;  // 职务, trimmed
};

struct Recomputation {
    std::string newAllowance;  // the standard amount as stored, e.g. "1470"
    std::string newTotal;      // money text of new amount + other pay
    std::string allowanceSum;  // money text of the new total less the base pay
    double oldAllowance = 0;   // for the monthly increase
};

// The lookup orders of the two steps.
inline constexpr const char* effectiveMonthLookupTail = " order by 执行年月,津贴金额";
inline constexpr const char* carryForwardLookupTail = " order by 执行年月";

// The person's change records whose month stands in `monthComparison` ("<=", ">") to 2010.07, in
// order of month and, within a month, of the total's numeric value.
Recordset changeRecords(Connection& connection, const std::string& personKey,
                        const char* monthComparison);
Classification classificationRead(const Recordset& source);
// An empty position stands for the category's trainee period.
std::string positionFallback(const std::string& category, const std::string& position);
// 津贴金额 of the latest standard row for the category and position, or "" when there is none.
std::string standardAmountLookup(Connection& connection, const std::string& category,
                                 const std::string& lookupPosition, const char* orderingTail);
// Whether the standard has an amount for the record: one whose numeric value is not 0. Only
// then does the record change.
bool hasStandardAmount(const std::string& standardAmount);
// Raises invalid use of Null for a Null total, and overflow for a number past the range, each
// naming the field.
Recomputation totalRecomputation(const Recordset& source, const std::string& standardAmount);
// Whether writing the recomputation gives the record another 津贴补贴 or 合计 than it holds.
bool changesRecord(const Recordset& source, const Recomputation& r);
std::string monthlyIncrease(double newAmount, double oldAllowance);

}  // namespace talvo::update
