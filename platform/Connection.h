#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "PreparedStatements.h"
#include "Recordset.h"

struct sqlite3;

namespace talvo {

// A connection to the payroll database, an SQLCipher file named by an Access ODBC connection
// string. Statements and queries go through Execute; writes can be grouped into nested atomic
// units (a transaction, then savepoints).
class Connection {
  public:
    static constexpr const char* accessDriver = "{Microsoft Access Driver (*.mdb)}";

    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int CursorLocation = 2;
    std::string ConnectionString;

    // Opens the file named by DBQ with the key of pwd; an empty text uses ConnectionString.
    // Never creates a file: a missing file, a wrong password or a file that is no database
    // raises an error and leaves the file as it was.
    void Open(const std::string& connectionString = {}, const std::string& userId = {},
              const std::string& password = {}, int options = -1);
    bool isOpen() const { return db_ != nullptr; }
    // The native path of the open file.
    const std::string& filePath() const { return filePath_; }

    // Runs one statement or query. A query's rows are all fetched before it returns.
    Recordset Execute(const std::string& text);

    // Every text passed to Execute, in order, as passed.
    void setStatementLog(std::function<void(std::string_view)> log) { log_ = std::move(log); }

    // Atomic units. The first begins the transaction (waiting for a busy file up to the busy
    // timeout), the inner ones are savepoints. Each returns or takes the unit's depth.
    int beginUnit();
    void commitUnit(int depth);
    void rollbackUnit(int depth);
    int unitDepth() const { return depth_; }

    // Whether the engine may write changed pages to the file before the transaction ends. A
    // transaction that will be rolled back must not: restored pages would come back encrypted
    // anew, the same content in other bytes.
    void setCacheSpill(bool spill);

  private:
    void run(const char* sql);  // internal statements: not logged
    [[noreturn]] void raiseEngineError(int code, const std::string& sql,
                                       const std::string& message);

    sqlite3* db_ = nullptr;
    PreparedStatements statements_;
    std::string filePath_;
    std::function<void(std::string_view)> log_;
    int depth_ = 0;
};

// Rolls its unit back unless it was committed: a throwing statement undoes the whole unit.
class AtomicUnit {
  public:
    explicit AtomicUnit(Connection& connection)
        : connection_(connection), depth_(connection.beginUnit()) {}
    ~AtomicUnit();
    AtomicUnit(const AtomicUnit&) = delete;
    AtomicUnit& operator=(const AtomicUnit&) = delete;

    void commit();

  private:
    Connection& connection_;
    int depth_;
    bool finished_ = false;
};

}  // namespace talvo
