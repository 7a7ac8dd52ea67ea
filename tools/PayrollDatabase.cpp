/*
 * Creates a new keyed payroll database and runs statements on it. The constructor refuses an
 * existing path, opens the file with create, keys it and only then lays out the schema, so the
 * schema's tables are the first thing written.
 */
#include "PayrollDatabase.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/EngineSetup.h"
#include "db/PayrollProfile.h"
#include "platform/RuntimeError.h"

namespace talvo::sample {

NewPayrollDatabase::NewPayrollDatabase(const std::string& path, const std::string& key,
                                       const std::string& schema) {
    std::error_code ec;
    // An error while checking counts as absent, so the open below goes ahead instead of throwing.
    if (std::filesystem::exists(path, ec))
        throw RuntimeError(RuntimeError::FileAlreadyExists, "文件已存在，不会覆盖：" + path);
    setUpEngine();
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(db);  // owned even when the open failed
    if (rc != SQLITE_OK)
        throw RuntimeError(
            rc, "无法创建数据库 " + path + "：" + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    keyPayrollFile(db, key);
    exec(schema);
}

void NewPayrollDatabase::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The engine's message is copied before sqlite3_free releases it.
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw RuntimeError(sqlite3_errcode(db_.get()), text);
    }
}

}  // namespace talvo::sample
