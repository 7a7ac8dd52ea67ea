#pragma once

#include <string>

namespace talvo::update {

// Creates a file that did not exist, for writing, under the first free name of stem + extension,
// stem-2 + extension, stem-3 + extension, ...; never opens an existing file. Returns the
// descriptor and sets path, or -1 with errno set.
int createNewFile(const std::string& stem, const std::string& extension, std::string& path);

}  // namespace talvo::update
