#include "UnitData.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <vector>

namespace bench {

UnitShape UnitShape::demo()
{
    UnitShape s;
    s.name = QStringLiteral("demo");
    s.topOrganisations = 2;
    s.groupsPerTop = 2;
    s.leafOrganisations = 24;
    s.itemClasses = 6;
    s.sectionsPerClass = 2;
    s.leafItems = 30;
    s.projectGroups = 3;
    s.leafProjects = 12;
    s.specialProjects = 3;
    s.sourceGroups = 3;
    s.sourcesPerGroup = 2;
    s.projectsPerOrganisation = 4;
    s.itemsPerOrganisation = 3;
    return s;
}

UnitShape UnitShape::large()
{
    UnitShape s;
    s.name = QStringLiteral("large");
    s.topOrganisations = 10;
    s.groupsPerTop = 4;
    s.leafOrganisations = 450;
    s.itemClasses = 10;
    s.sectionsPerClass = 4;
    s.leafItems = 250;
    s.projectGroups = 20;
    s.leafProjects = 180;
    s.specialProjects = 20;
    s.sourceGroups = 4;
    s.sourcesPerGroup = 7;
    s.projectsPerOrganisation = 45;
    s.itemsPerOrganisation = 50;
    s.bigProjects = 156;
    return s;
}

namespace {

// One INSERT of many rows at once, bound by position, in the caller's transaction.
class BulkInsert
{
public:
    BulkInsert(Connection &connection, const QString &table, const QStringList &columns)
        : m_db(connection.database()), m_table(table), m_columns(columns)
    {
        m_rowsPerStatement = 30000 / int(columns.size()) > 500 ? 500 : 30000 / int(columns.size());
        m_full = prepared(m_rowsPerStatement);
    }
    ~BulkInsert() { flush(); }

