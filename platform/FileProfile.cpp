/*
 * Holds the one profile the data layer reads: until useFileProfile copies another over it, files
 * are keyed with the engine's own sqlite3_key and errors are told in the plain words below.
 * fileProfile hands out a reference to this single object.
 */
#include "FileProfile.h"

#include <sqlite3.h>

#include "RuntimeError.h"

namespace talvo {

namespace {

// The key goes in with its byte length, so it is not cut at a NUL byte. A refusal becomes a
// RuntimeError carrying the engine's own message for the handle.
void engineDefaultKey(sqlite3* db, std::string_view key) {
    int rc = sqlite3_key(db, key.data(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK)
        throw RuntimeError::database(rc,
                                     std::string("数据库引擎无法设置密码：") + sqlite3_errmsg(db));
}

std::string plainSentence(int engineCode) {
    // Masking takes an extended code to its primary one: SQLITE_IOERR_READ (266) & 0xff is 10,
    // SQLITE_IOERR. Codes not listed get the general sentence.
    switch (engineCode & 0xff) {
        case SQLITE_FULL:
            return "磁盘已满，数据库无法写入。";
        case SQLITE_READONLY:
            return "数据库文件是只读的，无法写入。";
        case SQLITE_IOERR:
            return "读写数据库文件时出错。";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "数据库正被其他程序使用。";
        case SQLITE_CORRUPT:
            return "数据库文件已损坏。";
        case SQLITE_NOTADB:
            return "不是数据库文件，或者已经损坏。";
        case SQLITE_CANTOPEN:
            return "无法打开数据库文件。";
        case SQLITE_NOMEM:
            return "内存不足。";
        default:
            return "数据库执行语句时出错。";
    }
}

std::string plainForeignJournal(const std::string& setAsideName) {
    return "数据库旁的日志文件不属于这个数据库，已改名为 " + setAsideName + "，数据库没有改动。";
}

// References taken earlier from fileProfile see whatever profile was copied here last.
FileProfile profile{
    .keyFile = engineDefaultKey,
    .words = {
        .sentence = plainSentence,
        .lacksTableOrColumn = "数据库中没有语句要用的表或列。",
        .plainSqliteFile = "数据库没有加密。",
        .wrongKeyOrDamaged = "数据库密码不正确，或文件已损坏：",
        .journalNotKept = "未能保存数据库和日志文件的副本，数据库和日志文件都未作改动。",
        .journalPutBack = "未能检查按日志文件恢复的结果，数据库和日志文件已放回恢复之前的样子。",
        .putBackFailed = "按日志文件恢复后数据库已损坏，未能放回恢复之前的内容。",
        .journalKept = "数据库引擎无法按日志文件恢复数据库。",
        .foreignJournal = plainForeignJournal,
        .rollbackFailed = "数据库引擎未能撤销本次写入，日志文件保存着写入之前的内容。"}};

}  // namespace

void useFileProfile(const FileProfile& chosen) {
    profile = chosen;
}

const FileProfile& fileProfile() {
    return profile;
}

}  // namespace talvo
