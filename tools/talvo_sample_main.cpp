// talvo-sample FOLDER [--persons N] [--seed S]: writes a sample payroll database FOLDER/zod.mdb.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SampleGenerator.h"
#include "platform/RuntimeError.h"

namespace {

int usage() {
    std::fprintf(stderr, "用法：talvo-sample 文件夹 [--persons 人数] [--seed 种子]\n");
    // Every argument error ends here with this code, before any file is created.
    return 64;
}

bool parseNumber(const char* text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    // Accepts only a whole base-10 number: empty text or trailing characters such as "12x" fail.
    return end && *end == '\0' && end != text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    talvo::sample::SampleOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        long long value = 0;
        // An option given as the last argument has no value and falls through to the branches
        // below, where its "--" prefix sends it to usage.
        if ((arg == "--persons" || arg == "--seed") && i + 1 < argc) {
            // Negative values are refused; 0 persons is accepted and gives a file with only the
            // fixed rows.
            if (!parseNumber(argv[++i], value) || value < 0)
                return usage();
            if (arg == "--persons")
                options.persons = static_cast<long>(value);
            else
                options.seed = static_cast<uint64_t>(value);
        } else if (folder.empty() && arg.rfind("--", 0) != 0) {
            folder = arg;
        } else {
            return usage();
        }
    }
    if (folder.empty())
        return usage();
    try {
        auto start = std::chrono::steady_clock::now();
        auto summary = talvo::sample::writeSample(folder, options);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %ld 人, %ld 条工资变动记录, %.2f 秒\n", summary.path.c_str(),
                    summary.persons, summary.changeRecords, seconds);
        return 0;
    } catch (const talvo::RuntimeError& e) {
        std::fprintf(stderr, "错误 %d：%s\n", e.number(), e.text().c_str());
        return 1;
    }
}
