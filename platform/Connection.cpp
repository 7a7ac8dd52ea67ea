#include "Connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "AccessDialect.h"
#include "ConnectionString.h"
#include "EngineMessage.h"
#include "FieldValue.h"
#include "FileSystemObject.h"
#include "PayrollCipher.h"
#include "RuntimeError.h"
#include "StatementShape.h"

namespace talvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* nothingSavedNotice = "数据库已撤销整个事务：本次运行写入的内容均未保存。";
// The database is read by person, over and over; a page cache of 64 MiB keeps the working set
// decrypted in memory.
constexpr const char* pageCacheSize = "PRAGMA cache_size=-65536";
constexpr int busyTimeoutMs = 5000;

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

enum class FileKind { PlainSqlite, EncryptedLooking, Other };

// After the key was refused: a plain SQLite file shows its header to anyone; a file laid out
// in whole pages is taken for a database with another password; anything else is no database.
// Read only while no connection holds the file.
FileKind fileKind(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    if (in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0)
        return FileKind::PlainSqlite;
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return !ec && size >= 1024 && size % 512 == 0 ? FileKind::EncryptedLooking : FileKind::Other;
}

// A journal the engine will roll back: present, and its first byte not zero (a committed
// journal kept in place starts with zeros).
bool hotJournalBeside(const std::string& databasePath) {
    std::ifstream in(databasePath + "-journal", std::ios::binary);
    char first = 0;
    return in.read(&first, 1) && first != 0;
}

std::string shortened(const std::string& sql) {
    return shortenedText(sql, 300);
}

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

}  // namespace

Connection::~Connection() {
    statements_.clear();
    if (db_)
        sqlite3_close_v2(db_);
}

void Connection::Open(const std::string& connectionString, const std::string&, const std::string&,
                      int) {
    if (db_)
        throw RuntimeError(RuntimeError::BadConnectionString, "连接已打开");
    talvo::ConnectionString cs(connectionString.empty() ? ConnectionString : connectionString);
    std::string driver = cs.value("DRIVER");
    if ("{" + upper(driver) + "}" != upper(accessDriver))
        throw RuntimeError(RuntimeError::BadConnectionString,
                           driver.empty()
                               ? "连接字符串未指定驱动程序"
                               : "不支持的驱动程序：" + driver + "（只支持 " + accessDriver + "）");
    std::string dbq = cs.value("DBQ");
    if (dbq.empty())
        throw RuntimeError(RuntimeError::BadConnectionString, "连接字符串未指定数据库文件（DBQ）");

    auto native = FileSystemObject().nativePath(dbq);
    if (!native)
        throw RuntimeError(RuntimeError::PathNotFound, "数据库路径不在任何驱动器上：" + dbq);
    std::error_code ec;
    if (!fs::exists(*native, ec))
        throw RuntimeError(RuntimeError::FileNotFound, "找不到数据库文件：" + dbq);
    if (!fs::is_regular_file(*native, ec) || fs::file_size(*native, ec) == 0)
        throw RuntimeError(RuntimeError::NotADatabase, "不是数据库文件：" + dbq);

    // The engine rolls a hot journal back at the first read; whether it did is seen by the
    // journal before and after.
    bool hotJournal = hotJournalBeside(*native);
    sqlite3* opened = nullptr;
    int rc = sqlite3_open_v2(native->c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    DatabaseHandle db(opened);
    if (rc != SQLITE_OK)
        throw engineError(rc, db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc), "文件：" + dbq);
    sqlite3_extended_result_codes(db.get(), 1);
    keyPayrollFile(db.get(), cs.value("PWD"));
    // Also the first read waits while the payroll application finishes a save.
    sqlite3_busy_timeout(db.get(), busyTimeoutMs);
    rc = sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db.get());
        db.reset();
        if ((rc & 0xff) == SQLITE_NOTADB) {
            switch (fileKind(*native)) {
                case FileKind::PlainSqlite:
                    throw RuntimeError(RuntimeError::NotADatabase,
                                       "zod.mdb 是没有加密的 SQLite 数据库，不是工资软件保存的"
                                       "数据库文件。请确认工资目录中的 zod.mdb 是工资软件保存"
                                       "的文件（文件：" +
                                           dbq + "）。");
                case FileKind::EncryptedLooking:
                    throw RuntimeError(RuntimeError::WrongPassword, "数据库密码不正确：" + dbq);
                case FileKind::Other:
                    throw RuntimeError(RuntimeError::NotADatabase, "不是数据库文件：" + dbq);
            }
        }
        if (hotJournal && hotJournalBeside(*native))
            throw RuntimeError::database(rc, std::string(journalKeptNotice) + "\n" +
                                                 engineDetail(rc, message) + "\n文件：" + dbq);
        throw engineError(rc, message, "文件：" + dbq);
    }
    journalRolledBack_ = hotJournal && !hotJournalBeside(*native);
    db_ = db.release();
    filePath_ = *native;
    registerAccessFunctions(db_);
    // A rollback journal, never WAL (it breaks on FAT sticks and network shares). EXTRA syncs
    // the folder once the journal is deleted: the commit itself reaches the medium, and a
    // pulled stick cannot bring the journal back to undo a finished run.
    requireSetting("PRAGMA journal_mode=DELETE", "PRAGMA journal_mode", "delete");
    requireSetting("PRAGMA synchronous=EXTRA", "PRAGMA synchronous", "3");
    run(pageCacheSize);
}

