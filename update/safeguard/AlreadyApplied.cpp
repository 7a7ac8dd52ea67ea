#include "AlreadyApplied.h"

#include "db/ModSQL.h"
#include "update/AllowanceStandard.h"

namespace talvo::update {

bool standardAlreadyApplied(Connection& connection) {
    // Compared trimmed: another program may pad what it stores.
    Recordset rows = connection.Execute(SqlText("select 执行年月 from jtwj where trim(执行年月)=")
                                            .appendQuoted(effectiveMonth)
                                            .append(" and trim(执行文号)=")
                                            .appendQuoted(documentNumber));
    return rows.RecordCount() > 0;
}

}  // namespace talvo::update
