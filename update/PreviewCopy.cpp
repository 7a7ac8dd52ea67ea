#include "PreviewCopy.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Backup.h"
#include "NewFile.h"
#include "db/ModMainpub.h"
#include "platform/ConnectionString.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystemObject.h"

namespace talvo::update {

namespace {

SafeguardError copyFailed(int error, const std::string& path) {
    return SafeguardError(writeFailureNumber(error), "无法建立预览用的数据库副本：" +
                                                         writeFailureReason(error) + "（" + path +
                                                         "）。数据库未作任何改动。");
}

}  // namespace

PreviewCopy::PreviewCopy(const Connection& original, std::time_t now) {
    FileDescriptor file(
        createNewFile(original.filePath() + ".preview-" + fileTimestamp(now), "", path_));
    if (file.get() < 0)
        throw copyFailed(errno, path_);
    try {
        original.readFileBytes([&](const char* data, size_t size) {
            if (!writeAll(file.get(), data, size))
                throw copyFailed(errno, path_);
        });
        if (int error = file.close())
            throw copyFailed(error, path_);
        copy_ = std::make_unique<Connection>();
        copy_->setStatementLog(original.statementLog());
        copy_->Open("DRIVER=" + std::string(Connection::accessDriver) +
                    ";DBQ=" + ConnectionString::quoted(FileSystemObject().drivePath(path_)) +
                    ";pwd=" + ConnectionString::quoted(ModMainpub::databasePassword));
        copy_->setScratch();
    } catch (...) {
        remove();
        throw;
    }
}

PreviewCopy::~PreviewCopy() {
    remove();
}

void PreviewCopy::remove() noexcept {
    copy_.reset();  // closed before its file goes
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace talvo::update
