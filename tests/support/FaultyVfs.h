#pragma once

namespace talvo::test {

// An SQLite VFS over the default one, below the encryption, that fails the n-th write or sync
// of a main database or rollback journal file. Registered as the default VFS while it lives.
class FaultyVfs {
  public:
    enum class Fault { IoError, DiskFull };

    FaultyVfs();
    ~FaultyVfs();
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    // Counting starts again at 0. A persistent fault keeps failing every later write and sync,
    // as a full disk does; a transient one fails once.
    void failAt(long n, Fault fault, bool persistent);
    void clear() { failAt(0, Fault::IoError, false); }
    long operations() const;
    bool fired() const;
};

}  // namespace talvo::test
