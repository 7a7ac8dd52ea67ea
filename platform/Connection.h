#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "PreparedStatements.h"
#include "Recordset.h"
#include "RuntimeError.h"
#include "SqlText.h"
#include "Statement.h"

struct sqlite3_file;

namespace talvo {

// A connection to an SQLCipher database file named by an Access ODBC connection
// string. Statements and queries go through Execute; writes can be grouped into nested atomic
// units (a transaction, then savepoints). One thread uses a connection: it is opened without
// the engine's own locking.
class Connection {
  public:
    static constexpr const char* accessDriver = "{Microsoft Access Driver (*.mdb)}";
    // Cursor locations, numbered as ADO numbers them. Every recordset here is client-side (all
    // rows fetched by Execute): Open refuses a server-side location rather than pretend.
    static constexpr int adUseServer = 2;
    static constexpr int adUseClient = 3;

    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int CursorLocation = adUseClient;
    std::string ConnectionString;

    // Opens the file named by DBQ with the key of pwd; an empty text uses ConnectionString.
    // Never creates a file: a missing file, a wrong password or a file that is no database
    // raises an error and leaves the file as it was.
    void Open(const std::string& connectionString = {});
    bool isOpen() const { return db_ != nullptr; }
    // The native path of the open file.
    const std::string& filePath() const { return filePath_; }
    // What became of a journal that an interrupted write had left beside the file when it was
    // opened. RolledBack: the engine played it back, and the file passed the engine's checks
    // afterwards: it is as it was before that write. Ignored: the engine removed it and changed
    // nothing (it held nothing to undo). A journal whose playback left the file damaged is
    // never accepted: Open puts the file's bytes back and raises an error instead.
    enum class JournalAtOpen { None, RolledBack, Ignored };
    JournalAtOpen journalAtOpen() const { return journalAtOpen_; }
    bool journalRolledBackAtOpen() const { return journalAtOpen_ == JournalAtOpen::RolledBack; }
    bool journalIgnoredAtOpen() const { return journalAtOpen_ == JournalAtOpen::Ignored; }

    // Runs one statement or query. A query's rows are all fetched before it returns.
    Recordset Execute(const std::string& text);
    // The same for a statement the program wrote itself: its text is logged, its shape and
    // values are used as they are, so the text is not read again.
    Recordset Execute(const SqlText& statement);

    // Every statement text passed to Execute, in order, as passed.
    void setStatementLog(std::function<void(std::string_view)> log) { log_ = std::move(log); }
    const std::function<void(std::string_view)>& statementLog() const { return log_; }

    // Atomic units. The first begins the transaction (waiting for a busy file up to the busy
    // timeout), the inner ones are savepoints. Each returns or takes the unit's depth.
    int beginUnit();
    void commitUnit(int depth);
    void rollbackUnit(int depth);
    int unitDepth() const { return depth_; }
    // Whether a transaction of this connection was committed since it was opened: what an
    // error that ends the program before the run could say so leaves in the file.
    bool hasCommitted() const { return committed_; }
    // The rows the last statement inserted, updated or deleted.
    std::int64_t changes() const;

    // Grows the page cache from the 64 MiB the connection opens with to `bytes`; a size set
    // since the open (a test's small cache) stands.
    void growPageCache(std::uint64_t bytes);

    // For a scratch copy that is deleted after use: no journal, so that changed pages go
    // straight to the file. Nothing written through the connection can then be rolled back
    // with certainty or survive a crash: never for a file that is kept. Its page cache is
    // smaller than a kept file's: what it gives up costs a write to the copy, not a sync.
    void setScratch();
    // Frees the cached pages that no statement holds: a connection that keeps its transaction
    // only for the file's lock while another does the work need not keep them.
    void releaseCachedPages();

    // The file's bytes as they lie on the medium (encrypted, as the file holds them), read
    // through the connection's own descriptor: opening the file a second time and closing that
    // descriptor would drop every lock this process holds on it. Only inside a unit and before
    // its first write are they the file as it was before the unit, and while
    // replaceContentWith holds the file's lock the file as it is: raises an error otherwise.
    void readFileBytes(const std::function<void(const char* data, size_t size)>& sink) const;
    // Puts the content of `source` in place of this file's, through the engine, journalled: a
    // crash leaves the old content, and a program that holds the file reads the new content
    // rather than writing into a replaced file. From the moment the engine holds this file's
    // exclusive lock until the pages go in, `whileLocked` runs: readFileBytes then reads the
    // file as it is, and an error it raises leaves the file as it was. Not inside a unit.
    void replaceContentWith(const Connection& source, const std::function<void()>& whileLocked);
    // The file's size in bytes, through the same descriptor.
    std::uint64_t fileSize() const;
    std::uint64_t pageSize() const;
    bool hasTable(const std::string& name) const;
    // The engine's quick check of the whole file: empty when it finds the file sound, else its
    // first finding. Raises the engine's error when a page cannot be read at all.
    std::string quickCheckFinding() const;

  private:
    // The savepoint statements of one depth, compiled once.
    struct UnitStatements {
        Statement begin, release, rollbackTo;
    };

    void requireOpen() const;
    Recordset executeKept(const std::string& text, const std::string& shape,
                          const std::vector<BoundValue>& values);
    Recordset executeOnce(const std::string& text);
    // Raises the engine's errors of `work` in the program's words (its file profile), naming the
    // statement text.
    template <class Work>
    auto engineWork(const std::string& text, Work&& work) const;
    UnitStatements& unitStatements(int depth);
    void runUnitStatement(Statement& statement);
    void rollbackTransaction();
    // After a failure that leaves the transaction in doubt: ends it without saving and returns
    // the error, saying so.
    RuntimeError abandonTransaction(const RuntimeError& error);
    void run(const char* sql);  // internal statements: not logged
    // Sets a pragma and reads it back: an engine that ignores a setting must not go unnoticed.
    void requireSetting(const char* set, const char* read, const char* expected);
    // The first column of the first row of an internal query (not logged); empty text for none.
    std::string firstValue(const std::string& sql, const std::string& bound = {}) const;
    sqlite3_file* databaseFile() const;
    [[noreturn]] void raiseEngineError(int code, const std::string& sql,
                                       const std::string& message) const;

    DatabaseHandle db_;  // first: closed after every statement below is finalized
    PreparedStatements statements_;
    std::vector<UnitStatements> units_;  // by depth, from 2
    std::string filePath_;
    std::function<void(std::string_view)> log_;
    mutable int depth_ = 0;  // set to 0 where the engine is found to have dropped the transaction
    std::int64_t changesAtBegin_ = 0;  // the engine's change count when the transaction began
    JournalAtOpen journalAtOpen_ = JournalAtOpen::None;
    bool lockedForReplacing_ = false;
    bool committed_ = false;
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
