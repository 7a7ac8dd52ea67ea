#pragma once

#include <cstdint>
#include <string>

#include "platform/Connection.h"

namespace talvo::update {

// What a run needs free on the medium beside a database file.
struct SpaceNeeded {
    std::uint64_t backup = 0, previewCopy = 0, journal = 0, growth = 0;
    std::uint64_t total() const { return backup + previewCopy + journal + growth; }
};
SpaceNeeded spaceNeeded(std::uint64_t fileSize, std::uint64_t pageSize, bool withBackup);

// Checks made inside the run's transaction, before its first write, so that a run that cannot
// end well is refused with nothing written. First: the file holds the payroll tables (else the
// not-a-database error) and the medium has room for the backup, the journal and the file's
// growth (else SafeguardError). Then: the engine's quick check finds the file sound (else a
// database error whose text begins "数据库文件已损坏"); it reads every page through the
// connection, so the run that follows finds them in its cache.
void checkRoomForRun(const Connection& connection, bool dryRun);
void checkFileIsSound(const Connection& connection);

// The page cache for a real run: room for the whole file and its growth, so that the pages the
// engine's check decrypts are still there when the run reads them, up to 128 MiB. A preview
// keeps the connection's 64 MiB: its work is done on a copy with a cache of its own.
std::uint64_t runPageCacheBytes(std::uint64_t fileSize);

}  // namespace talvo::update
