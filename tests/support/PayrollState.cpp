/*
 * Reads a payroll database into a PayrollState, so that two states compare equal only when the
 * same persons hold the same rows. For each 序号 found in dab or gzbd, it builds one text of that
 * person's dab rows in query order followed by the sorted gzbd rows. It also adds the jtwj rows,
 * the distinct jtbt rows and the first line of the integrity check.
 */
#include "PayrollState.h"

#include <algorithm>

#include "PayrollFolder.h"
#include "db/ModMainpub.h"

namespace talvo::test {

PayrollState readPayrollState(const std::string& databasePath) {
    RawDatabase db(databasePath, ModMainpub::databasePassword);
    PayrollState state;
    state.integrity = db.rows("PRAGMA integrity_check").front();
    // The union drops duplicates, so each 序号 gets exactly one entry, even when it appears in only
    // one of the two tables.
    for (const auto& key :
         db.rows("select distinct 序号 from dab union select distinct 序号 from gzbd")) {
        std::string quoted = "'" + key + "'";
        auto records = db.rows("select * from gzbd where 序号=" + quoted);
        // Sorting makes the gzbd text independent of the order the database returns those rows in.
        std::sort(records.begin(), records.end());
        std::string text;
        for (const auto& row : db.rows("select * from dab where 序号=" + quoted))
            text += "dab " + row + "\n";
        for (const auto& row : records)
            text += "gzbd " + row + "\n";
        state.persons[key] = text;
    }
    state.documents = db.rows("select * from jtwj order by 1,2");
    state.standard = db.rows("select distinct * from jtbt order by 1,2,3,4");
    return state;
}

}  // namespace talvo::test
