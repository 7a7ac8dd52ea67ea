#include "Backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "NewFile.h"
#include "SignalFreeThread.h"
#include "platform/FileDescriptor.h"

namespace talvo::update {

namespace backup {

// 64-bit FNV-1a over 8-byte words (the tail byte by byte): each step is a bijection of the
// state, so a copy that differs in one word never gives the same value.
class Checksum {
  public:
    void add(const char* data, size_t size) {
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, data + i, 8);
            mix(word);
        }
        for (; i < size; ++i)
            mix(static_cast<unsigned char>(data[i]));
        size_ += size;
    }
    bool operator==(const Checksum&) const = default;

  private:
    void mix(uint64_t value) {
        hash_ ^= value;
        hash_ *= 0x100000001B3ULL;
    }
    uint64_t hash_ = 0xCBF29CE484222325ULL;
    uint64_t size_ = 0;
};

// Removes the copy unless it was accepted.
class Candidate {
  public:
    explicit Candidate(std::string path) : path_(std::move(path)) {}
    ~Candidate() {
        if (!accepted_) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }
    }
    const std::string& path() const { return path_; }
    void accept() { accepted_ = true; }

  private:
    std::string path_;
    bool accepted_ = false;
};

}  // namespace backup

using backup::Candidate;
using backup::Checksum;

namespace {

std::string reason(int error) {
    return writeFailureReason(error);
}

int numberFor(int error) {
    return writeFailureNumber(error);
}

SafeguardError backupFailed(int number, const std::string& why, const std::string& path) {
    return SafeguardError(number,
                          "无法备份数据库：" + why + "（" + path + "）。数据库未作任何改动。");
}

void writeAll(int fd, const char* data, size_t size, const std::string& path) {
    if (!update::writeAll(fd, data, size))
        throw backupFailed(numberFor(errno), reason(errno), path);
}

// Drops the file's pages from the page cache (written pages must be synced first), so that
// what is read next comes from the medium. Advice only: a file system may keep them, but
// Linux drops clean pages of every local file system.
void forgetCachedPages(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

// Reads a whole file through the checksum; false on a read error.
bool readBack(const std::string& path, Checksum& sum) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    forgetCachedPages(fd.get());
    return readEach(fd.get(), [&](const char* data, size_t size) {
        sum.add(data, size);
        return true;
    });
}

}  // namespace

std::string fileTimestamp(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

BackupInProgress::BackupInProgress(const Connection& connection, std::time_t now,
                                   BackupMedium medium)
    : medium_(std::move(medium)) {
    const std::string& databasePath = connection.filePath();
    FileDescriptor target(createNewFile(databasePath + ".bak-" + fileTimestamp(now), "", path_));
    if (target.get() < 0)
        throw backupFailed(numberFor(errno), reason(errno), path_);
    copy_ = std::make_unique<Candidate>(path_);

    auto copied = std::make_shared<Checksum>();
    try {
        connection.readFileBytes([&](const char* data, size_t size) {
            copied->add(data, size);
            writeAll(target.get(), data, size, path_);
        });
    } catch (const SafeguardError&) {
        throw;
    } catch (const RuntimeError& error) {
        throw SafeguardError(
            75, "无法备份数据库：读取数据库文件时出错。数据库未作任何改动。\n" + error.text());
    }
    checker_ = startSignalFreeThread(
        [this, copied, fd = std::make_shared<FileDescriptor>(std::move(target))] {
            try {
                check(*fd, *copied);
            } catch (...) {
                failure_ = std::current_exception();
            }
        });
}

BackupInProgress::~BackupInProgress() {
    if (checker_.joinable())
        checker_.join();
}

void BackupInProgress::check(FileDescriptor& target, const Checksum& copied) const {
    auto sync = [&](int fd) { return medium_.sync ? medium_.sync(fd) : ::fsync(fd); };
    if (sync(target.get()) != 0)
        throw backupFailed(numberFor(errno), reason(errno), path_);
    forgetCachedPages(target.get());
    if (int error = target.close())
        throw backupFailed(numberFor(error), reason(error), path_);
    // The new name reaches the medium with the folder. A file system that cannot sync a folder
    // says EINVAL: there is nothing more to do there.
    FileDescriptor folder(::open(std::filesystem::path(path_).parent_path().c_str(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || (sync(folder.get()) != 0 && errno != EINVAL))
        throw backupFailed(numberFor(errno), reason(errno), path_);

    if (medium_.afterWritten)
        medium_.afterWritten(path_);
    Checksum reread;
    if (!readBack(path_, reread) || !(reread == copied))
        throw backupFailed(75, "备份文件读回核对不符", path_);
}

std::string BackupInProgress::accepted() {
    if (checker_.joinable())
        checker_.join();
    if (failure_)
        std::rethrow_exception(failure_);
    copy_->accept();
    return path_;
}

}  // namespace talvo::update
