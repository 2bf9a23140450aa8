#include "ModuleIndexes.h"

QString ModuleIndex::statement() const
{
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(name, table, columns);
}

const QList<ModuleIndex> &moduleIndexes()
{
    static const QList<ModuleIndex> indexes = {
        // A tree level, and whether a row has children: the rows of one parent, in code order.
        {QStringLiteral("IX_CFB_ORIGIN_PARENT"), QStringLiteral("CFB_ORIGIN"), QStringLiteral("Inc, Parent, Id")},
        {QStringLiteral("IX_CFB_ORGANISE_PARENT"), QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc, Parent, Id")},
        {QStringLiteral("IX_CFB_PROJECT_PARENT"), QStringLiteral("CFB_PROJECT"), QStringLiteral("Inc, Parent, Id")},
        {QStringLiteral("IX_CFB_BUDITEM_PARENT"), QStringLiteral("CFB_BUDITEM"), QStringLiteral("Inc, Parent, Id")},
        // The funding sources organisations use (used ids of the source editor).
        {QStringLiteral("IX_CFB_ORGANISE_ORI"), QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc, Ori_Id")},
        // Budget lines: one organisation's rows (and a group's by Id prefix) for a year, in
        // the order of its sheet, so that its sums by project and item need not read the
        // project index over the whole unit; whether an organisation, project or item is
        // used; the latter three also serve the foreign keys when a code row is deleted. The
        // first year of the unit's data. (Databases made before keep the narrower
        // IX_CFB_BUDEXT_ORG beside it.)
        {QStringLiteral("IX_CFB_BUDEXT_CELL"), QStringLiteral("CFB_BUDEXT"), QStringLiteral("Inc, Org_Id, IsYear, Pro_Id, Item_Id")},
        {QStringLiteral("IX_CFB_BUDEXT_PRO"), QStringLiteral("CFB_BUDEXT"), QStringLiteral("Inc, Pro_Id")},
        {QStringLiteral("IX_CFB_BUDEXT_ITEM"), QStringLiteral("CFB_BUDEXT"), QStringLiteral("Inc, Item_Id")},
        {QStringLiteral("IX_CFB_BUDEXT_YEAR"), QStringLiteral("CFB_BUDEXT"), QStringLiteral("Inc, IsYear")},
        // A year's detail lines (Num > 0) in both amount tables: the reports' notes, a tenth
        // of the year's rows, without walking the whole unit.
        {QStringLiteral("IX_CFB_BUDEXT_LINE"), QStringLiteral("CFB_BUDEXT"), QStringLiteral("Inc, IsYear, Num")},
        {QStringLiteral("IX_CFB_ORIEXT_LINE"), QStringLiteral("CFB_ORIEXT"), QStringLiteral("Inc, IsYear, Num")},
        // Amounts by source. The reports' sums of a year by item (and organisation) read the
        // first alone, in the order of their groups: no sort of the year's rows; the line
        // number lets the sums of detail lines alone read it too. The second gives one
        // organisation's rows for a year and serves the foreign key; the sums by organisation
        // walk it and read the rows, as a covering copy ordered by organisation cost every
        // save a sixth more for under a tenth on those reports. Then the sources in use.
        {QStringLiteral("IX_CFB_ORIEXT_ITEMSUM"), QStringLiteral("CFB_ORIEXT"),
         QStringLiteral("Inc, IsYear, Item_Id, Org_Id, Pro_Id, Ori_Id, Num, MoneyData")},
        {QStringLiteral("IX_CFB_ORIEXT_ORG"), QStringLiteral("CFB_ORIEXT"), QStringLiteral("Inc, Org_Id, IsYear")},
        {QStringLiteral("IX_CFB_ORIEXT_ORI"), QStringLiteral("CFB_ORIEXT"), QStringLiteral("Inc, Ori_Id")},
        // History: the removal of old versions by time (the versions of one organisation and
        // year are its primary key), and one version's kept rows.
        {QStringLiteral("IX_CFB_BUDHIST_TIME"), QStringLiteral("CFB_BUDHIST"), QStringLiteral("Inc, SavedAt")},
        {QStringLiteral("IX_CFB_BUDHISTROW_VER"), QStringLiteral("CFB_BUDHISTROW"),
         QStringLiteral("Inc, Org_Id, IsYear, Version")},
    };
    return indexes;
}

QList<ModuleIndex> moduleIndexesOf(const QString &table)
{
    QList<ModuleIndex> out;
    for (const ModuleIndex &index : moduleIndexes())
        if (index.table.compare(table, Qt::CaseInsensitive) == 0)
            out.append(index);
    return out;
}
