/*
 * Tests statementShape, which turns quoted values into ? and returns them unquoted, with shared
 * telling whether the result can stand for the text. A doubled quote comes back single, as 'it''s'
 * gives it's, and a quote inside a double-quoted name starts no value.
 */
#include <gtest/gtest.h>

#include "platform/StatementShape.h"

using talvo::statementShape;
using Literals = std::vector<std::string>;

// In the second case the 'a' before as x stays in the text while c='d' becomes a parameter.
TEST(StatementShape, QuotedValuesBecomeParametersWhereNoNameDependsOnThem) {
    struct Case {
        std::string sql, shape;
        Literals literals;
    } cases[] = {
        {"select * from gzbd where 序号='12' and 执行年月='2010.07'and 变化原因='津贴补贴'",
         "select * from gzbd where 序号=? and 执行年月=?and 变化原因=?",
         {"12", "2010.07", "津贴补贴"}},
        {"select 'a' as x, b from t where c='d' order by 1",
         "select 'a' as x, b from t where c=? order by 1",
         {"d"}},
        {"select * from dab order by 序号", "select * from dab order by 序号", {}},
        {"Insert into t(a,b) Values ('it''s','')", "Insert into t(a,b) Values (?,?)", {"it's", ""}},
        {"Update dab Set 津贴='1650.00',合计='3150.00' Where 序号='O''Neil'",
         "Update dab Set 津贴=?,合计=? Where 序号=?",
         {"1650.00", "3150.00", "O'Neil"}},
        {"delete from jtwj where 执行年月='2010.07'",
         "delete from jtwj where 执行年月=?",
         {"2010.07"}},
        {"select * from \"it's\" where a='b'", "select * from \"it's\" where a=?", {"b"}},
        {"  SELECT * FROM t WHERE a='-- not a comment'",
         "  SELECT * FROM t WHERE a=?",
         {"-- not a comment"}},
    };
    for (const auto& c : cases) {
        auto shape = statementShape(c.sql);
        EXPECT_TRUE(shape.shared) << c.sql;
        EXPECT_EQ(shape.sql, c.shape);
        EXPECT_EQ(shape.literals, c.literals) << c.sql;
    }
}

TEST(StatementShape, OtherTextsAreLeftToTheEngineAsTheyAre) {
    for (const char* sql :
         {"PRAGMA key='x'", "CREATE TABLE t (a TEXT DEFAULT '')", "select * from t where a=x'00'",
          "select * from t where a=?", "select * from t where a=:v", "select 1 -- note",
          "select /* note */ 1", "select * from t where a='unterminated", "BEGIN", ""})
        EXPECT_FALSE(statementShape(sql).shared) << sql;
}
