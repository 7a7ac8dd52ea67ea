/*
 * Makes a byte-for-byte copy of the database file under a new name beside it and opens a
 * Connection on that copy to work on instead of the original. The copy's file is removed when the
 * PreviewCopy ends or when its construction fails. removeStalePreviewCopies deletes copies left
 * behind, recognised only by the database's file name, the preview infix and a stamp of the form
 * createNewFile and fileTimestamp give.
 */
#include "PreviewCopy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "Backup.h"
#include "NewFile.h"
#include "db/ModMainpub.h"
#include "platform/ConnectionString.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystemObject.h"

namespace talvo::update {

namespace {

// The error number comes from writeFailureNumber, and the message states that the database was
// left as it was.
SafeguardError copyFailed(int error, const std::string& path) {
    return SafeguardError(writeFailureNumber(error), "无法建立预览用的数据库副本：" +
                                                         writeFailureReason(error) + "（" + path +
                                                         "）。数据库未作任何改动。");
}

constexpr std::string_view previewInfix = ".preview-";

// "YYYYMMDD-HHMMSS", then nothing or "-" and digits: the names createNewFile gives.
bool isPreviewStamp(std::string_view rest) {
    auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // For example, "12345678-123456" and "12345678-123456-2" pass, while "12345678-123456-" fails
    // because the digits after '-' must not be empty.
    if (rest.size() < 15 || !digits(rest.substr(0, 8)) || rest[8] != '-' ||
        !digits(rest.substr(9, 6)))
        return false;
    rest.remove_prefix(15);
    return rest.empty() || (rest[0] == '-' && digits(rest.substr(1)));
}

}  // namespace

void removeStalePreviewCopies(const std::string& databasePath) {
    const std::filesystem::path database(databasePath);
    const std::string prefix = database.filename().string() + std::string(previewInfix);
    std::error_code ec;
    // With ec passed, a folder that cannot be read ends the loop without throwing.
    for (const auto& entry : std::filesystem::directory_iterator(database.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code statError;
        // Only names that start with the prefix and end in a stamp, and only regular files that
        // are not symlinks, are removed; other files with similar names stay.
        if (name.rfind(prefix, 0) != 0 ||
            !isPreviewStamp(std::string_view(name).substr(prefix.size())) ||
            !entry.is_regular_file(statError) || entry.is_symlink(statError))
            continue;
        std::error_code removeError;
        std::filesystem::remove(entry.path(), removeError);  // what cannot go stays: no harm
    }
}

PreviewCopy::PreviewCopy(const Connection& original, std::time_t now) {
    FileDescriptor file(createNewFile(
        original.filePath() + std::string(previewInfix) + fileTimestamp(now), "", path_));
    if (file.get() < 0)
        throw copyFailed(errno, path_);
    try {
        original.readFileBytes([&](const char* data, size_t size) {
            if (!writeAll(file.get(), data, size))
                throw copyFailed(errno, path_);
        });
        // A write error can also show up only at close, so the close result is checked before the
        // copy is opened.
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
