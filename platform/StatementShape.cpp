#include "StatementShape.h"

#include "AsciiText.h"

namespace talvo {

namespace {

constexpr size_t maxParameters = 999;  // SQLITE_MAX_VARIABLE_NUMBER of the engine's build

}  // namespace

StatementShape statementShape(const std::string& sql) {
    StatementShape shape;
    size_t start = skipSqlBlanks(sql, 0);
    bool select = keywordAt(sql, start, "select");
    if (!select && !keywordAt(sql, start, "insert") && !keywordAt(sql, start, "update") &&
        !keywordAt(sql, start, "delete"))
        return shape;

    bool takeLiterals = !select;
    shape.sql.reserve(sql.size());
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'') {
            if (i > 0 && (sql[i - 1] == 'x' || sql[i - 1] == 'X') &&
                (i < 2 || !isWordChar(sql[i - 2])))
                return {};  // a blob literal
            std::string value;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= sql.size())
                    return {};  // unterminated: let the engine say so
                if (sql[j] == '\'') {
                    if (j + 1 < sql.size() && sql[j + 1] == '\'') {
                        value += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                value += sql[j];
            }
            if (takeLiterals) {
                shape.sql += '?';
                shape.literals.push_back(std::move(value));
            } else {
                shape.sql.append(sql, i, j - i + 1);
            }
            i = j;
            continue;
        }
        if (c == '"' || c == '[' || c == '`') {  // a quoted name: copied as it is
            char close = c == '[' ? ']' : c;
            size_t j = sql.find(close, i + 1);
            if (j == std::string::npos)
                return {};
            shape.sql.append(sql, i, j - i + 1);
            i = j;
            continue;
        }
        if (c == '?' || c == ':' || c == '@' || c == '$' ||
            (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') ||
            (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*'))
            return {};
        if (select && !takeLiterals && keywordAt(sql, i, "where"))
            takeLiterals = true;
        shape.sql += c;
    }
    if (shape.literals.size() > maxParameters)
        return {};
    shape.shared = true;
    return shape;
}

}  // namespace talvo
