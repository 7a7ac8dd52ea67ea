#include "ReportReading.h"

#include <algorithm>
#include <filesystem>

#include "TempFolder.h"

namespace talvo::test {

std::vector<Rows> readCsv(const std::string& path, std::string* bom) {
    std::string text = readFileBytes(path);
    if (bom)
        *bom = text.substr(0, 3);
    std::vector<Rows> rows;
    Rows row;
    std::string cell;
    bool quoted = false, any = false;
    for (size_t i = 3; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                cell += text[++i];
            else if (c == '"')
                quoted = false;
            else
                cell += c;
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            row.push_back(cell);
            cell.clear();
        } else if (c == '\r') {
        } else if (c == '\n') {
            if (!cell.empty() || !row.empty() || any)
                row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell += c;
            any = true;
        }
    }
    return rows;
}

std::vector<std::string> outcomeOf(const std::vector<Rows>& csv) {
    auto heading = std::find(csv.rbegin(), csv.rend(), Rows{"更新结果"});
    std::vector<std::string> lines;
    for (auto it = heading.base(); heading != csv.rend() && it != csv.end(); ++it)
        lines.push_back(it->empty() ? "" : it->front());
    return lines;
}

std::vector<std::string> reportNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename();
        if (name.rfind("津贴更新", 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace talvo::test
