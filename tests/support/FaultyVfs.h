#pragma once

#include <functional>
#include <string>
#include <vector>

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
    // Fails the n-th read (counted from now) of a main database or journal file once with an
    // I/O error, as a medium that cannot read a sector does.
    void failReadAt(long n);
    long operations() const;
    bool fired() const;

    // A sync of a main database or journal file, or the deletion of a file, as the engine asked
    // for it. `syncFolder` is the deletion's request to sync the folder afterwards.
    struct Event {
        enum Kind { Sync, Delete } kind;
        std::string path;
        int flags = 0;  // a sync's SQLITE_SYNC_* flags
        bool syncFolder = false;
    };
    // Every event since the counting started again, in order.
    std::vector<Event> events() const;
    // Called at each event before it is passed on (after the counting, before a fault).
    void onEvent(std::function<void(const Event&)> listener);
};

}  // namespace talvo::test