Recordset Connection::Execute(const std::string& text) {
    if (!db_)
        throw RuntimeError(RuntimeError::ConnectionClosed, "连接未打开");
    if (log_)
        log_(text);
    std::string sql = adaptAccessSql(text);

    // Texts that differ only in their quoted values share one compiled statement.
    StatementShape shape = statementShape(sql);
    PreparedStatements::Prepared* kept = shape.shared ? statements_.find(shape.sql) : nullptr;
    PreparedStatements::Prepared once;
    if (!kept) {
        const std::string& source = shape.shared ? shape.sql : sql;
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, source.c_str(), static_cast<int>(source.size()),
                                    &statement, &tail);
        if (rc != SQLITE_OK)
            raiseEngineError(rc, text, sqlite3_errmsg(db_));
        if (!statement)
            throw RuntimeError(RuntimeError::EmptyStatement, "无效的 SQL 语句：语句为空");
        while (tail && (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';'))
            ++tail;
        if (tail && *tail) {
            sqlite3_finalize(statement);
            throw RuntimeError(RuntimeError::EmptyStatement,
                               "一次只能执行一条 SQL 语句：" + shortened(text));
        }
        if (shape.shared)
            kept = &statements_.add(shape.sql, statement);
        else
            once = {statement, resultColumns(statement)};
    }
    PreparedStatements::Prepared& prepared = kept ? *kept : once;
    sqlite3_stmt* statement = prepared.statement;
    for (size_t i = 0; i < shape.literals.size(); ++i)
        sqlite3_bind_text(statement, static_cast<int>(i + 1), shape.literals[i].data(),
                          static_cast<int>(shape.literals[i].size()), SQLITE_STATIC);

    int rc = sqlite3_step(statement);
    if (!prepared.columns.describes(statement))
        prepared.columns = resultColumns(statement);
    const auto& kinds = prepared.columns.kinds;
    const int columnCount = static_cast<int>(kinds.size());
    Recordset rows(prepared.columns.names);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement))
        for (int c = 0; c < columnCount; ++c)
            addField(rows, statement, c, kinds[c]);
    std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    if (shape.shared) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    } else {
        sqlite3_finalize(statement);
    }
    if (rc != SQLITE_DONE)
        raiseEngineError(rc, text, message);
    return columnCount ? rows : Recordset();
}

void Connection::run(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raiseEngineError(rc, sql, sqlite3_errmsg(db_));
}

void Connection::raiseEngineError(int code, const std::string& sql,
                                  const std::string& message) const {
    std::string more = "语句：" + shortened(sql);
    bool lost = depth_ > 0 && sqlite3_get_autocommit(db_);
    if (lost) {
        depth_ = 0;
        more += "\n";
        more += nothingSavedNotice;
    }
    RuntimeError error = engineError(code, message, more);
    error.setTransactionLost(lost);
    throw error;
}

std::string Connection::firstValue(const std::string& sql, const std::string& bound) const {
    if (!db_)
        throw RuntimeError(RuntimeError::ConnectionClosed, "连接未打开");
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        raiseEngineError(rc, sql, sqlite3_errmsg(db_));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(statement, sqlite3_finalize);
    if (!bound.empty())
        sqlite3_bind_text(statement, 1, bound.data(), static_cast<int>(bound.size()),
                          SQLITE_STATIC);
    rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return {};
    if (rc != SQLITE_ROW)
        raiseEngineError(rc, sql, sqlite3_errmsg(db_));
    auto value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    return value ? value : "";
}

