#pragma once

#include <memory>
#include <string>

namespace talvo::os {

// The calls that put a file's bytes and names on the medium for good. Tests install one of
// their own to see a sync fail or a copy come back other than it was written.
class Medium {
  public:
    virtual ~Medium() = default;

    // fsync(2): 0, or -1 with errno set.
    virtual int sync(int fd) const;
    // Gives `from` the name `to` unless `to` exists (then EEXIST): 0, or -1 with errno set.
    virtual int renameNoReplace(const std::string& from, const std::string& to) const;
    // Gives `from` the name `to` in one step, replacing what is there: 0, or -1 with errno.
    virtual int renameReplacing(const std::string& from, const std::string& to) const;

    // The medium every file here is written through from now on.
    static std::shared_ptr<const Medium> current();
    static void install(std::shared_ptr<const Medium> medium);
};

}  // namespace talvo::os
