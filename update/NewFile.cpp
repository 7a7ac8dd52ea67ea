/*
 * POSIX file helpers: creating a file under a name no existing file holds, writing and reading
 * whole buffers while retrying interrupted calls, and turning a write's errno into words and into
 * a runtime error number.
 */
#include "NewFile.h"

#include <fcntl.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talvo::update {

int createNewFile(const std::string& stem, const std::string& extension, std::string& path) {
    // Tries the bare stem, then -2 up to -99, 99 names in all. For stem "a" and ".xlsx" that is
    // a.xlsx, a-2.xlsx, …, a-99.xlsx.
    for (int attempt = 1; attempt < 100; ++attempt) {
        path = (attempt == 1 ? stem : stem + "-" + std::to_string(attempt)) + extension;
        // O_EXCL makes the create fail with EEXIST instead of opening an existing file, with no
        // gap between the check and the create.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Any error other than EEXIST, such as EACCES, ends the search at once and is returned
        // with errno as open left it.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    // When all 99 names are taken, the result is EEXIST, which writeFailureReason reports with the
    // same-name message.
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        // write may take only part of the buffer, so done advances by what it took until all size
        // bytes are out.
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
        // pread reads at an explicit offset, so the file position left by earlier writes does not
        // matter and reading starts at the first byte.
        ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 is end of file and returns true. A negative result other than EINTR
        // returns false with errno set.
        if (n <= 0)
            return n == 0;
        if (!chunk(buffer, static_cast<size_t>(n)))
            return false;
        at += n;
    }
}

std::string writeFailureReason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "磁盘空间不足";
        case EROFS:
            return "介质是只读的";
        case EACCES:
        case EPERM:
            return "没有写入权限";
        case EEXIST:
        case EISDIR:
            return "同名文件已存在";
        default:
            return std::strerror(error);
    }
}

int writeFailureNumber(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return 61;  // disk full
    if (error == EROFS || error == EACCES || error == EPERM)
        return 70;  // permission denied
    return 75;      // path/file access error
}

}  // namespace talvo::update
