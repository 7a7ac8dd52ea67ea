#pragma once

#include <cstdint>
#include <string>

#include "platform/Connection.h"

namespace talvo::update {

// What every step of the run works with: the shared connection and the statement text that
// each built statement is stored in and executed from. The run owns the text; the window and
// the terminal read the last one in the run's summary.
struct RunContext {
    Connection& connection;
    std::string strSQL;
    // The rows the last built statement changed: an UPDATE whose key matches no row, or more
    // than one, is told in the report.
    std::int64_t lastChanged = 0;

    void executeBuilt(const SqlText& statement) {
        strSQL = statement.text();
        // A builder's empty text (fields that do not fit) goes to the engine as any text would.
        if (strSQL.empty())
            connection.Execute(strSQL);
        else
            connection.Execute(statement);
        lastChanged = connection.changes();
    }
};

}  // namespace talvo::update