    void add(std::initializer_list<QVariant> values)
    {
        for (const QVariant &v : values)
            m_pending.push_back(v);
        if (qsizetype(m_pending.size()) == qsizetype(m_rowsPerStatement) * m_columns.size())
            run(*m_full, m_rowsPerStatement);
    }
    void flush()
    {
        const int rows = int(m_pending.size() / size_t(m_columns.size()));
        if (rows == 0)
            return;
        std::unique_ptr<QSqlQuery> tail = prepared(rows);
        run(*tail, rows);
    }
    qint64 rows() const { return m_written; }

private:
    std::unique_ptr<QSqlQuery> prepared(int rows)
    {
        QString one = QStringLiteral("(?") + QStringLiteral(",?").repeated(m_columns.size() - 1) + QLatin1Char(')');
        QStringList all(rows, one);
        auto q = std::make_unique<QSqlQuery>(m_db);
        if (!q->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                            .arg(m_table, m_columns.join(QLatin1Char(',')), all.join(QLatin1Char(',')))))
            qFatal("prepare failed: %s", qPrintable(q->lastError().text()));
        return q;
    }
    void run(QSqlQuery &q, int rows)
    {
        for (qsizetype i = 0; i < qsizetype(m_pending.size()); ++i)
            q.bindValue(int(i), m_pending[size_t(i)]);
        if (!q.exec())
            qFatal("insert into %s failed: %s", qPrintable(m_table), qPrintable(q.lastError().text()));
        m_pending.clear();
        m_written += rows;
    }

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement = 0;
    std::unique_ptr<QSqlQuery> m_full;
    std::vector<QVariant> m_pending;
    qint64 m_written = 0;
};

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
QString three(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

// A level below \a groups parents: child \a j goes under parent j % groups, as its
// (j / groups + 1)-th child.
struct Leaf
{
    int parent, own;
};
Leaf spread(int j, int groups) { return {j % groups, j / groups + 1}; }

} // namespace

UnitFacts writeUnit(Connection &connection, int inc, const UnitShape &s)
{
    UnitFacts facts;
    const QStringList codeColumns = {QStringLiteral("Inc"), QStringLiteral("Id"), QStringLiteral("Item"),
                                     QStringLiteral("Parent"), QStringLiteral("Name")};
    connection.beginTransaction();
    connection.execute(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (%1, 1, '全额拨款')").arg(inc));
    connection.execute(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (%1, 1, '预算科')").arg(inc));

    // Funding sources: groups "0G.", leaves "0G.LL."; the first leaf is pivotal.
    std::vector<QString> sourceLeaves;
    {
        BulkInsert ins(connection, QStringLiteral("CFB_ORIGIN"), codeColumns + QStringList{QStringLiteral("IsClass"), QStringLiteral("IsPivotal")});
        for (int g = 1; g <= s.sourceGroups; ++g) {
            const QString group = two(g) + QLatin1Char('.');
            ins.add({inc, group, two(g), QStringLiteral("."), QStringLiteral("资金来源%1").arg(g), 1, 0});
            for (int l = 1; l <= s.sourcesPerGroup; ++l) {
                const QString id = group + two(l) + QLatin1Char('.');
                sourceLeaves.push_back(id);
                ins.add({inc, id, two(l), group, QStringLiteral("来源%1").arg(id), 0, g == 1 && l == 1 ? 1 : 0});
            }
        }
    }

    // Items: 类 "2CC.", 款 "2CC.SS.", 项 "2CC.SS.LL.".
    std::vector<QString> itemLeaves;
    {
        BulkInsert ins(connection, QStringLiteral("CFB_BUDITEM"), codeColumns + QStringList{QStringLiteral("IsIn"), QStringLiteral("IsClass")});
        std::vector<QString> sections;
        for (int c = 1; c <= s.itemClasses; ++c) {
            const QString cls = QStringLiteral("2%1.").arg(two(c));
            ins.add({inc, cls, QStringLiteral("2") + two(c), QStringLiteral("."), QStringLiteral("支出类%1").arg(c), 0, 1});
            for (int k = 1; k <= s.sectionsPerClass; ++k) {
                sections.push_back(cls + two(k) + QLatin1Char('.'));
                ins.add({inc, sections.back(), two(k), cls, QStringLiteral("支出款%1").arg(sections.back()), 0, 1});
            }
        }
        for (int j = 0; j < s.leafItems; ++j) {
            const Leaf leaf = spread(j, int(sections.size()));
            const QString id = sections[size_t(leaf.parent)] + two(leaf.own) + QLatin1Char('.');
            itemLeaves.push_back(id);
            ins.add({inc, id, two(leaf.own), sections[size_t(leaf.parent)], QStringLiteral("支出项%1").arg(id), 0, 0});
        }
    }

    // Projects: groups "GG.", leaves "GG.LLL."; the first leaves are special.
    std::vector<QString> projectLeaves;
    std::vector<bool> special;
    {
        BulkInsert ins(connection, QStringLiteral("CFB_PROJECT"), codeColumns + QStringList{QStringLiteral("IsClass"), QStringLiteral("IsSpecial")});
        for (int g = 1; g <= s.projectGroups; ++g)
            ins.add({inc, two(g) + QLatin1Char('.'), two(g), QStringLiteral("."), QStringLiteral("项目类%1").arg(g), 1, 0});
        for (int j = 0; j < s.leafProjects; ++j) {
            const Leaf leaf = spread(j, s.projectGroups);
            const QString group = two(leaf.parent + 1) + QLatin1Char('.');
            const QString id = group + three(leaf.own) + QLatin1Char('.');
            projectLeaves.push_back(id);
            special.push_back(j < s.specialProjects);
            ins.add({inc, id, three(leaf.own), group, QStringLiteral("项目%1").arg(id), 0, j < s.specialProjects ? 1 : 0});
        }
    }

    // Organisations: "TT.", "TT.G.", "TT.G.LLL."; each leaf has a source of its own.
    std::vector<QString> orgLeaves;
    std::vector<QString> ownSource;
    {
        BulkInsert ins(connection, QStringLiteral("CFB_ORGANISE"),
                       codeColumns + QStringList{QStringLiteral("IsClass"), QStringLiteral("Fend_Id"), QStringLiteral("Dept_Id"),
                                                 QStringLiteral("Ori_Id")});
        std::vector<QString> groups;
        for (int t = 1; t <= s.topOrganisations; ++t) {
            const QString top = two(t) + QLatin1Char('.');
            ins.add({inc, top, two(t), QStringLiteral("."), QStringLiteral("主管部门%1").arg(t), 1, 1, 1, sourceLeaves[0]});
            for (int g = 1; g <= s.groupsPerTop; ++g) {
                groups.push_back(top + QString::number(g) + QLatin1Char('.'));
                ins.add({inc, groups.back(), QString::number(g), top, QStringLiteral("部门%1").arg(groups.back()), 1, 1, 1,
                         sourceLeaves[0]});
            }
        }
        for (int j = 0; j < s.leafOrganisations; ++j) {
            const Leaf leaf = spread(j, int(groups.size()));
            const QString id = groups[size_t(leaf.parent)] + three(leaf.own) + QLatin1Char('.');
            orgLeaves.push_back(id);
            ownSource.push_back(sourceLeaves[size_t(j) % sourceLeaves.size()]);
            ins.add({inc, id, three(leaf.own), groups[size_t(leaf.parent)], QStringLiteral("预算单位%1").arg(id), 0, 1, 1,
                     ownSource.back()});
        }
    }

    // Budget lines and their split: one CFB_ORIEXT row per CFB_BUDEXT row.
    {
        BulkInsert ext(connection, QStringLiteral("CFB_BUDEXT"),
                       {QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("Org_Id"), QStringLiteral("Pro_Id"),
                        QStringLiteral("Item_Id"), QStringLiteral("Num"), QStringLiteral("AskMoney"), QStringLiteral("MoneyData"),
                        QStringLiteral("Explain"), QStringLiteral("RowIdent")});
        BulkInsert ori(connection, QStringLiteral("CFB_ORIEXT"),
                       {QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("Num"), QStringLiteral("Org_Id"),
                        QStringLiteral("Pro_Id"), QStringLiteral("Item_Id"), QStringLiteral("Ori_Id"), QStringLiteral("MoneyData"),
                        QStringLiteral("RowIdent")});
        BulkInsert main(connection, QStringLiteral("CFB_BUDMAIN"),
                        {QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("Org_Id"), QStringLiteral("Pro_Id"),
                         QStringLiteral("Explain")});
        const QVariant noText(QMetaType::fromType<QString>());
        for (int year : {ThisYear - 1, ThisYear}) {
            for (int o = 0; o < s.leafOrganisations; ++o) {
                const QString &org = orgLeaves[size_t(o)];
                const bool big = o == 0 && s.bigProjects > 0;
                std::vector<int> projects, items;
                if (big) {
                    for (int p = s.specialProjects; p < s.specialProjects + s.bigProjects; ++p)
                        projects.push_back(p);
                    for (int i = 0; i < 64; ++i)
                        items.push_back(i);
                } else {
                    for (int k = 0; k < s.projectsPerOrganisation; ++k)
                        projects.push_back((o * 7 + k) % s.leafProjects);
                    for (int k = 0; k < s.itemsPerOrganisation; ++k)
                        items.push_back((o * 11 + k) % s.leafItems);
                }
                const auto line = [&](int p, int i, int num) {
                    const qint64 ask = 1000 + qint64((o * 31 + p * 17 + i * 13 + year) % 9000) * 100;
                    const qint64 money = ask - qint64((p + i) % 7) * 100;
                    const QString rowIdent = org + QLatin1Char('|') + QString::number(num);
                    const QString &pro = projectLeaves[size_t(p)];
                    const QString &item = itemLeaves[size_t(i)];
                    ext.add({inc, year, org, pro, item, num, ask, money,
                             num > 0 ? QVariant(QStringLiteral("明细%1").arg(num)) : noText, rowIdent});
                    ori.add({inc, year, num, org, pro, item, ownSource[size_t(o)], money, rowIdent});
                    if (year == ThisYear && o == 0)
                        ++facts.bigCells;
                };
                for (int p : projects) {
                    main.add({inc, year, org, projectLeaves[size_t(p)], QStringLiteral("说明%1").arg(p)});
                    for (int i : items)
                        line(p, i, special[size_t(p)] ? 1 : 0);
                }
                if (big) // four special projects with four detail lines each
                    for (int p = 0; p < 4 && p < s.specialProjects; ++p) {
                        main.add({inc, year, org, projectLeaves[size_t(p)], QStringLiteral("说明%1").arg(p)});
                        for (int num = 1; num <= 4; ++num)
                            line(p, num, num);
                    }
            }
        }
        ext.flush();
        ori.flush();
        facts.budgetLinesPerYear = ext.rows() / 2;
    }
    connection.commit();
    facts.typicalOrganisation = orgLeaves.size() > 1 ? orgLeaves[1] : orgLeaves[0];
    facts.bigOrganisation = s.bigProjects > 0 ? orgLeaves[0] : QString();
    if (s.bigProjects == 0)
        facts.bigCells = 0;
    return facts;
}

} // namespace bench
