#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace talvo::update {

// Creates a file that did not exist, for writing, under the first free name of stem + extension,
// stem-2 + extension, stem-3 + extension, ...; never opens an existing file. Returns the
// descriptor and sets path, or -1 with errno set.
int createNewFile(const std::string& stem, const std::string& extension, std::string& path);

// Writes every byte, again after an interrupted write; false with errno set on failure.
bool writeAll(int fd, const char* data, size_t size);
// Reads a whole file from its start, chunk after chunk, again after an interrupted read, and
// hands each chunk on; false on a read error (errno set) or when `chunk` answers false.
bool readEach(int fd, const std::function<bool(const char* data, size_t size)>& chunk);
// A failed write's errno in the clerk's words, and the classic runtime's error number for it.
std::string writeFailureReason(int error);
int writeFailureNumber(int error);

}  // namespace talvo::update
