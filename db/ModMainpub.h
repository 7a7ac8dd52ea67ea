#pragma once

#include <memory>
#include <string>

#include "platform/Connection.h"

// The program's public state: the one connection to the payroll database.
namespace talvo::ModMainpub {

// The payroll database's password: a full-width left parenthesis, seven ASCII punctuation
// characters and four digits.
inline constexpr const char* databasePassword = "（)#&~+$?5127";
inline constexpr int adUseClient = Connection::adUseClient;

// Opened once at start-up, used by every database operation, closed with the program.
extern std::unique_ptr<Connection> connection;

// "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=<folder>\zod.MDB;pwd=<password>"
std::string connectionStringFor(const std::string& programFolder);

// Creates and opens the shared connection with client-side cursors on the payroll database of
// a folder (in drive form). Raises the data layer's error when the database cannot be opened.
Connection& openSharedConnection(const std::string& programFolder);

}  // namespace talvo::ModMainpub
