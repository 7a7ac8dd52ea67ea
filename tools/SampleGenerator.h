#pragma once

#include <cstdint>
#include <string>

namespace talvo::sample {

struct SampleOptions {
    long persons = 200;
    uint64_t seed = 1;
};

struct SampleSummary {
    std::string path;
    long persons = 0;
    long changeRecords = 0;
};

// Writes FOLDER/zod.mdb: a payroll database with persons of several units, categories and
// positions (the trainee periods and a few positions outside the standard among them) and
// salary histories from 2006 to 2012. The same seed gives the same file contents. Refuses to
// overwrite an existing file.
SampleSummary writeSample(const std::string& folder, const SampleOptions& options);

}  // namespace talvo::sample
