#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/RuntimeError.h"

namespace talvo::os {

// A copy that could not be made whole. Nothing of it is left behind.
class CopyError : public RuntimeError {
  public:
    // `error`: the errno of the call that failed; 0 when the copy read back from the medium
    // was not what had been written.
    CopyError(int error, std::string path);
    int error() const { return error_; }
    const std::string& path() const { return path_; }

  private:
    int error_;
    std::string path_;
};

// Hands a source's bytes, in order, to a sink; raises what its reading raises.
using ByteSink = std::function<void(const char* data, size_t size)>;
using ByteSource = std::function<void(const ByteSink& sink)>;
// The bytes of a file by its path (CopyError when it cannot be read).
ByteSource bytesOfFile(const std::string& path);

// Makes a copy that stands under its final name only once it is whole: the bytes go to
// "<name>.part", which is synced, read back from the medium and compared with what was
// written, then renamed to "<name>" without replacing anything, and the folder synced. The name
// is the first of stem, stem-2, stem-3, ... free under both names. Returns the final path.
// Raises CopyError (or what the source raises), with the ".part" file removed.
std::string writeVerifiedCopy(const ByteSource& source, const std::string& stem);

// The classic runtime's error number for a failed write's errno: 61 a full medium, 70 no
// permission (a read-only medium among them), 75 any other file access error.
int fileErrorNumber(int error);

}  // namespace talvo::os
