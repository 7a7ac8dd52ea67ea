#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "platform/Connection.h"

namespace talvo::update {

// The scratch copy a dry run works on, beside the database file, so that the preview may write
// its changed pages out as a real run does (its memory stays bounded) while the file itself
// keeps every byte. The copy is made through the connection's own descriptor inside its
// transaction, before its first write (opening the file a second time would drop this
// process's locks on it), opened without a journal (nothing of it is ever kept) and deleted
// with this owner. Raises SafeguardError, with nothing left beside the file, when it cannot be
// made.
// Removes the copies that previews killed part-way left beside the database file
// ("zod.mdb.preview-YYYYMMDD-HHMMSS", or with "-2", "-3", ..., and those names with ".part" of
// a copy cut off while it was made: regular files only; a link is not followed). Called while the
// connection holds the file's lock, so that no preview of another process is running on one.
// Nothing of the database is in them.
void removeStalePreviewCopies(const std::string& databasePath);

class PreviewCopy {
  public:
    PreviewCopy(const Connection& original, std::time_t now);
    ~PreviewCopy();
    PreviewCopy(const PreviewCopy&) = delete;
    PreviewCopy& operator=(const PreviewCopy&) = delete;

    Connection& connection() { return *copy_; }
    const std::string& path() const { return path_; }

  private:
    void remove() noexcept;

    std::string path_;
    std::unique_ptr<Connection> copy_;
};

}  // namespace talvo::update
