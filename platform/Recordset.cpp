#include "Recordset.h"

#include <strings.h>

#include "RuntimeError.h"

namespace talvo {

Recordset::Recordset(std::vector<std::string> columns, std::vector<Variant> cells) {
    rows_ = columns.empty() ? 0 : cells.size() / columns.size();
    data_ = std::make_shared<Data>(Data{std::move(columns), std::move(cells)});
}

void Recordset::MoveNext() {
    if (Eof()) throw RuntimeError(RuntimeError::NoCurrentRecord, "BOF 或 EOF 中有一个是“真”，或者当前记录已被删除");
    ++position_;
}

const Variant& Recordset::Fields(const std::string& name) const {
    const auto& columns = data_->columns;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (strcasecmp(columns[c].c_str(), name.c_str()) != 0) continue;
        if (Eof())
            throw RuntimeError(RuntimeError::NoCurrentRecord,
                               "BOF 或 EOF 中有一个是“真”，或者当前记录已被删除");
        return data_->cells[position_ * columns.size() + c];
    }
    throw RuntimeError(RuntimeError::ItemNotFound, "在对应所需名称或序数的集合中，未找到项目：" + name);
}

}  // namespace talvo
