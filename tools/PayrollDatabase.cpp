#include "PayrollDatabase.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/PayrollCipher.h"
#include "platform/RuntimeError.h"

namespace talvo::sample {

NewPayrollDatabase::NewPayrollDatabase(const std::string& path, const std::string& key) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        throw RuntimeError(RuntimeError::FileAlreadyExists, "文件已存在，不会覆盖：" + path);
    int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw RuntimeError(rc, "无法创建数据库 " + path + "：" + message);
    }
    try {
        keyPayrollFile(db_, key);
        exec(payrollSchema());
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

NewPayrollDatabase::~NewPayrollDatabase() {
    if (db_)
        sqlite3_close_v2(db_);
}

void NewPayrollDatabase::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw RuntimeError(sqlite3_errcode(db_), text);
    }
}

}  // namespace talvo::sample
