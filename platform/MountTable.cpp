/*
 * Reads the text of a mount table with libmount from an in-memory stream and keeps, for each mount
 * point, only the last entry the table gives for it. The three deleters make sure the stream,
 * table and iterator are released on every return and throw.
 */
#include "MountTable.h"

#include <libmount/libmount.h>

#include <cstdio>
#include <memory>
#include <new>

namespace talvo {

namespace {

struct TableRelease {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IteratorRelease {
    void operator()(libmnt_iter* iterator) const { mnt_free_iter(iterator); }
};
struct StreamClose {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};

// A missing field becomes empty, so an entry lacking a mount point or type is dropped below.
std::string field(const char* text) {
    return text ? text : "";
}

}  // namespace

std::vector<Mount> parseMountTable(const std::string& text) {
    std::vector<Mount> mounts;
    if (text.empty())
        return mounts;
    // fmemopen reads the buffer in place and never writes to it in mode "r".
    std::unique_ptr<std::FILE, StreamClose> stream(
        ::fmemopen(const_cast<char*>(text.data()), text.size(), "r"));
    std::unique_ptr<libmnt_table, TableRelease> table(mnt_new_table());
    std::unique_ptr<libmnt_iter, IteratorRelease> iterator(mnt_new_iter(MNT_ITER_FORWARD));
    // Any of the three failing to be made is reported as a shortage of memory.
    if (!stream || !table || !iterator)
        throw std::bad_alloc();
    // libmount leaves out a line it cannot read; the rest of the table still maps.
    if (mnt_table_parse_stream(table.get(), stream.get(), "/proc/self/mounts") != 0)
        return mounts;

    libmnt_fs* entry = nullptr;
    while (mnt_table_next_fs(table.get(), iterator.get(), &entry) == 0) {
        Mount m;
        m.device = field(mnt_fs_get_source(entry));
        m.mountPoint = field(mnt_fs_get_target(entry));
        m.fsType = field(mnt_fs_get_fstype(entry));
        if (m.mountPoint.empty() || m.fsType.empty())
            continue;
        // The earlier entry is removed and the later one appended. For "/mnt", then "/a", then
        // "/mnt" again, the result is "/a", then the second "/mnt".
        std::erase_if(mounts, [&](const Mount& old) { return old.mountPoint == m.mountPoint; });
        mounts.push_back(std::move(m));
    }
    return mounts;
}

}  // namespace talvo
