#include "Connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "AccessDialect.h"
#include "AsciiText.h"
#include "ConnectionString.h"
#include "EngineMessage.h"
#include "EngineSetup.h"
#include "FieldValue.h"
#include "FileProfile.h"
#include "FileSystemObject.h"
#include "JournalGuard.h"
#include "RuntimeError.h"
#include "os/VerifiedCopy.h"

namespace talvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* nothingSavedNotice = "数据库已撤销整个事务：本次运行写入的内容均未保存。";
// The database is read by person, over and over; a page cache of 64 MiB keeps the working set
// decrypted in memory.
constexpr std::uint64_t pageCacheKiB = 65536;
constexpr const char* pageCacheSize = "PRAGMA cache_size=-65536";
// A scratch copy's run reads person after person: its working set is a few pages of each
// table and index, and a page the cache gives up is written to the copy, never synced.
constexpr const char* scratchPageCacheSize = "PRAGMA cache_size=-16384";
constexpr int busyTimeoutMs = 5000;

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

// What the engine's checks say of a file after it rolled a journal back.
enum class Soundness { Sound, Damaged, Unknown };

// The quick check over every page, and the check of every page's authentication code: a page
// image written in from another file's journal may pass the first (a page the b-trees do not
// reach) but never the second. An engine error other than damage (memory, reading the
// medium) leaves it unknown, and `code` says which.
Soundness soundnessAfterRollback(sqlite3* db, int& code) {
    try {
        Statement quick(db, "PRAGMA quick_check(1)");
        if (!quick.step())
            return Soundness::Damaged;
        auto first = reinterpret_cast<const char*>(sqlite3_column_text(quick.get(), 0));
        if (!first || std::string(first) != "ok")
            return Soundness::Damaged;
        quick.reset();
        Statement pages(db, "PRAGMA cipher_integrity_check");
        return pages.step() ? Soundness::Damaged : Soundness::Sound;
    } catch (const RuntimeError& error) {
        code = error.engineCode();
        return saysFileIsDamaged(code) ? Soundness::Damaged : Soundness::Unknown;
    }
}

// An open and keyed handle on the file, and the code and text of its first read (the schema):
// where the engine rolls a hot journal back.
struct FirstRead {
    DatabaseHandle db;
    int rc = SQLITE_OK;
    std::string message;
};

FirstRead openAndRead(const std::string& path, std::string_view key, const std::string& shown) {
    FirstRead result;
    sqlite3* opened = nullptr;
    // No mutex: one thread uses the connection, and every engine call would take it.
    setUpEngine();
    int rc = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    result.db.reset(opened);
    if (rc != SQLITE_OK)
        throw engineError(rc, result.db ? sqlite3_errmsg(result.db.get()) : sqlite3_errstr(rc),
                          "文件：" + shown);
    rc = sqlite3_extended_result_codes(result.db.get(), 1);
    if (rc == SQLITE_OK)
        // Also the first read waits while another program finishes a save.
        rc = sqlite3_busy_timeout(result.db.get(), busyTimeoutMs);
    if (rc != SQLITE_OK)
        throw engineError(rc, sqlite3_errmsg(result.db.get()), "文件：" + shown);
    fileProfile().keyFile(result.db.get(), key);
    result.rc = sqlite3_exec(result.db.get(), "SELECT count(*) FROM sqlite_master", nullptr,
                             nullptr, nullptr);
    if (result.rc != SQLITE_OK)
        result.message = sqlite3_errmsg(result.db.get());
    return result;
}

// Whether a file, with no journal beside it, opens with the key: read only, so that nothing
// of it changes.
bool opensWithKey(const std::string& path, std::string_view key) {
    sqlite3* opened = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    DatabaseHandle db(opened);
    if (rc != SQLITE_OK)
        return false;
    try {
        fileProfile().keyFile(db.get(), key);
    } catch (const RuntimeError&) {
        return false;
    }
    return sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                        nullptr) == SQLITE_OK;
}

std::string shortened(const std::string& sql) {
    return shortenedText(sql, 300);
}

}  // namespace

Connection::~Connection() {
    units_.clear();
    statements_.clear();
}

void Connection::requireOpen() const {
    if (!db_)
        throw RuntimeError(RuntimeError::ConnectionClosed, "连接未打开");
}

