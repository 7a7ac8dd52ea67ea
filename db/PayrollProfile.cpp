/*
 * Binds payroll files to the data layer. usePayrollProfile registers keyPayrollFile as the keying
 * step and the clerk's sentences as the data layer's messages. For each handle, keyPayrollFile
 * silences the engine's log, sets the key and then sets the format compatibility.
 */
#include "PayrollProfile.h"

#include <sqlite3.h>

#include <string>

#include "ClerkWords.h"
#include "platform/FileProfile.h"
#include "platform/RuntimeError.h"

namespace talvo {

namespace {

void setting(sqlite3* db, const char* pragma) {
    int rc = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    // Any refusal throws with the engine's code, so none of the settings after it run on that
    // handle.
    if (rc != SQLITE_OK)
        throw RuntimeError::database(
            rc, std::string("数据库引擎拒绝了设置 ") + pragma + "：" + sqlite3_errmsg(db));
}

}  // namespace

void keyPayrollFile(sqlite3* db, std::string_view key) {
    // Without a source the engine logs nothing, whatever the level (SQLCipher 4.6 writes
    // "ERROR CORE ..." to stderr by default, on a wrong password for one).
    setting(db, "PRAGMA cipher_log_source = NONE");
    setting(db, "PRAGMA cipher_log_level = NONE");
    // Logging is already off when the key is set. The key goes in with an explicit length, so the
    // view need not be NUL-terminated.
    int rc = sqlite3_key(db, key.data(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK)
        throw RuntimeError::database(rc,
                                     std::string("数据库引擎无法设置密码：") + sqlite3_errmsg(db));
    setting(db, "PRAGMA cipher_compatibility = 3");
}

void usePayrollProfile() {
    // Designated initializers name each member, so a message left out keeps its default instead of
    // shifting the others.
    useFileProfile({.keyFile = keyPayrollFile,
                    .words = {.sentence = clerkSentence,
                              .lacksTableOrColumn = lacksTableOrColumnNotice,
                              .plainSqliteFile = plainSqliteNotice,
                              .wrongKeyOrDamaged = wrongKeyOrDamagedNotice,
                              .journalNotKept = journalNotKeptNotice,
                              .journalPutBack = journalPutBackNotice,
                              .putBackFailed = putBackFailedNotice,
                              .journalKept = journalKeptNotice,
                              .foreignJournal = foreignJournalNotice,
                              .rollbackFailed = rollbackFailedNotice}});
}

}  // namespace talvo
