/*
 * Checks how TitleLayout turns column titles, split into levels at "|", into header cells. Each
 * case sends its titles through levels() and layout() and compares the cells as short strings, so
 * their order counts as well as their content.
 */
#include "platform/widgets/TitleLayout.h"

#include <gtest/gtest.h>

namespace {

// A cell written as "text@level+span:first-last".
QString describe(const TitleCell &c)
{
    return QStringLiteral("%1@%2+%3:%4-%5").arg(c.text).arg(c.level).arg(c.levelSpan).arg(c.firstColumn).arg(c.lastColumn);
}

struct Case
{
    const char *name;
    QStringList titles;
    // Passed to layout() unchanged: -1 where nothing is frozen, 1 to part column 0 from column 1.
    int boundary;
    QStringList cells;
};

} // namespace

TEST(TitleLayout, MergesNeighboursSharingLeadingLevels)
{
    // Expected cells run level by level, left to right within a level. For "R|a|b" beside "R|c"
    // there are three levels: R covers columns 0-1, and c starts at level 1 and spans two rows to
    // reach the bottom.
    const std::vector<Case> cases = {
        {"single level", {"A", "B"}, -1, {"A@0+1:0-0", "B@0+1:1-1"}},
        {"shared first level", {"支出内容|编码", "支出内容|名称", "说明"}, -1,
         {"支出内容@0+1:0-1", "说明@0+2:2-2", "编码@1+1:0-0", "名称@1+1:1-1"}},
        {"equal last levels never merge", {"A|x", "A|x"}, -1, {"A@0+1:0-1", "x@1+1:0-0", "x@1+1:1-1"}},
        {"a one-level title beside a two-level one", {"A", "A|b"}, -1, {"A@0+2:0-0", "A@0+1:1-1", "b@1+1:1-1"}},
        {"three levels, second shared only where the first is",
         {"P|s|1", "P|s|2", "Q|s|3"}, -1,
         {"P@0+1:0-1", "Q@0+1:2-2", "s@1+1:0-1", "s@1+1:2-2", "1@2+1:0-0", "2@2+1:1-1", "3@2+1:2-2"}},
        {"shorter title reaches down", {"R|a|b", "R|c"}, -1, {"R@0+1:0-1", "a@1+1:0-0", "c@1+2:1-1", "b@2+1:0-0"}},
        {"no merge across the frozen boundary", {"G|a", "G|b"}, 1, {"G@0+1:0-0", "G@0+1:1-1", "a@1+1:0-0", "b@1+1:1-1"}},
        {"empty title", {""}, -1, {"@0+1:0-0"}},
    };
    for (const Case &c : cases) {
        QList<QStringList> titles;
        for (const QString &t : c.titles)
            titles.append(TitleLayout::levels(t));
        QStringList got;
        for (const TitleCell &cell : TitleLayout::layout(titles, c.boundary))
            got.append(describe(cell));
        EXPECT_EQ(got, c.cells) << c.name;
    }
}

TEST(TitleLayout, LevelCountIsTheDeepestTitle)
{
    // No titles still count as one level, not zero.
    EXPECT_EQ(TitleLayout::levelCount({}), 1);
    EXPECT_EQ(TitleLayout::levelCount({{"a"}, {"b", "c", "d"}, {"e", "f"}}), 3);
}