void Connection::Open(const std::string& connectionString) {
    if (db_)
        throw RuntimeError(RuntimeError::BadConnectionString, "连接已打开");
    if (CursorLocation != adUseClient)
        throw RuntimeError(RuntimeError::BadConnectionString,
                           "不支持的游标位置 " + std::to_string(CursorLocation) +
                               "：只支持客户端游标（adUseClient = 3）");
    talvo::ConnectionString cs(connectionString.empty() ? ConnectionString : connectionString);
    std::string driver = cs.value("DRIVER");
    if (!equalIgnoringAsciiCase("{" + driver + "}", accessDriver))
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

    // The engine rolls a hot journal back at the first read. Its bytes and the file's are kept
    // first: a journal from another file is played back as readily as the file's own.
    std::optional<JournalGuard> guard;
    try {
        guard = JournalGuard::keepIfHot(*native, std::time(nullptr));
    } catch (const os::CopyError& error) {
        throw RuntimeError(error.number(), std::string(engineWords().journalNotKept) + "\n" +
                                               error.text() + "\n文件：" + dbq);
    }
    const std::string key = cs.value("PWD");
    FirstRead first;
    try {
        first = openAndRead(*native, key, dbq);
    } catch (...) {
        // Refused before the first read: the journal was not played, and the copies guard nothing.
        if (guard && !guard->journalGone())
            guard->discard();
        throw;
    }
    DatabaseHandle db = std::move(first.db);
    int rc = first.rc;
    if (guard && !guard->journalGone()) {
        // The engine did not play it back (it could not write, or another program's write is
        // still under way): the journal stays where it is, as it was.
        guard->discard();
        guard.reset();
    }
    if (guard) {
        int checkCode = rc;
        Soundness soundness = rc == SQLITE_OK         ? soundnessAfterRollback(db.get(), checkCode)
                              : saysFileIsDamaged(rc) ? Soundness::Damaged
                                                      : Soundness::Unknown;
        if (soundness != Soundness::Sound) {
            std::string message = rc == SQLITE_OK ? sqlite3_errstr(checkCode) : first.message;
            db.reset();
            // A file that does not open with the key even as it was is not this journal's
            // doing: both go back as they were, and the file is judged as any other.
            bool foreign =
                soundness == Soundness::Damaged && opensWithKey(guard->keptFilePath(), key);
            std::string journal;
            try {
                journal = guard->putBack(foreign);
            } catch (const os::CopyError& error) {
                throw RuntimeError(error.number(), std::string(engineWords().putBackFailed) + "\n" +
                                                       error.text() + "\n文件：" + dbq);
            }
            if (foreign)
                throw RuntimeError::database(
                    SQLITE_CORRUPT,
                    engineWords().foreignJournal(fs::path(journal).filename().string()) +
                        "\n文件：" + dbq);
            if (soundness == Soundness::Unknown)
                throw engineError(checkCode, message,
                                  std::string(engineWords().journalPutBack) + "\n文件：" + dbq);
            // Neither is this journal's doing: the file is judged below as any other.
            if (rc == SQLITE_OK)
                rc = checkCode ? checkCode : SQLITE_CORRUPT;
        } else {
            journalAtOpen_ =
                guard->fileUnchanged() ? JournalAtOpen::Ignored : JournalAtOpen::RolledBack;
            guard->discard();
        }
    }
    if (rc != SQLITE_OK) {
        std::string message = first.message;
        db.reset();
        if ((rc & 0xff) == SQLITE_NOTADB) {
            switch (fileKind(*native)) {
                case FileKind::PlainSqlite:
                    throw RuntimeError(
                        RuntimeError::NotADatabase,
                        std::string(engineWords().plainSqliteFile) + "\n文件：" + dbq);
                case FileKind::EncryptedLooking:
                    throw RuntimeError(RuntimeError::WrongPassword,
                                       std::string(engineWords().wrongKeyOrDamaged) + dbq);
                case FileKind::Other:
                    throw RuntimeError(RuntimeError::NotADatabase, "不是数据库文件：" + dbq);
            }
        }
        if (hotJournalBeside(*native))
            throw RuntimeError::database(rc, std::string(engineWords().journalKept) + "\n" +
                                                 engineDetail(rc, message) + "\n文件：" + dbq);
        throw engineError(rc, message, "文件：" + dbq);
    }
    registerAccessFunctions(db.get());
    db_ = std::move(db);
    filePath_ = *native;
    // A rollback journal, never WAL (it breaks on FAT sticks and network shares). EXTRA syncs
    // the folder once the journal is deleted: the commit itself reaches the medium, and a
    // pulled stick cannot bring the journal back to undo a finished run.
    requireSetting("PRAGMA journal_mode=DELETE", "PRAGMA journal_mode", "delete");
    requireSetting("PRAGMA synchronous=EXTRA", "PRAGMA synchronous", "3");
    run(pageCacheSize);
}

template <class Work>
auto Connection::engineWork(const std::string& text, Work&& work) const {
    try {
        return work();
    } catch (const RuntimeError& error) {
        if (!error.engineCode())
            throw;
        raiseEngineError(error.engineCode(), text, error.text());
    }
}

