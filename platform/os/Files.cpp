/*
 * Thin POSIX wrappers for file work: creating a file under a free numbered name, writing and
 * reading whole files with retries after EINTR, syncing a folder through the installed Medium, and
 * dropping cached pages.
 */
#include "Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Medium.h"
#include "platform/FileDescriptor.h"

namespace talvo::os {

int createNewFile(const std::string& stem, const std::string& extension, std::string& path) {
    // Names are tried in order: stem + extension first, then stem-2 up to stem-99. O_EXCL turns an
    // existing name into EEXIST rather than opening that file. If all 99 names are taken, path is
    // left on the last one tried.
    for (int attempt = 1; attempt < 100; ++attempt) {
        path = (attempt == 1 ? stem : stem + "-" + std::to_string(attempt)) + extension;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Any error other than EEXIST is returned at once, with errno as open set it.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        // A short write is resumed from where it stopped.
        ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

bool readEach(int fd, const std::function<bool(const char* data, size_t size)>& chunk) {
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        // pread reads at an explicit offset, so the descriptor's file position is neither used nor
        // moved. A read of 0 bytes is the end of the file and gives true.
        ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!chunk(buffer, static_cast<size_t>(n)))
            return false;
        at += n;
    }
}

bool readEachOf(const std::string& path,
                const std::function<bool(const char* data, size_t size)>& chunk) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.get() >= 0 && readEach(fd.get(), chunk);
}

int syncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    FileDescriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    // The sync goes through Medium::current(), so an installed test medium can make it fail.
    if (Medium::current()->sync(fd.get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

void forgetCachedPages(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace talvo::os
