/*
 * Makes the database backup as one verified copy read through the connection, and deletes it on
 * destruction unless accepted() was called, so a run that fails afterwards leaves no stray backup.
 * Copy and read errors become SafeguardError saying nothing changed.
 */
#include "Backup.h"

#include <unistd.h>

#include "FileWords.h"
#include "platform/os/VerifiedCopy.h"

namespace talvo::update {

BackupInProgress::BackupInProgress(const Connection& connection, std::time_t now) {
    try {
        path_ =
            os::writeVerifiedCopy([&](const os::ByteSink& sink) { connection.readFileBytes(sink); },
                                  connection.filePath() + ".bak-" + fileTimestamp(now));
    } catch (const os::CopyError& error) {
        throw SafeguardError(error.number(), "无法备份数据库：" + copyFailureReason(error) + "（" +
                                                 error.path() + "）。" + nothingChanged);
    } catch (const RuntimeError& error) {
        throw SafeguardError(error.number(), "无法备份数据库：读取数据库文件时出错。" +
                                                 std::string(nothingChanged) + "\n" + error.text());
    }
}

BackupInProgress::~BackupInProgress() {
    if (!accepted_)
        ::unlink(path_.c_str());
}

// From here the destructor keeps the file.
std::string BackupInProgress::accepted() {
    accepted_ = true;
    return path_;
}

}  // namespace talvo::update