Recordset Connection::Execute(const std::string& text) {
    requireOpen();
    if (log_)
        log_(text);
    return executeOnce(text);
}

Recordset Connection::Execute(const SqlText& statement) {
    requireOpen();
    if (log_)
        log_(statement.text());
    return executeKept(statement.text(), statement.shape(), statement.values());
}

namespace {

// Steps a statement through its rows into a recordset; none for a statement that is no query.
Recordset fetchRows(PreparedStatements::Prepared& prepared) {
    Statement& statement = prepared.statement;
    StatementReset done(statement);
    bool row = statement.step();
    const ResultColumns& columns = prepared.columns();  // after the step: see columns()
    const int columnCount = static_cast<int>(columns.kinds.size());
    if (columnCount == 0) {
        while (row)
            row = statement.step();
        return Recordset();
    }
    Recordset rows(columns.names);
    for (; row; row = statement.step())
        for (int c = 0; c < columnCount; ++c)
            addField(rows, statement.get(), c, columns.kinds[c]);
    return rows;
}

}  // namespace

Recordset Connection::executeKept(const std::string& text, const std::string& shape,
                                  const std::vector<BoundValue>& values) {
    return engineWork(text, [&] {
        PreparedStatements::Prepared* kept = statements_.find(shape);
        if (!kept)
            kept = &statements_.add(shape, Statement(db_.get(), adaptAccessSql(shape)));
        StatementReset unbind(kept->statement);
        for (size_t i = 0; i < values.size(); ++i)
            kept->statement.bind(static_cast<int>(i + 1), values[i]);
        return fetchRows(*kept);
    });
}

Recordset Connection::executeOnce(const std::string& text) {
    return engineWork(text, [&] {
        PreparedStatements::Prepared once(Statement(db_.get(), adaptAccessSql(text)));
        return fetchRows(once);
    });
}

void Connection::run(const char* sql) {
    int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raiseEngineError(rc, sql, sqlite3_errmsg(db_.get()));
}

void Connection::raiseEngineError(int code, const std::string& sql,
                                  const std::string& message) const {
    std::string more = "语句：" + shortened(sql);
    bool lost = depth_ > 0 && sqlite3_get_autocommit(db_.get());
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
    requireOpen();
    return engineWork(sql, [&] {
        Statement statement(db_.get(), sql);
        if (!bound.empty())
            statement.bindText(1, bound);
        if (!statement.step())
            return std::string();
        auto value = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        return std::string(value ? value : "");
    });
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
    requireOpen();
    sqlite3_file* file = nullptr;
    int rc = sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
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
    const bool beforeFirstWrite = depth_ > 0 && !sqlite3_get_autocommit(db_.get()) &&
                                  sqlite3_total_changes64(db_.get()) == changesAtBegin_;
    if (!beforeFirstWrite && !lockedForReplacing_)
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

namespace {

struct BackupFinish {
    void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};

}  // namespace

void Connection::replaceContentWith(const Connection& source,
                                    const std::function<void()>& whileLocked) {
    requireOpen();
    source.requireOpen();
    if (depth_ != 0)
        throw RuntimeError(RuntimeError::ConnectionClosed, "事务进行中，不能替换数据库的内容");
    std::unique_ptr<sqlite3_backup, BackupFinish> copy(
        sqlite3_backup_init(db_.get(), "main", source.db_.get(), "main"));
    if (!copy)
        throw engineError(sqlite3_extended_errcode(db_.get()), sqlite3_errmsg(db_.get()));
    // No page yet: this takes the file's exclusive lock and keeps it until the copy is finished.
    if (int rc = sqlite3_backup_step(copy.get(), 0); rc != SQLITE_OK)
        throw engineError(rc, sqlite3_errstr(rc));
    lockedForReplacing_ = true;
    try {
        whileLocked();
    } catch (...) {
        lockedForReplacing_ = false;
        throw;
    }
    lockedForReplacing_ = false;
    int rc = sqlite3_backup_step(copy.get(), -1);
    int finished = sqlite3_backup_finish(copy.release());
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        int code = rc != SQLITE_DONE ? rc : finished;
        throw engineError(code, sqlite3_errmsg(db_.get()));
    }
}

void Connection::setScratch() {
    requireOpen();
    requireSetting("PRAGMA journal_mode=OFF", "PRAGMA journal_mode", "off");
    run(scratchPageCacheSize);
}

void Connection::releaseCachedPages() {
    requireOpen();
    int rc = sqlite3_db_release_memory(db_.get());
    if (rc != SQLITE_OK)
        raiseEngineError(rc, "sqlite3_db_release_memory", sqlite3_errmsg(db_.get()));
}

