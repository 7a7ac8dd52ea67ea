/*
 * writeVerifiedCopy writes a byte source into a new ".part" file, syncs it and reads it back past
 * the page cache. It compares checksums of the bytes written and the bytes read, and only then
 * gives the file its final name without replacing anything and syncs the folder. PartFile picks
 * the free name and removes the part file when a throw comes before naming. CopyError turns an
 * errno into the runtime's error numbers, with 0 standing for a read-back mismatch. Sync and
 * rename go through Medium::current(), so tests can step in.
 */
#include "VerifiedCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "Files.h"
#include "Medium.h"
#include "platform/FileDescriptor.h"

namespace talvo::os {

namespace {

// 64-bit FNV-1a over 8-byte words (the tail byte by byte), and the length: each step is a
// bijection of the state, so a copy that differs in one word never gives the same value.
class Checksum {
  public:
    void add(const char* data, size_t size) {
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            mix(word);
        }
        for (; i < size; ++i)
            mix(static_cast<unsigned char>(data[i]));
        size_ += size;
    }
    bool operator==(const Checksum&) const = default;

  private:
    void mix(std::uint64_t value) {
        hash_ ^= value;
        hash_ *= 0x100000001B3ULL;
    }
    std::uint64_t hash_ = 0xCBF29CE484222325ULL;
    // The total length is part of the compared state, so two byte runs of different length never
    // compare equal.
    std::uint64_t size_ = 0;
};

// The ".part" file: removed unless it was given its final name.
class PartFile {
  public:
    explicit PartFile(const std::string& stem) {
        // A name is used only when its final name does not exist, even as a dangling link
        // (symlink_status), and its ".part" file can be created with O_EXCL.
        for (int attempt = 1; attempt < 100; ++attempt) {
            final_ = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
            path_ = final_ + ".part";
            std::error_code ec;
            if (std::filesystem::exists(std::filesystem::symlink_status(final_, ec)))
                continue;
            fd_ = FileDescriptor(
                ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            if (fd_.get() >= 0)
                return;
            if (errno != EEXIST)
                throw CopyError(errno, path_);
        }
        // All 99 names were taken.
        throw CopyError(EEXIST, stem);
    }
    ~PartFile() {
        // Any exit before named() removes the part file, including exceptions thrown from
        // writeVerifiedCopy.
        if (!named_)
            ::unlink(path_.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    FileDescriptor& fd() { return fd_; }
    const std::string& path() const { return path_; }
    const std::string& finalPath() const { return final_; }
    void named() { named_ = true; }

  private:
    std::string path_, final_;
    FileDescriptor fd_;
    bool named_ = false;
};

}  // namespace

CopyError::CopyError(int error, std::string path)
    : RuntimeError(fileErrorNumber(error),
                   (error ? std::string(std::strerror(error)) : std::string("read back differs")) +
                       ": " + path),
      error_(error),
      path_(std::move(path)) {}

int fileErrorNumber(int error) {
    // ENOSPC, EDQUOT and EFBIG map to 61; EROFS, EACCES and EPERM map to 70; every other value
    // maps to 75.
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return 61;  // disk full
    if (error == EROFS || error == EACCES || error == EPERM)
        return 70;  // permission denied
    return 75;      // path/file access error
}

ByteSource bytesOfFile(const std::string& path) {
    // path is captured by value, so the source outlives the caller's string. A read failure
    // becomes a CopyError with errno.
    return [path](const ByteSink& sink) {
        if (!readEachOf(path, [&](const char* data, size_t size) {
                sink(data, size);
                return true;
            }))
            throw CopyError(errno, path);
    };
}

std::string writeVerifiedCopy(const ByteSource& source, const std::string& stem) {
    PartFile part(stem);
    // The medium is taken once, so every step uses the same one even if another is installed
    // meanwhile.
    const std::shared_ptr<const Medium> medium = Medium::current();
    Checksum written;
    source([&](const char* data, size_t size) {
        // The checksum covers the bytes as the source handed them over.
        written.add(data, size);
        if (!writeAll(part.fd().get(), data, size))
            throw CopyError(errno, part.path());
    });
    // The sync comes before dropping pages, because only clean pages are dropped and the reread
    // must come from the medium.
    if (medium->sync(part.fd().get()) != 0)
        throw CopyError(errno, part.path());
    forgetCachedPages(part.fd().get());
    // A failing close is reported too, since a deferred write error can show up only there.
    if (int error = part.fd().close())
        throw CopyError(error, part.path());

    Checksum reread;
    FileDescriptor back(::open(part.path().c_str(), O_RDONLY | O_CLOEXEC));
    if (back.get() < 0)
        throw CopyError(errno, part.path());
    // Pages are dropped again on the new descriptor before rereading.
    forgetCachedPages(back.get());
    if (!readEach(back.get(), [&](const char* data, size_t size) {
            reread.add(data, size);
            return true;
        }))
        throw CopyError(errno, part.path());
    if (!(reread == written))
        throw CopyError(0, part.path());

    // If the final name appeared after the constructor checked it, this fails with EEXIST, and the
    // destructor removes the part file.
    if (medium->renameNoReplace(part.path(), part.finalPath()) != 0)
        throw CopyError(errno, part.finalPath());
    // The flag is set right after the rename, because the ".part" path no longer exists and must
    // not be unlinked.
    part.named();
    if (int error = syncFolderOf(part.finalPath())) {
        // Under its final name, but the name may not be on the medium: not a copy to count on.
        ::unlink(part.finalPath().c_str());
        throw CopyError(error, part.finalPath());
    }
    return part.finalPath();
}

}  // namespace talvo::os
