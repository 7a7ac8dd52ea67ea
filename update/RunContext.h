#pragma once

#include <string>

#include "platform/Connection.h"

namespace talvo::update {

// What every step of the run works with: the shared connection and the statement text that
// each built statement is stored in and executed from.
struct RunContext {
    Connection& connection;
    std::string& strSQL;

    void executeBuilt(std::string statement) {
        strSQL = std::move(statement);
        connection.Execute(strSQL);
    }
};

}  // namespace talvo::update
