#include "AlreadyApplied.h"

#include "AllowanceStandard.h"
#include "db/ModSQL.h"

namespace talvo::update {

bool standardAlreadyApplied(Connection& connection) {
    // Compared trimmed: another program may pad what it stores.
    Recordset rows =
        connection.Execute(std::string("select 执行年月 from jtwj where trim(执行年月)='") +
                           ModSQL::doubledQuotes(effectiveMonth) + "' and trim(执行文号)='" +
                           ModSQL::doubledQuotes(documentNumber) + "'");
    return rows.RecordCount() > 0;
}

}  // namespace talvo::update
