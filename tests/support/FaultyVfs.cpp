/*
 * Puts an SQLite VFS over the default one that injects faults. shimOpen places the real file just
 * after a ShimFile in the space szOsFile reserves, and every method forwards to it. Writes, syncs
 * and reads of main database and main journal files are counted in one file-wide State to fail the
 * chosen call, and syncs and deletes are recorded as events for the listener. Because State and
 * the VFS structs are globals, only one FaultyVfs works at a time.
 */
#include "FaultyVfs.h"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

namespace talvo::test {

namespace {

// count covers writes and syncs together, since both go through failNow; reads have their own
// counter. A zero failAt or failReadAt never fails.
struct State {
    long count = 0, failAt = 0;
    long reads = 0, failReadAt = 0;
    bool persistent = false, fired = false;
    FaultyVfs::Fault fault = FaultyVfs::Fault::IoError;
    std::vector<FaultyVfs::Event> events;
} state;
// Kept global because the shim callbacks get no pointer back to the FaultyVfs; the destructor
// clears it.
std::function<void(const FaultyVfs::Event&)> listener;

void record(FaultyVfs::Event event) {
    state.events.push_back(event);
    if (listener)
        listener(event);
}

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs shimVfs;
sqlite3_io_methods shimMethods;

// base must be the first member so SQLite's sqlite3_file pointer can be cast to ShimFile; real
// points into the bytes just after this struct.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool counted;
    const char* name;  // the engine keeps it valid until the file is closed
};

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<ShimFile*>(f)->real;
}

// Only counted files move the count. Example: with failAt 3, a transient fault fails just the
// third write or sync; a persistent one fails the third and every later one.
bool failNow(sqlite3_file* f) {
    if (!reinterpret_cast<ShimFile*>(f)->counted)
        return false;
    ++state.count;
    bool fail = state.failAt > 0 &&
                (state.count == state.failAt || (state.persistent && state.count > state.failAt));
    if (fail)
        state.fired = true;
    return fail;
}

int shimClose(sqlite3_file* f) {
    return real(f)->pMethods->xClose(real(f));
}
// Fails once, when the pre-incremented read count equals failReadAt exactly; it starts at 1, so 0
// never matches.
int shimRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    if (reinterpret_cast<ShimFile*>(f)->counted && ++state.reads == state.failReadAt) {
        state.fired = true;
        return SQLITE_IOERR_READ;
    }
    return real(f)->pMethods->xRead(real(f), b, n, o);
}
int shimWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    // A failed write never reaches the real file: DiskFull returns SQLITE_FULL, and any other
    // fault returns SQLITE_IOERR_WRITE.
    if (failNow(f))
        return state.fault == FaultyVfs::Fault::DiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return real(f)->pMethods->xTruncate(real(f), size);
}
int shimSync(sqlite3_file* f, int flags) {
    auto* shim = reinterpret_cast<ShimFile*>(f);
    // The event is recorded before the fault decision, so a sync that then fails still shows in
    // events().
    if (shim->counted)
        record({FaultyVfs::Event::Sync, shim->name ? shim->name : "", flags, false});
    if (failNow(f))
        return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int shimLock(sqlite3_file* f, int l) {
    return real(f)->pMethods->xLock(real(f), l);
}
int shimUnlock(sqlite3_file* f, int l) {
    return real(f)->pMethods->xUnlock(real(f), l);
}
int shimCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int shimFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int shimSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int shimDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

int shimOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* shim = reinterpret_cast<ShimFile*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    // Only main database and main journal opens are counted; other files pass through untouched.
    shim->counted = flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL);
    shim->name = name;
    int rc = realVfs->xOpen(realVfs, name, shim->real, flags, outFlags);
    // When the real VFS leaves its file without methods, the shim gets none either, so SQLite has
    // no shim methods to call that would forward to an unopened file.
    shim->base.pMethods = shim->real->pMethods ? &shimMethods : nullptr;
    return rc;
}
int shimDelete(sqlite3_vfs*, const char* name, int syncDir) {
    // Every deletion is recorded, whatever kind of file it is.
    record({FaultyVfs::Event::Delete, name, 0, syncDir != 0});
    return realVfs->xDelete(realVfs, name, syncDir);
}
int shimAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return realVfs->xAccess(realVfs, name, flags, out);
}
int shimFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return realVfs->xFullPathname(realVfs, name, n, out);
}
void* shimDlOpen(sqlite3_vfs*, const char* name) {
    return realVfs->xDlOpen(realVfs, name);
}
void shimDlError(sqlite3_vfs*, int n, char* out) {
    realVfs->xDlError(realVfs, n, out);
}
void (*shimDlSym(sqlite3_vfs*, void* h, const char* sym))(void) {
    return realVfs->xDlSym(realVfs, h, sym);
}
void shimDlClose(sqlite3_vfs*, void* h) {
    realVfs->xDlClose(realVfs, h);
}
int shimRandomness(sqlite3_vfs*, int n, char* out) {
    return realVfs->xRandomness(realVfs, n, out);
}
int shimSleep(sqlite3_vfs*, int us) {
    return realVfs->xSleep(realVfs, us);
}
int shimCurrentTime(sqlite3_vfs*, double* out) {
    return realVfs->xCurrentTime(realVfs, out);
}
int shimGetLastError(sqlite3_vfs*, int n, char* out) {
    return realVfs->xGetLastError(realVfs, n, out);
}
int shimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return realVfs->xCurrentTimeInt64(realVfs, out);
}

}  // namespace

