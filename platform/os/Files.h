#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace talvo::os {

// Creates a file that did not exist, for writing, under the first free name of stem + extension,
// stem-2 + extension, stem-3 + extension, ...; never opens an existing file. Returns the
// descriptor and sets path, or -1 with errno set.
int createNewFile(const std::string& stem, const std::string& extension, std::string& path);

// Writes every byte, again after an interrupted write; false with errno set on failure.
bool writeAll(int fd, const char* data, size_t size);
// Reads a whole file from its start, chunk after chunk, again after an interrupted read, and
// hands each chunk on; false on a read error (errno set) or when `chunk` answers false.
bool readEach(int fd, const std::function<bool(const char* data, size_t size)>& chunk);
// The same for a file by its path, opened for reading only.
bool readEachOf(const std::string& path,
                const std::function<bool(const char* data, size_t size)>& chunk);

// Syncs the folder that holds `path`, so that a name made or changed in it reaches the medium:
// 0 or errno. A file system that cannot sync a folder (EINVAL) has nothing more to do.
int syncFolderOf(const std::string& path);

// Drops a file's clean pages from the page cache, so that what is read next comes from the
// medium. Advice only: a file system may keep them, but Linux drops clean pages of every local
// file system.
void forgetCachedPages(int fd);

}  // namespace talvo::os