void Connection::requireSetting(const char* set, const char* read, const char* expected) {
    run(set);
    std::string got = firstValue(read);
    if (got != expected)
        throw RuntimeError::database(SQLITE_ERROR, std::string("数据库引擎没有采用设置 ") + set +
                                                       "（读回的是 " + got +
                                                       "）。数据库未作任何改动。");
}

std::uint64_t Connection::pageSize() const {
    return std::stoull(firstValue("PRAGMA page_size"));
}

bool Connection::hasTable(const std::string& name) const {
    return !firstValue("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE",
                       name)
                .empty();
}

std::string Connection::quickCheckFinding() const {
    std::string finding = firstValue("PRAGMA quick_check(1)");
    return finding == "ok" ? std::string() : finding;
}

sqlite3_file* Connection::databaseFile() const {
    if (!db_)
        throw RuntimeError(RuntimeError::ConnectionClosed, "连接未打开");
    sqlite3_file* file = nullptr;
    int rc = sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc != SQLITE_OK || !file || !file->pMethods)
        throw engineError(rc == SQLITE_OK ? SQLITE_CANTOPEN : rc, "", "文件：" + filePath_);
    return file;
}

std::uint64_t Connection::fileSize() const {
    sqlite3_file* file = databaseFile();
    sqlite3_int64 size = 0;
    int rc = file->pMethods->xFileSize(file, &size);
    if (rc != SQLITE_OK)
        throw engineError(rc, "", "读取数据库文件的大小时出错：" + filePath_);
    return static_cast<std::uint64_t>(size);
}

void Connection::readFileBytes(const std::function<void(const char*, size_t)>& sink) const {
    if (depth_ == 0 || sqlite3_get_autocommit(db_) ||
        sqlite3_total_changes64(db_) != changesAtBegin_)
        throw RuntimeError(RuntimeError::ConnectionClosed,
                           "数据库文件只能在事务开始之后、第一次写入之前读取");
    sqlite3_file* file = databaseFile();
    const std::uint64_t size = fileSize();
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t offset = 0; offset < size;) {
        int n = static_cast<int>(std::min<std::uint64_t>(buffer.size(), size - offset));
        int rc = file->pMethods->xRead(file, buffer.data(), n, static_cast<sqlite3_int64>(offset));
        if (rc != SQLITE_OK)
            throw engineError(rc, "", "读取数据库文件时出错：" + filePath_);
        sink(buffer.data(), static_cast<size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

void Connection::setCacheSpill(bool spill) {
    run(spill ? "PRAGMA cache_spill=ON" : "PRAGMA cache_spill=OFF");
}

int Connection::beginUnit() {
    if (!db_)
        throw RuntimeError(RuntimeError::ConnectionClosed, "连接未打开");
    if (depth_ == 0) {
        // Waits up to the busy timeout for the payroll application to finish a save.
        int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw engineError(rc, sqlite3_errmsg(db_), "数据库未作任何改动。");
        changesAtBegin_ = sqlite3_total_changes64(db_);
    } else {
        run(("SAVEPOINT unit" + std::to_string(depth_ + 1)).c_str());
    }
    return ++depth_;
}

void Connection::commitUnit(int depth) {
    if (depth != depth_)
        return;  // the engine dropped the transaction already
    if (depth > 1) {
        run(("RELEASE unit" + std::to_string(depth)).c_str());
        --depth_;
        return;
    }
    try {
        run("COMMIT");
        depth_ = 0;
    } catch (RuntimeError& error) {
        // A commit that failed leaves nothing of the transaction behind.
        if (depth_ > 0) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            depth_ = 0;
            RuntimeError lost = error.withText(error.text() + "\n" + nothingSavedNotice);
            lost.setTransactionLost(true);
            throw lost;
        }
        throw;
    }
}

void Connection::rollbackUnit(int depth) {
    if (depth != depth_)
        return;
    depth_ = depth - 1;
    if (depth == 1) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    std::string name = "unit" + std::to_string(depth);
    run(("ROLLBACK TO " + name).c_str());
    run(("RELEASE " + name).c_str());
}

AtomicUnit::~AtomicUnit() {
    if (finished_)
        return;
    try {
        connection_.rollbackUnit(depth_);
    } catch (...) {
        // The unit is gone either way; the error that brought us here is the one to report.
    }
}

void AtomicUnit::commit() {
    finished_ = true;
    connection_.commitUnit(depth_);
}

}  // namespace talvo
