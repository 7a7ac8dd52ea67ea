#include "ModMainpub.h"

namespace talvo::ModMainpub {

std::unique_ptr<Connection> connection;

std::string connectionStringFor(const std::string& programFolder) {
    return std::string("DRIVER={Microsoft Access Driver (*.mdb)};DBQ=") + programFolder +
           "\\zod.MDB;pwd=" + databasePassword;
}

Connection& openSharedConnection(const std::string& programFolder) {
    connection = std::make_unique<Connection>();
    connection->CursorLocation = adUseClient;
    connection->ConnectionString = connectionStringFor(programFolder);
    connection->Open("", "", "", -1);
    return *connection;
}

}  // namespace talvo::ModMainpub