void Connection::growPageCache(std::uint64_t bytes) {
    if (firstValue("PRAGMA cache_size") != "-" + std::to_string(pageCacheKiB))
        return;  // a size chosen since the open stands
    const std::uint64_t kib = std::max<std::uint64_t>(bytes / 1024, pageCacheKiB);
    run(("PRAGMA cache_size=-" + std::to_string(kib)).c_str());
}

Connection::UnitStatements& Connection::unitStatements(int depth) {
    const size_t index = static_cast<size_t>(depth - 2);
    while (units_.size() <= index) {
        std::string name = "unit" + std::to_string(units_.size() + 2);
        engineWork("SAVEPOINT " + name, [&] {
            units_.push_back({Statement(db_.get(), "SAVEPOINT " + name),
                              Statement(db_.get(), "RELEASE " + name),
                              Statement(db_.get(), "ROLLBACK TO " + name)});
        });
    }
    return units_[index];
}

void Connection::runUnitStatement(Statement& statement) {
    engineWork(statement.sql(), [&] { statement.run(); });
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(db_.get());
}

int Connection::beginUnit() {
    requireOpen();
    if (depth_ == 0) {
        // Waits up to the busy timeout for another program to finish a save.
        int rc = sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw engineError(rc, sqlite3_errmsg(db_.get()), "数据库未作任何改动。");
        changesAtBegin_ = sqlite3_total_changes64(db_.get());
    } else {
        runUnitStatement(unitStatements(depth_ + 1).begin);
    }
    return ++depth_;
}

void Connection::commitUnit(int depth) {
    if (depth > depth_ || depth_ == 0) {
        // The engine dropped the transaction (and said so); nothing of the unit can be saved.
        RuntimeError lost = RuntimeError::database(SQLITE_ABORT, nothingSavedNotice);
        lost.setTransactionLost(true);
        throw lost;
    }
    if (depth < depth_)
        throw RuntimeError(RuntimeError::ConnectionClosed,
                           "内层的事务单元尚未结束，不能提交外层单元");
    if (depth > 1) {
        runUnitStatement(unitStatements(depth).release);
        --depth_;
        return;
    }
    try {
        run("COMMIT");
        depth_ = 0;
        committed_ = true;
    } catch (const RuntimeError& error) {
        // A commit that failed leaves nothing of the transaction behind.
        throw abandonTransaction(error);
    }
}

void Connection::rollbackUnit(int depth) {
    if (depth != depth_)
        return;  // the engine ended the transaction already: nothing is left to undo
    if (depth == 1)
        return rollbackTransaction();
    try {
        UnitStatements& unit = unitStatements(depth);
        runUnitStatement(unit.rollbackTo);
        runUnitStatement(unit.release);
        depth_ = depth - 1;
    } catch (const RuntimeError& error) {
        // A unit that could not be undone must not be committed with the units before it.
        throw abandonTransaction(error);
    }
}

RuntimeError Connection::abandonTransaction(const RuntimeError& error) {
    if (error.transactionLost())
        return error;  // the engine ended the transaction itself, and the error says so
    std::string text = error.text();
    try {
        rollbackTransaction();
        text += "\n";
        text += nothingSavedNotice;
    } catch (const RuntimeError& rollbackFailure) {
        text += "\n" + rollbackFailure.text();
    }
    RuntimeError lost = error.withText(text);
    lost.setTransactionLost(true);
    return lost;
}

// Ends the transaction without saving, unless the engine has ended it already (as after a
// failed COMMIT on a full medium). What ROLLBACK's code means: the engine answers success even
// when it could not write the old pages back (the stick pulled, say); it then keeps the journal
// beside the file hot, and that journal, holding every page as it was, puts the file right at
// this connection's next reading or the file's next opening. An error code says the engine did
// not even start the rollback: the journal is then all that can restore the file, and the
// user is told to keep it.
void Connection::rollbackTransaction() {
    depth_ = 0;
    if (sqlite3_get_autocommit(db_.get()))
        return;
    int rc = sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        RuntimeError error =
            engineError(rc, sqlite3_errmsg(db_.get()), std::string(engineWords().rollbackFailed));
        error.setTransactionLost(true);
        throw error;
    }
}

AtomicUnit::~AtomicUnit() {
    if (finished_)
        return;
    try {
        connection_.rollbackUnit(depth_);
    } catch (const RuntimeError&) {
        // The unit is undone or the whole transaction with it (a later commit then says that
        // nothing was saved); the error that brought us here is the one to report.
    }
}

void AtomicUnit::commit() {
    finished_ = true;
    connection_.commitUnit(depth_);
}

}  // namespace talvo