// SQLite is initialized before the default VFS is looked up. The shim's file size is ShimFile plus
// the real file, and version 2 takes the functions up to xCurrentTimeInt64. Registering with
// makeDefault set to 1 sends connections that name no VFS through the shim.
FaultyVfs::FaultyVfs() {
    sqlite3_initialize();
    realVfs = sqlite3_vfs_find(nullptr);
    if (!realVfs)
        throw std::runtime_error("no default VFS");
    shimVfs = sqlite3_vfs{};
    shimVfs.iVersion = 2;
    shimVfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + realVfs->szOsFile;
    shimVfs.mxPathname = realVfs->mxPathname;
    shimVfs.zName = "talvo-faulty";
    shimVfs.xOpen = shimOpen;
    shimVfs.xDelete = shimDelete;
    shimVfs.xAccess = shimAccess;
    shimVfs.xFullPathname = shimFullPathname;
    shimVfs.xDlOpen = shimDlOpen;
    shimVfs.xDlError = shimDlError;
    shimVfs.xDlSym = shimDlSym;
    shimVfs.xDlClose = shimDlClose;
    shimVfs.xRandomness = shimRandomness;
    shimVfs.xSleep = shimSleep;
    shimVfs.xCurrentTime = shimCurrentTime;
    shimVfs.xGetLastError = shimGetLastError;
    shimVfs.xCurrentTimeInt64 = shimCurrentTimeInt64;

    shimMethods = sqlite3_io_methods{};
    // Version 1 offers no shared-memory or memory-map methods.
    shimMethods.iVersion = 1;
    shimMethods.xClose = shimClose;
    shimMethods.xRead = shimRead;
    shimMethods.xWrite = shimWrite;
    shimMethods.xTruncate = shimTruncate;
    shimMethods.xSync = shimSync;
    shimMethods.xFileSize = shimFileSize;
    shimMethods.xLock = shimLock;
    shimMethods.xUnlock = shimUnlock;
    shimMethods.xCheckReservedLock = shimCheckReservedLock;
    shimMethods.xFileControl = shimFileControl;
    shimMethods.xSectorSize = shimSectorSize;
    shimMethods.xDeviceCharacteristics = shimDeviceCharacteristics;

    // The counters and events start empty for each new FaultyVfs.
    state = State{};
    sqlite3_vfs_register(&shimVfs, 1);
}

FaultyVfs::~FaultyVfs() {
    sqlite3_vfs_unregister(&shimVfs);
    listener = nullptr;
}

// Resetting the whole State also drops earlier events and the fired flag.
void FaultyVfs::failAt(long n, Fault fault, bool persistent) {
    state = State{};
    state.failAt = n;
    state.persistent = persistent;
    state.fault = fault;
}
void FaultyVfs::failReadAt(long n) {
    state = State{};
    state.failReadAt = n;
}
std::vector<FaultyVfs::Event> FaultyVfs::events() const {
    return state.events;
}
void FaultyVfs::onEvent(std::function<void(const Event&)> l) {
    listener = std::move(l);
}
long FaultyVfs::operations() const {
    return state.count;
}
bool FaultyVfs::fired() const {
    return state.fired;
}

}  // namespace talvo::test
