/*
 * Keeps a report under a provisional name until it is whole. create() makes the empty file and
 * syncs its folder; publish(), called after the writer closes the file, syncs the bytes, then
 * renames without replacing, trying numbered names up to "-99".
 */
#include "ReportFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileDescriptor.h"
#include "platform/os/Files.h"
#include "platform/os/Medium.h"
#include "update/safeguard/FileWords.h"

namespace talvo::update {

namespace {

// The report's bytes reach the medium: its own descriptor, synced through the file seam.
bool syncFile(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.get() >= 0 && os::Medium::current()->sync(fd.get()) == 0;
}

}  // namespace

ReportFile::ReportFile(std::string stem, std::string extension)
    : stem_(std::move(stem)), extension_(std::move(extension)) {}

int ReportFile::create() {
    int fd = os::createNewFile(stem_ + incompleteSuffix, extension_, path_);
    if (fd < 0)
        return -1;
    // An unsynced folder entry could vanish after a crash; on failure the file is removed and
    // errno restored, since close and unlink may change it.
    if (int error = os::syncFolderOf(path_)) {
        ::close(fd);
        ::unlink(path_.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

bool ReportFile::publish(const std::string& suffix) {
    // A repeat call after success returns true; a failed sync keeps the provisional name.
    if (published_ || path_.empty() || !syncFile(path_))
        return published_;
    for (int attempt = 1; attempt < 100; ++attempt) {
        std::string target =
            stem_ + suffix + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + extension_;
        if (os::Medium::current()->renameNoReplace(path_, target) != 0) {
            // A taken name moves on: attempt 2 tries "<stem><suffix>-2<extension>".
            if (errno == EEXIST)
                continue;
            return false;
        }
        path_ = target;
        if (int error = os::syncFolderOf(path_)) {
            errno = error;
            return false;
        }
        published_ = true;
        return true;
    }
    errno = EEXIST;
    return false;
}

}  // namespace talvo::update
