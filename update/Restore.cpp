/*
 * Restores the payroll database from one of its backups, checking the backup before it touches the
 * database. newestBackup picks a candidate by the time in its file name. checkBackup opens it with
 * the key and requires a passing quick_check and all four payroll tables. restoreFromBackup opens
 * both files, takes the database's lock with a zero-page backup step, and saves the current bytes
 * to a verified new backup through EngineFile. Only then does it copy every page across and
 * finish. Failures come back as RestoreError, whose text says what became of the database.
 */
#include "Restore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <vector>

#include "Backup.h"
#include "NewFile.h"
#include "platform/EngineMessage.h"
#include "platform/EngineSetup.h"
#include "platform/FileDescriptor.h"
#include "platform/PayrollCipher.h"
#include "platform/Statement.h"

namespace talvo::update {

namespace fs = std::filesystem;

namespace {

constexpr const char* unchanged = "数据库未作任何改动。";
// The target connection waits up to this many milliseconds for other connections' locks before a
// step reports busy.
constexpr int busyTimeoutMs = 5000;
// Bytes per read, write and compare; the last chunk is shorter, e.g. a 150000-byte file goes as
// 65536, 65536 and 18928.
constexpr size_t chunk = 1 << 16;

std::string fileName(const std::string& path) {
    return fs::path(path).filename().string();
}

// The first column of every row of a query; raises with the engine's text on an error.
std::vector<std::string> column(sqlite3* db, const char* sql) {
    Statement statement(db, sql);
    std::vector<std::string> values;
    while (statement.step()) {
        // A NULL value has no text and is stored as an empty string, so the vector keeps one entry
        // per row.
        const unsigned char* text = sqlite3_column_text(statement.get(), 0);
        values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    return values;
}

DatabaseHandle openKeyed(const std::string& path, int flags, std::string_view key) {
    setUpEngine();
    sqlite3* db = nullptr;
    // The handle takes the connection even when the open fails, so it is closed on the throw
    // below, and the engine's message is read from it first.
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    DatabaseHandle handle(db);
    if (rc != SQLITE_OK)
        throw RuntimeError::database(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // Keyed before any read, since every later query on the handle depends on the key.
    keyPayrollFile(db, key);
    return handle;
}

// An engine error on the database, in the clerk's words, and what became of the database.
RestoreError engineFailure(int code, const std::string& engineText, const std::string& more) {
    // Only the number and text carry over into the RestoreError.
    RuntimeError error = engineError(code, engineText, more);
    return RestoreError(error.number(), error.text());
}

// Whether a keyed handle reads as a sound payroll database; the engine's text when not.
std::string unsoundBecause(sqlite3* db) {
    try {
        std::vector<std::string> check = column(db, "PRAGMA quick_check");
        // A sound file answers with the single row "ok"; otherwise the first reported problem
        // becomes the reason.
        if (check != std::vector<std::string>{"ok"})
            return check.empty() ? "quick_check 无结果" : check.front();
        auto tables = column(db,
                             "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                             "('dab','gzbd','jtwj','jtbt')");
        // Exactly "4" is required, one for each of dab, gzbd, jtwj and jtbt.
        if (tables != std::vector<std::string>{"4"})
            return "缺少工资数据表";
    } catch (const RuntimeError& error) {
        return error.text();
    }
    return {};
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Device and inode decide it, so another spelling of the path or a hard link counts as the
    // same file; false when either path cannot be stat'ed.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

RestoreError keepFailed(const std::string& why, const std::string& path) {
    return RestoreError(75,
                        "无法先把当前数据库另存为备份：" + why + "（" + path + "）。" + unchanged);
}

// Reads the whole file through the engine's own open file, so that no other descriptor on it
// is opened and closed (closing one would drop the locks this process holds on it).
class EngineFile {
  public:
    explicit EngineFile(sqlite3* db) {
        // A missing pointer or a file without methods means the engine has no open file to read
        // from.
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file_) != SQLITE_OK ||
            !file_ || !file_->pMethods)
            throw RestoreError(RuntimeError::PathNotFound, "无法读取数据库文件");
        sqlite3_int64 size = 0;
        if (file_->pMethods->xFileSize(file_, &size) != SQLITE_OK)
            throw RestoreError(RuntimeError::PathNotFound, "无法读取数据库文件的大小");
        size_ = size;
    }
    sqlite3_int64 size() const { return size_; }
    bool read(char* buffer, int bytes, sqlite3_int64 offset) const {
        // Any result but SQLITE_OK, a short read included, is a failure.
        return file_->pMethods->xRead(file_, buffer, bytes, offset) == SQLITE_OK;
    }

  private:
    sqlite3_file* file_ = nullptr;
    sqlite3_int64 size_ = 0;
};

bool writeAll(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        // Partial writes continue from where they stopped and an interrupted call is retried; on
        // failure errno is left for the caller's message.
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool readAll(int fd, char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before `size` bytes counts as failure, so a copy shorter than the source
        // fails the compare.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Copies the locked database file to a new backup beside it, flushed to the medium, and reads
// the copy back from the medium to compare it byte for byte; then checks it opens with the
// key. Returns the copy's path.
std::string keepCurrentContent(const EngineFile& source, const std::string& databasePath,
                               std::string_view key, std::time_t now) {
    std::string path;
    // The chosen name comes back in `path`, which the failure messages use.
    FileDescriptor target(createNewFile(databasePath + ".bak-" + fileTimestamp(now), "", path));
    if (target.get() < 0)
        throw keepFailed(std::strerror(errno), path);
    // The partial copy is removed before the error is built; callers throw what it returns.
    auto fail = [&](const std::string& why) {
        std::error_code ec;
        fs::remove(path, ec);
        return keepFailed(why, path);
    };

    std::vector<char> buffer(chunk), copy(chunk);
    for (sqlite3_int64 offset = 0; offset < source.size(); offset += chunk) {
        int bytes = static_cast<int>(std::min<sqlite3_int64>(chunk, source.size() - offset));
        if (!source.read(buffer.data(), bytes, offset))
            throw fail("读取数据库文件出错");
        if (!writeAll(target.get(), buffer.data(), static_cast<size_t>(bytes)))
            throw fail(std::strerror(errno));
    }
    // Synced before closing so that the read-back below checks what reached the medium.
    if (::fsync(target.get()) != 0 || target.close() != 0)
        throw fail(std::strerror(errno));
    // A failure to open or sync the folder is not an error; the copy itself is already on the
    // medium.
    FileDescriptor folder(::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());  // the new name too, where the medium allows

    FileDescriptor check(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (check.get() < 0)
        throw fail(std::strerror(errno));
    ::posix_fadvise(check.get(), 0, 0, POSIX_FADV_DONTNEED);  // read the medium, not the cache
    for (sqlite3_int64 offset = 0; offset < source.size(); offset += chunk) {
        int bytes = static_cast<int>(std::min<sqlite3_int64>(chunk, source.size() - offset));
        // The second pass reads the source again through the engine and compares each chunk with
        // the copy.
        if (!source.read(buffer.data(), bytes, offset) ||
            !readAll(check.get(), copy.data(), static_cast<size_t>(bytes)) ||
            std::memcmp(buffer.data(), copy.data(), static_cast<size_t>(bytes)) != 0)
            throw fail("备份文件与数据库核对不符");
    }
    char extra;
    // Any byte past the source's size means the copy is longer than the database.
    if (::read(check.get(), &extra, 1) != 0)
        throw fail("备份文件与数据库核对不符");
    try {
        DatabaseHandle copyHandle = openKeyed(path, SQLITE_OPEN_READONLY, key);
        if (std::string why = unsoundBecause(copyHandle.get()); !why.empty())
            throw fail("备份文件检查未通过（" + why + "）");
    } catch (const RestoreError&) {
        throw;
    } catch (const RuntimeError& error) {
        throw fail(error.text());
    }
    return path;
}

struct BackupFinish {
    // Used as a deleter, so a throw before the copy ends still releases the backup object.
    void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};

}  // namespace

std::string newestBackup(const std::string& databasePath) {
    const fs::path database(databasePath);
    const std::string prefix = database.filename().string() + ".bak-";
    // A stamp with no sequence counts as 1, so stamp-2 beats the bare stamp, and a later stamp
    // beats any sequence of an earlier one.
    static const std::regex suffix(R"((\d{8}-\d{6})(?:-(\d+))?)");
    std::string newest, newestStamp;
    long newestSequence = 0;
    std::error_code ec;
    // An unreadable folder leaves the loop empty through `ec`, and "" is returned.
    for (const auto& entry : fs::directory_iterator(database.parent_path(), ec)) {
        std::string name = entry.path().filename().string();
        std::smatch m;
        if (name.rfind(prefix, 0) != 0 || !entry.is_regular_file(ec))
            continue;
        std::string rest = name.substr(prefix.size());
        if (!std::regex_match(rest, m, suffix))
            continue;
        long sequence = m[2].matched ? std::stol(m[2].str()) : 1;
        // Stamps are fixed-width digits, so string order is time order.
        if (m[1].str() > newestStamp || (m[1].str() == newestStamp && sequence > newestSequence)) {
            newest = entry.path().string();
            newestStamp = m[1].str();
            newestSequence = sequence;
        }
    }
    return newest;
}

BackupCheck checkBackup(const std::string& backupPath, std::string_view key) {
    auto refused = [&](const std::string& why) {
        return RestoreError(RuntimeError::NotADatabase,
                            "备份文件已损坏或不是工资数据库的备份，不能用来恢复：" +
                                fileName(backupPath) + "（" + why + "）。" + unchanged);
    };
    std::error_code ec;
    if (!fs::is_regular_file(backupPath, ec))
        throw RestoreError(RuntimeError::FileNotFound,
                           "找不到备份文件：" + backupPath + "。" + unchanged);
    try {
        DatabaseHandle db = openKeyed(backupPath, SQLITE_OPEN_READONLY, key);
        if (std::string why = unsoundBecause(db.get()); !why.empty())
            throw refused(why);
        BackupCheck result;
        // count(*) always yields one row, so front() has a value.
        result.persons = std::stol(column(db.get(), "SELECT count(*) FROM dab").front());
        return result;
    } catch (const RestoreError&) {
        // Rethrown as it is, so a refusal is not wrapped a second time.
        throw;
    } catch (const RuntimeError& error) {
        throw refused(error.text());
    }
}

RestoreResult restoreFromBackup(const std::string& databasePath, const std::string& backupPath,
                                std::string_view key, std::time_t now) {
    // Copying a file onto itself would destroy the content being restored.
    if (sameFile(databasePath, backupPath))
        throw RestoreError(RuntimeError::FileAlreadyExists,
                           "备份文件就是数据库本身，不能用来恢复。" + std::string(unchanged));
    // Only the throw matters here; the person count is not used.
    checkBackup(backupPath, key);

    DatabaseHandle source, target;
    try {
        source = openKeyed(backupPath, SQLITE_OPEN_READONLY, key);
        target = openKeyed(databasePath, SQLITE_OPEN_READWRITE, key);
    } catch (const RuntimeError& error) {
        // Neither file has been written yet, so the message says the database is unchanged.
        throw RestoreError(error.number(), error.text() + "\n" + unchanged);
    }
    sqlite3_busy_timeout(target.get(), busyTimeoutMs);
    // A rollback journal, synced with the folder: the restore is whole or not at all, even on a
    // pulled stick.
    for (const char* setting : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=EXTRA"})
        if (sqlite3_exec(target.get(), setting, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw engineFailure(sqlite3_extended_errcode(target.get()),
                                sqlite3_errmsg(target.get()), unchanged);

    std::unique_ptr<sqlite3_backup, BackupFinish> copy(
        sqlite3_backup_init(target.get(), "main", source.get(), "main"));
    if (!copy)
        throw engineFailure(sqlite3_extended_errcode(target.get()), sqlite3_errmsg(target.get()),
                            unchanged);
    // No page yet: this takes the database's exclusive lock (rolling back a journal left by an
    // interrupted program first) and keeps it until the copy is finished.
    if (int rc = sqlite3_backup_step(copy.get(), 0); rc != SQLITE_OK)
        throw engineFailure(rc, sqlite3_errstr(rc), unchanged);

    RestoreResult result;
    // Made after the lock is taken, so the saved bytes are exactly those about to be replaced and
    // no writer can change them in between.
    result.keptCurrentAs = keepCurrentContent(EngineFile(target.get()), databasePath, key, now);

    // -1 copies all remaining pages in one step, still under the same lock.
    int rc = sqlite3_backup_step(copy.get(), -1);
    // Released first so the deleter does not finish the backup a second time.
    int finished = sqlite3_backup_finish(copy.release());
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        // The step's error is reported before the finish's.
        int code = rc != SQLITE_DONE ? rc : finished;
        std::error_code ec;
        // A journal left beside the database gets the journal notice; without one, the message
        // says the database is unchanged.
        std::string more = fs::exists(databasePath + "-journal", ec)
                               ? std::string("恢复没有完成。") + journalKeptNotice
                               : std::string("恢复没有完成，") + unchanged;
        // In either case the clerk learns where the content from before the restore was saved.
        more += "\n恢复前的内容另存为 " + fileName(result.keptCurrentAs) + "。";
        throw engineFailure(code, sqlite3_errstr(code), more);
    }
    return result;
}

}  // namespace talvo::update
