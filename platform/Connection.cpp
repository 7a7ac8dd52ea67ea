#include "Connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "AccessDialect.h"
#include "ConnectionString.h"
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

// After the key was refused: a file laid out in whole pages is taken for a database with
// another password, anything else for no database at all.
bool looksLikeEncryptedDatabase(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    if (in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0)
        return true;
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return !ec && size >= 1024 && size % 512 == 0;
}

std::string shortened(const std::string& sql) {
    return sql.size() <= 300 ? sql : sql.substr(0, 300) + "…";
}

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
    if (upper(driver) != upper(accessDriver))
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

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(native->c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw RuntimeError(rc, "无法打开数据库文件 " + dbq + "：" + message);
    }
    try {
        keyPayrollFile(db, cs.value("PWD"));
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        if (rc == SQLITE_NOTADB) {
            if (looksLikeEncryptedDatabase(*native))
                throw RuntimeError(RuntimeError::WrongPassword, "数据库密码不正确：" + dbq);
            throw RuntimeError(RuntimeError::NotADatabase, "不是数据库文件：" + dbq);
        }
        throw RuntimeError(rc, "无法读取数据库文件 " + dbq + "：" + message);
    }
    db_ = db;
    filePath_ = *native;
    registerAccessFunctions(db_);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // A rollback journal with full syncs: WAL breaks on FAT sticks and network shares.
    run("PRAGMA journal_mode=DELETE");
    run("PRAGMA synchronous=FULL");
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

void Connection::raiseEngineError(int code, const std::string& sql, const std::string& message) {
    std::string text = message + "\n语句：" + shortened(sql);
    bool lost = depth_ > 0 && sqlite3_get_autocommit(db_);
    if (lost) {
        depth_ = 0;
        text += "\n";
        text += nothingSavedNotice;
    }
    RuntimeError error(code & 0xff, text);
    error.setTransactionLost(lost);
    throw error;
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
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            throw RuntimeError(
                rc,
                "数据库正被其他程序使用（例如工资软件正在保存数据），请关闭该程序后再试。"
                "数据库未作任何改动。");
        if (rc != SQLITE_OK)
            raiseEngineError(rc, "BEGIN IMMEDIATE", sqlite3_errmsg(db_));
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
            RuntimeError lost(error.number(), error.text() + "\n" + nothingSavedNotice);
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
