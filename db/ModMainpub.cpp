/*
 * Holds the one shared connection and builds its connection string from the program folder and the
 * password constant, each passed through ConnectionString::quoted.
 */
#include "ModMainpub.h"

#include "platform/ConnectionString.h"

namespace talvo::ModMainpub {

std::unique_ptr<Connection> connection;

std::string connectionStringFor(const std::string& programFolder) {
    return std::string("DRIVER={Microsoft Access Driver (*.mdb)};DBQ=") +
           ConnectionString::quoted(programFolder + "\\zod.MDB") +
           ";pwd=" + ConnectionString::quoted(databasePassword);
}

Connection& openSharedConnection(const std::string& programFolder) {
    // Assigning replaces and destroys any connection opened earlier. The cursor location is set
    // before Open.
    connection = std::make_unique<Connection>();
    connection->CursorLocation = adUseClient;
    connection->ConnectionString = connectionStringFor(programFolder);
    connection->Open();
    return *connection;
}

}  // namespace talvo::ModMainpub
