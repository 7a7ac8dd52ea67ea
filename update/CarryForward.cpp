/*
 * Rewrites each of one person's gzbd change records after 2010.07 with the standard of the
 * record's own category and position, and copies the result into the person's dab row. Records go
 * in month order, then by total. A record whose lookup finds no nonzero amount is reported to the
 * outcome and left unwritten. Since dab is updated after every written record, it ends with the
 * last written record's values.
 */
#include "CarryForward.h"

#include "AllowanceCalculation.h"
#include "db/ModSQL.h"
#include "db/PayrollTables.h"

namespace talvo::update {

namespace col = tables::col;

void CarryForward(RunContext& run, const std::string& personKey, PersonOutcome& outcome) {
    Recordset later = changeRecords(run.connection, personKey, ">");
    if (!(later.RecordCount() > 0))
        return;
    for (later.MoveFirst(); !later.Eof(); later.MoveNext()) {
        Classification c = classificationRead(later);
        std::string month = trimSpaces(later.Fields(col::执行年月).toText());
        std::string reason = trimSpaces(later.Fields(col::变化原因).toText());
        std::string amount =
            standardAmountLookup(run.connection, c.category,
                                 positionFallback(c.category, c.position), carryForwardLookupTail);
        const bool standard = hasStandardAmount(amount);
        outcome.standingFrom(c, standard ? amount : std::string());
        if (!standard) {
            outcome.noStandardFor(c);
            continue;
        }
        Recomputation r = totalRecomputation(later, amount);
        // Counts only records whose values actually differ, while laterCorrected counts every
        // record written.
        outcome.laterChanged += changesRecord(later, r);
        // Nothing makes (reason, month, key) unique: every row sharing it is rewritten.
        SqlText record = SqlText("变化原因=")
                             .appendQuoted(reason)
                             .append("and 执行年月=")
                             .appendQuoted(month)
                             .append("and 序号=")
                             .appendQuoted(personKey);
        run.executeBuilt(ModSQL::BuildUpdateSQL(tables::gzbd, record, tables::gzbdAllowanceFields,
                                                {r.newAllowance, r.newTotal}));
        run.executeBuilt(
            ModSQL::BuildUpdateSQL(tables::dab, SqlText("序号=").appendQuoted(personKey),
                                   tables::dabAllowanceFields, {r.allowanceSum, r.newTotal}));
        ++outcome.laterCorrected;
        outcome.dabWritten(r.allowanceSum, r.newTotal, run.lastChanged);
    }
}

}  // namespace talvo::update
