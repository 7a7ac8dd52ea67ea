#include "Backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "NewFile.h"

namespace talvo::update {

namespace {

// 64-bit FNV-1a: enough to tell a faithful copy from a damaged one.
class Checksum {
  public:
    void add(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash_ ^= static_cast<unsigned char>(data[i]);
            hash_ *= 0x100000001B3ULL;
        }
    }
    uint64_t value() const { return hash_; }

  private:
    uint64_t hash_ = 0xCBF29CE484222325ULL;
};

std::string reason(int error) {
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

int numberFor(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return 61;  // disk full
    if (error == EROFS || error == EACCES || error == EPERM)
        return 70;  // permission denied
    return 75;      // path/file access error
}

SafeguardError backupFailed(int number, const std::string& why, const std::string& path) {
    return SafeguardError(number,
                          "无法备份数据库：" + why + "（" + path + "）。数据库未作任何改动。");
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Reads a whole file through the checksum; false on a read error.
bool checksumOf(int fd, Checksum& sum, uint64_t& size) {
    char buffer[1 << 16];
    size = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        sum.add(buffer, static_cast<size_t>(n));
        size += static_cast<uint64_t>(n);
    }
}

}  // namespace

std::string fileTimestamp(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::string makeVerifiedBackup(const std::string& databasePath, std::time_t now) {
    std::string path;
    Descriptor source(::open(databasePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        throw backupFailed(numberFor(errno), reason(errno), databasePath);
    Descriptor target(createNewFile(databasePath + ".bak-" + fileTimestamp(now), "", path));
    if (target.get() < 0)
        throw backupFailed(numberFor(errno), reason(errno), path);

    auto fail = [&](int error) {
        ::close(target.release());
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return backupFailed(numberFor(error), reason(error), path);
    };

    Checksum copied;
    uint64_t copiedSize = 0;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(source.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw fail(errno);
        if (n == 0)
            break;
        copied.add(buffer, static_cast<size_t>(n));
        copiedSize += static_cast<uint64_t>(n);
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(target.get(), buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throw fail(errno);
            done += w;
        }
    }
    if (::fsync(target.get()) != 0)
        throw fail(errno);
    if (::close(target.release()) != 0)
        throw fail(errno);
    Descriptor folder(
        ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());  // the new name too, where the medium allows

    Checksum reread;
    uint64_t rereadSize = 0;
    Descriptor check(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::error_code ec;
    uint64_t sourceSize = std::filesystem::file_size(databasePath, ec);
    if (check.get() < 0 || !checksumOf(check.get(), reread, rereadSize) ||
        rereadSize != copiedSize || reread.value() != copied.value() || ec ||
        sourceSize != copiedSize) {
        std::filesystem::remove(path, ec);
        throw backupFailed(75, "备份文件与数据库核对不符", path);
    }
    return path;
}

}  // namespace talvo::update
