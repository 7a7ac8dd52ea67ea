/*
 * Adds, for one person, the change record with allowanceReason at effectiveMonth and brings dab's
 * allowance fields in line with it, or records in the outcome why it did not. A matching record
 * already present ends the work at once. Otherwise the last record up to effectiveMonth is the
 * source: its classification looks up the standard amount, and totalRecomputation turns that
 * amount into new allowance and total values. The gzbd insert and the dab update go through
 * run.executeBuilt, in that order, and the outcome is then given the values written.
 */
#include "EffectiveMonth.h"

#include "AllowanceCalculation.h"
#include "AllowanceStandard.h"
#include "db/ModSQL.h"
#include "db/PayrollTables.h"

namespace talvo::update {

namespace {

// The new record's values in the order of the gzbd field list: the source record's own values
// (with their own kinds) but for the reason, month, allowance, total, increase and approval.
ModSQL::ValueArray newRecordValues(const Recordset& source, const Recomputation& r,
                                   const std::string& increase) {
    // The 23 values follow tables::gzbdInsertFields by position, so a field added or moved there
    // needs the same change here.
    auto copied = [&](const char* column) { return source.Fields(column); };
    return {copied("序号"),
            copied("单位编号"),
            copied("所属单位"),
            allowanceReason,
            effectiveMonth,
            copied("职务类别"),
            copied("职务"),
            copied("非领导"),
            copied("特殊岗位"),
            copied("级别"),
            copied("档次"),
            copied("岗位工资"),
            copied("薪级工资"),
            copied("教护"),
            copied("房贴"),
            r.newAllowance,
            copied("特殊津贴1"),
            copied("特殊津贴2"),
            copied("特殊津贴3"),
            copied("边远津贴"),
            r.newTotal,
            increase,
            ""};
}

// For the report only: a Null shows as empty rather than stopping the run.
Classification classificationShown(const Recordset& record) {
    auto shown = [&](const char* column) {
        Variant value = record.Fields(column);
        return value.isNull() ? std::string() : trimSpaces(value.toText());
    };
    return {shown(tables::col::职务类别), shown(tables::col::职务)};
}

}  // namespace

void applyEffectiveMonth(RunContext& run, const std::string& personKey, PersonOutcome& outcome) {
    // Looks for a record this person already has with effectiveMonth and allowanceReason. Any
    // match leaves the person as they are, and only the last match's classification is reported.
    Recordset existing = run.connection.Execute(SqlText("select * from gzbd where 序号=")
                                                    .appendQuoted(personKey)
                                                    .append(" and 执行年月=")
                                                    .appendQuoted(effectiveMonth)
                                                    .append("and 变化原因=")
                                                    .appendQuoted(allowanceReason));
    if (existing.RecordCount() >= 1) {
        existing.MoveLast();
        outcome.standingFrom(classificationShown(existing), {});
        outcome.effectiveMonth = EffectiveMonthOutcome::AlreadyPresent;
        return;
    }

    // changeRecords with "<=" gives the person's records up to effectiveMonth. After MoveLast, the
    // last row read is the one copied and classified.
    Recordset history = changeRecords(run.connection, personKey, "<=");
    if (history.RecordCount() < 1) {
        outcome.effectiveMonth = EffectiveMonthOutcome::NoEarlierRecord;
        return;
    }
    history.MoveLast();

    Classification c = classificationRead(history);
    std::string amount =
        standardAmountLookup(run.connection, c.category, positionFallback(c.category, c.position),
                             effectiveMonthLookupTail);
    // If hasStandardAmount rejects the amount, standardAmount stays empty in the outcome and the
    // classification goes to noStandardFor. Nothing is written for that person.
    const bool standard = hasStandardAmount(amount);
    outcome.standingFrom(c, standard ? amount : std::string());
    if (!standard) {
        outcome.effectiveMonth = EffectiveMonthOutcome::NoStandardAmount;
        outcome.noStandardFor(c);
        return;
    }

    // r holds the old and new allowance, the allowance sum and the new total, all derived from the
    // source record and amount. increase is computed by monthlyIncrease from the standard amount
    // and the old allowance.
    Recomputation r = totalRecomputation(history, amount);
    std::string increase = monthlyIncrease(numericValue(amount), r.oldAllowance);
    run.executeBuilt(ModSQL::BuildInsertSQL(tables::gzbd, tables::gzbdInsertFields,
                                            newRecordValues(history, r, increase)));
    // dabWritten reads run.lastChanged right after this dab update, so no other statement may run
    // between them.
    run.executeBuilt(ModSQL::BuildUpdateSQL(tables::dab, SqlText("序号=").appendQuoted(personKey),
                                            tables::dabAllowanceFields,
                                            {r.allowanceSum, r.newTotal}));
    outcome.effectiveMonth = EffectiveMonthOutcome::Added;
    outcome.dabWritten(r.allowanceSum, r.newTotal, run.lastChanged);
}

}  // namespace talvo::update
