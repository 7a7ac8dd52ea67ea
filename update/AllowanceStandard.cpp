/*
 * Records the 2010.07 document in jtwj, replacing any row for that month, then inserts every
 * allowanceStandard row into jtbt under the effective month.
 */
#include "AllowanceStandard.h"

#include "db/ModSQL.h"
#include "db/PayrollTables.h"

namespace talvo::update {

void writeDocumentAndStandard(RunContext& run) {
    run.connection.Execute(SqlText("delete * from jtwj where 执行年月=").appendQuoted("2010.07"));
    run.executeBuilt(
        ModSQL::BuildInsertSQL(tables::jtwj, tables::jtwjFields, {effectiveMonth, documentNumber}));
    for (const StandardRow& row : allowanceStandard)
        run.executeBuilt(
            ModSQL::BuildInsertSQL(tables::jtbt, tables::jtbtFields,
                                   {effectiveMonth, row.category, row.position, row.amount}));
}

}  // namespace talvo::update
