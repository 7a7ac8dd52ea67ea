/*
 * Scans a SELECT, INSERT, UPDATE or DELETE text once and copies it into a shape in which each
 * qualifying string literal becomes ?. Each such literal's undoubled value is saved in order.
 * copied marks where the text not yet appended begins, so unchanged stretches go into the shape in
 * one piece. Any construct the scan does not handle returns an empty, unshared shape.
 */
#include "StatementShape.h"

#include "AsciiText.h"

namespace talvo {

namespace {

constexpr size_t maxParameters = 999;  // SQLITE_MAX_VARIABLE_NUMBER of the engine's build

}  // namespace

StatementShape statementShape(const std::string& sql) {
    StatementShape shape;
    const size_t start = skipSqlBlanks(sql, 0);
    const bool select = keywordAt(sql, start, "select");
    if (!select && !keywordAt(sql, start, "insert") && !keywordAt(sql, start, "update") &&
        !keywordAt(sql, start, "delete"))
        return shape;

    // Other statements replace literals from the start; a SELECT waits for the first WHERE.
    bool takeLiterals = !select;
    shape.sql.reserve(sql.size());
    size_t copied = 0;  // sql[copied, i) is yet to be appended to the shape as it stands
    for (size_t i = start; i < sql.size(); ++i) {
        switch (sql[i]) {
            case '\'': {
                // An x or X before the quote that does not end a longer word opens a blob literal,
                // such as x'0A'.
                if (i > 0 && (sql[i - 1] == 'x' || sql[i - 1] == 'X') &&
                    (i < 2 || !isWordChar(sql[i - 2])))
                    return {};  // a blob literal
                // The literal's end: a quote not doubled.
                std::string value;
                size_t from = i + 1, end;
                for (;;) {
                    end = sql.find('\'', from);
                    if (end == std::string::npos)
                        return {};  // unterminated: let the engine say so
                    value.append(sql, from, end - from);
                    // A doubled quote belongs to the value: 'it''s' yields it's, and the search
                    // goes on after the pair.
                    if (end + 1 < sql.size() && sql[end + 1] == '\'') {
                        value += '\'';
                        from = end + 2;
                        continue;
                    }
                    break;
                }
                if (takeLiterals) {
                    shape.sql.append(sql, copied, i - copied);
                    shape.sql += '?';
                    shape.literals.push_back(std::move(value));
                    copied = end + 1;
                }
                // Even a literal that is kept is skipped whole, so a WHERE or comment mark inside
                // it is never read as SQL.
                i = end;
                break;
            }
            case '"':
            case '[':
            case '`': {  // a quoted name: kept as it is
                // A quoted name is skipped to its closing mark, ] for [, so quotes or keywords
                // inside it are not read as SQL.
                size_t end = sql.find(sql[i] == '[' ? ']' : sql[i], i + 1);
                if (end == std::string::npos)
                    return {};
                i = end;
                break;
            }
            case '?':
            case ':':
            case '@':
            case '$':
                return {};  // parameters of its own
            case '-':
            case '/':
                if (i + 1 < sql.size() && sql[i + 1] == (sql[i] == '-' ? '-' : '*'))
                    return {};  // a comment
                break;
            case 'w':
            case 'W':
                if (select && !takeLiterals && keywordAt(sql, i, "where"))
                    takeLiterals = true;
                break;
            default:
                break;
        }
    }
    shape.sql.append(sql, copied, std::string::npos);
    // More literals than the engine accepts as parameters leave the text unshared.
    if (shape.literals.size() > maxParameters)
        return {};
    shape.shared = true;
    return shape;
}

}  // namespace talvo
