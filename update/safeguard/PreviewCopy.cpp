/*
 * Makes and disposes of the scratch copy a preview runs on. The constructor streams the open
 * connection's bytes into a verified, time-stamped file beside the database, then opens that file
 * with the payroll key as a scratch connection that shares the original's statement log. Removal
 * closes that connection before deleting the file, both on a failed open and in the destructor.
 * removeStalePreviewCopies sweeps up copies that earlier previews left, whole or still named
 * ".part".
 */
#include "PreviewCopy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "Backup.h"
#include "FileWords.h"
#include "db/ModMainpub.h"
#include "platform/ConnectionString.h"
#include "platform/FileSystemObject.h"
#include "platform/os/StampedName.h"
#include "platform/os/VerifiedCopy.h"

namespace talvo::update {

namespace {

constexpr std::string_view previewInfix = ".preview-";

}  // namespace

void removeStalePreviewCopies(const std::string& databasePath) {
    const std::filesystem::path database(databasePath);
    const std::string folder = database.parent_path().string();
    // For "/x/zod.mdb" the stem is "zod.mdb.preview-", matched only in the database's own folder.
    const std::string stem = database.filename().string() + std::string(previewInfix);
    // Whole copies, and ".part" copies of previews killed while the copy was made.
    for (const std::string suffix : {"", ".part"})
        for (const auto& path : os::stampedFilesNewestFirst(folder, stem, suffix)) {
            std::error_code removeError;
            std::filesystem::remove(path, removeError);  // what cannot go stays: no harm
        }
}

PreviewCopy::PreviewCopy(const Connection& original, std::time_t now) {
    try {
        path_ = os::writeVerifiedCopy(
            [&](const os::ByteSink& sink) { original.readFileBytes(sink); },
            original.filePath() + std::string(previewInfix) + fileTimestamp(now));
    } catch (const os::CopyError& error) {
        throw SafeguardError(error.number(), "无法建立预览用的数据库副本：" +
                                                 copyFailureReason(error) + "（" + error.path() +
                                                 "）。" + nothingChanged);
    }
    // If the copy cannot be opened, its file is deleted before the error goes on, so nothing is
    // left beside the database.
    try {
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
    // The error_code overload keeps remove noexcept: a file that cannot be deleted stays rather
    // than throwing out of the destructor.
    std::filesystem::remove(path_, ec);
}

}  // namespace talvo::update
