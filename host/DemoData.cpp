/*
 * Fills an empty database with two accounting units of invented budget data and sets up the
 * operators who work on it. populate() does it all in one transaction: units, operators and rights
 * first, then populateUnit() for each unit, and last the marker that isDemoDatabase() looks for.
 * populateUnit() writes the code tables from the constant lists, then goes through the groups and
 * their members and derives the budget rows from a seeded Dice, so the amounts depend on the seed
 * and on the order of the draws. readPasswords() and setPasswords() serve the operators who sign
 * in with a password.
 */
#include "DemoData.h"

#include "Host.h"
#include "HostError.h"

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QFile>
#include <QRandomGenerator>

#include <memory>
#include <vector>

namespace {

// A small deterministic generator: the demo looks the same on every machine.
class Dice
{
public:
    // The seed must not be 0: shifting and combining 0 gives 0 again, so every draw would be 0 and
    // every range() its low end.
    explicit Dice(quint64 seed) : m_state(seed) {}
    // Each call moves the state on, so a draw that is added, dropped or moved changes the amounts
    // drawn after it in the same unit.
    quint64 next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    // Both ends are included: range(0, 8) takes the remainder by 9 and gives 0 to 8. high must not
    // be less than low; one less would already make the divisor 0.
    int range(int low, int high) { return low + int(next() % quint64(high - low + 1)); }

private:
    quint64 m_state;
};

// One INSERT statement run for many rows with parameters.
class Inserter
{
public:
    // The column names serve as parameter names too: Inc and Id give "(Inc, Id) VALUES (:Inc,
    // :Id)". The statement text is built once here, and later calls change only the parameters.
    Inserter(Connection &connection, const QString &table, const QStringList &columns)
        : m_columns(columns)
    {
        m_query.setConnection(&connection);
        QStringList params;
        for (const QString &column : columns)
            params.append(QLatin1Char(':') + column);
        m_query.addSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")),
                                                                              params.join(QStringLiteral(", "))));
    }
    // Values belong to columns by position, so a caller lists them in the order given to the
    // constructor. For a list that is too short the remaining columns get an invalid QVariant, and
    // surplus values are ignored.
    void operator()(const QVariantList &values)
    {
        for (int i = 0; i < m_columns.size(); ++i)
            m_query.setParam(m_columns[i], values.value(i));
        m_query.execSql();
    }

private:
    QStringList m_columns;
    Query m_query;
};

// The parent is not stored, because populateUnit() derives it from the code. Names are UTF-8 text
// and have to be read with fromUtf8(); the codes are plain ASCII.
struct ItemNode { const char *code; const char *name; };

// 类 / 款 / 项 of the government expenditure classification, as "code name" with the
// level given by the code's length (3, 5, 7 digits).
const std::vector<ItemNode> &expenditureItems()
{
    static const std::vector<ItemNode> items = {
        {"201", "一般公共服务支出"},
        {"20101", "人大事务"}, {"2010101", "行政运行"}, {"2010102", "一般行政管理事务"}, {"2010104", "人大会议"},
        {"20103", "政府办公厅（室）及相关机构事务"}, {"2010301", "行政运行"}, {"2010302", "一般行政管理事务"}, {"2010350", "事业运行"},
        {"20106", "财政事务"}, {"2010601", "行政运行"}, {"2010602", "一般行政管理事务"}, {"2010607", "信息化建设"},
        {"204", "公共安全支出"},
        {"20402", "公安"}, {"2040201", "行政运行"}, {"2040219", "信息化建设"}, {"2040220", "执法办案"},
        {"20404", "检察"}, {"2040401", "行政运行"},
        {"205", "教育支出"},
        {"20501", "教育管理事务"}, {"2050101", "行政运行"},
        {"20502", "普通教育"}, {"2050201", "学前教育"}, {"2050202", "小学教育"}, {"2050203", "初中教育"}, {"2050204", "高中教育"},
        {"207", "文化旅游体育与传媒支出"},
        {"20701", "文化和旅游"}, {"2070101", "行政运行"}, {"2070104", "图书馆"}, {"2070109", "群众文化"},
        {"208", "社会保障和就业支出"},
        {"20802", "民政管理事务"}, {"2080201", "行政运行"},
        {"20805", "行政事业单位养老支出"}, {"2080505", "机关事业单位基本养老保险缴费支出"}, {"2080506", "机关事业单位职业年金缴费支出"},
        {"210", "卫生健康支出"},
        {"21002", "公立医院"}, {"2100201", "综合医院"}, {"2100202", "中医（民族）医院"},
        {"21003", "基层医疗卫生机构"}, {"2100302", "乡镇卫生院"},
        {"21004", "公共卫生"}, {"2100401", "疾病预防控制机构"},
        {"212", "城乡社区支出"},
        {"21201", "城乡社区管理事务"}, {"2120101", "行政运行"}, {"2120104", "城管执法"},
        {"21205", "城乡社区环境卫生"}, {"2120501", "城乡社区环境卫生"},
        {"213", "农林水支出"},
        {"21301", "农业农村"}, {"2130101", "行政运行"}, {"2130104", "事业运行"}, {"2130122", "农业生产发展"},
        {"21302", "林业和草原"}, {"2130234", "林业草原防灾减灾"},
        {"221", "住房保障支出"},
        {"22102", "住房改革支出"}, {"2210201", "住房公积金"}, {"2210203", "购房补贴"},
    };
    return items;
}

// The tree Id of a classification code: "2010101" -> "201.01.01.".
QString itemId(const QString &code)
{
    // The first level takes three digits and each further one two, so "20101" becomes "201." and
    // then "201.01.". The closing dot makes a parent's Id a prefix of the Ids below it.
    QString id = code.left(3) + QLatin1Char('.');
    for (int i = 3; i < code.size(); i += 2)
        id += code.mid(i, 2) + QLatin1Char('.');
    return id;
}

// An id is the parent's id followed by item and a dot: "01." and "03" give "01.03.". The parent
// "." marks the top level. populateUnit() names "01.01.", "01.03." and "03.01." directly in its
// rows, so those three must keep their ids.
struct Source { const char *id; const char *item; const char *parent; const char *name; bool isClass; bool pivotal; };
const std::vector<Source> &sources()
{
    static const std::vector<Source> list = {
        {"01.", "01", ".", "一般公共预算", true, false},
        {"01.01.", "01", "01.", "财政拨款", false, true},
        {"01.02.", "02", "01.", "上级补助收入", false, false},
        {"01.03.", "03", "01.", "专项转移支付", false, true},
        {"02.", "02", ".", "政府性基金", true, false},
        {"02.01.", "01", "02.", "国有土地使用权出让收入", false, false},
        {"02.02.", "02", "02.", "城市基础设施配套费", false, false},
        {"03.", "03", ".", "纳入专户管理的非税收入", true, false},
        {"03.01.", "01", "03.", "行政事业性收费", false, false},
        {"03.02.", "02", "03.", "其他非税收入", false, false},
    };
    return list;
}

// The ids are built as in Source, while code is a number of its own. populateUnit() refers to
// "01.01." to "01.03." and "02.01." to "02.04." literally, so renumbering here has to be repeated
// there. The fend of "01.03." is 2, the same value an organisation needs to get rows for that
// project.
struct Project { const char *id; const char *item; const char *code; const char *parent; const char *name; bool isClass; bool special; int fend; };
const std::vector<Project> &projects()
{
    static const std::vector<Project> list = {
        {"01.", "01", "301", ".", "基本支出", true, false, 0},
        {"01.01.", "01", "30101", "01.", "人员经费", false, false, 0},
        {"01.02.", "02", "30201", "01.", "日常公用经费", false, false, 0},
        {"01.03.", "03", "30301", "01.", "差额单位经费补助", false, false, 2},
        {"02.", "02", "310", ".", "项目支出", true, false, 0},
        {"02.01.", "01", "31001", "02.", "专项业务费", false, false, 0},
        {"02.02.", "02", "31002", "02.", "设备购置", false, true, 0},
        {"02.03.", "03", "31003", "02.", "信息化建设", false, true, 0},
        {"02.04.", "04", "31004", "02.", "房屋维修改造", false, true, 0},
        {"02.05.", "05", "31005", "02.", "会议及培训", false, false, 0},
    };
    return list;
}

// A unit takes its towns from the front of this list, so the order decides which ones the smaller
// unit has, and the 20 entries are the upper limit for UnitPlan::towns.
const QStringList &towns()
{
    static const QStringList list = {
        QStringLiteral("城关镇"), QStringLiteral("东关镇"), QStringLiteral("西河镇"), QStringLiteral("南山镇"),
        QStringLiteral("北湖镇"), QStringLiteral("青石镇"), QStringLiteral("白沙镇"), QStringLiteral("龙泉镇"),
        QStringLiteral("桃源镇"), QStringLiteral("清水镇"), QStringLiteral("石桥镇"), QStringLiteral("新华镇"),
        QStringLiteral("红旗镇"), QStringLiteral("和平镇"), QStringLiteral("永安镇"), QStringLiteral("长乐镇"),
        QStringLiteral("太平镇"), QStringLiteral("兴隆镇"), QStringLiteral("福山镇"), QStringLiteral("金川镇"),
    };
    return list;
}

// Both units use this list in full, whatever their number of towns.
const QStringList &streets()
{
    static const QStringList list = {
        QStringLiteral("东城街道"), QStringLiteral("西城街道"), QStringLiteral("南苑街道"), QStringLiteral("北苑街道"),
        QStringLiteral("中山街道"), QStringLiteral("人民路街道"), QStringLiteral("解放路街道"), QStringLiteral("建设路街道"),
    };
    return list;
}

// An organisation group: its members, department, support mode and the items its money
// goes to.
struct Group
{
    QString name;
    // The Id of a CFB_DEPT row, 1 to 5 as populateUnit() writes them.
    int dept = 1;
    // The Id of a CFB_FEND row, 1 to 3. It also steers the budget: 2 adds rows for project
    // "01.03.", and 3 changes the organisation's own source to "03.01.".
    int fend = 1;
    bool departmental = true;
    // The position of a member gives its Id and decides which projects it gets, so inserting a
    // name in the middle changes the data of those behind it.
    QStringList members;
    // At least one code is required, since items[0] is read unchecked; the second falls back to
    // the first. Each should be a seven-digit code from expenditureItems(), or the budget rows
    // point to no item. The first must not be 2080505 or 2210201, which populateUnit() adds to the
    // same project itself.
    QStringList items; ///< classification codes of the group's running costs
};

// Unit-wide organisations get level in front of their names ("市" and "财政局" give "市财政局"), while
// those of towns and streets start with the place's name. The number of towns therefore sets the
// size: education has 8 + 3 * 20 = 68 members with 20 towns and 8 + 3 * 6 = 26 with 6.
QList<Group> groups(const QString &level, int townCount)
{
    // mid() returns what there is when townCount is larger than the list, so too large a number
    // just gives all the towns.
    const QStringList someTowns = towns().mid(0, townCount);
    const auto each = [](const QStringList &places, const QString &suffix) {
        QStringList result;
        for (const QString &place : places)
            result.append(place + suffix);
        return result;
    };
    const auto prefixed = [&](const QStringList &names) {
        QStringList result;
        for (const QString &name : names)
            result.append(level + name);
        return result;
    };
    QList<Group> list;
    list.append({QStringLiteral("党政机关"), 1, 1, true,
                 prefixed({QStringLiteral("委办公室"), QStringLiteral("政府办公室"), QStringLiteral("人大常委会办公室"),
                           QStringLiteral("政协办公室"), QStringLiteral("纪委监委"), QStringLiteral("委组织部"),
                           QStringLiteral("委宣传部"), QStringLiteral("委统战部"), QStringLiteral("发展和改革委员会"),
                           QStringLiteral("财政局"), QStringLiteral("审计局"), QStringLiteral("统计局"),
                           QStringLiteral("司法局"), QStringLiteral("人力资源和社会保障局")}),
                 {QStringLiteral("2010301"), QStringLiteral("2010302")}});
    list.append({QStringLiteral("政法"), 1, 1, true,
                 prefixed({QStringLiteral("公安局"), QStringLiteral("中级人民法院"), QStringLiteral("人民检察院"),
                           QStringLiteral("公安局交通警察支队"), QStringLiteral("公安局看守所")})
                     + each(streets(), QStringLiteral("派出所")),
                 {QStringLiteral("2040201"), QStringLiteral("2040220")}});
    QStringList schools = prefixed({QStringLiteral("教育局"), QStringLiteral("第一中学"), QStringLiteral("第二中学"),
                                    QStringLiteral("第三中学"), QStringLiteral("实验中学"), QStringLiteral("实验小学"),
                                    QStringLiteral("第一幼儿园"), QStringLiteral("职业技术学校")});
    schools += each(someTowns, QStringLiteral("中心小学"));
    schools += each(someTowns, QStringLiteral("初级中学"));
    schools += each(someTowns, QStringLiteral("中心幼儿园"));
    list.append({QStringLiteral("教育"), 2, 1, true, schools, {QStringLiteral("2050202"), QStringLiteral("2050203")}});
    list.append({QStringLiteral("文化旅游"), 2, 1, true,
                 prefixed({QStringLiteral("文化广电旅游局"), QStringLiteral("图书馆"), QStringLiteral("博物馆"),
                           QStringLiteral("文化馆"), QStringLiteral("档案馆"), QStringLiteral("体育中心")}),
                 {QStringLiteral("2070101"), QStringLiteral("2070109")}});
    QStringList health = prefixed({QStringLiteral("卫生健康委员会"), QStringLiteral("人民医院"), QStringLiteral("中医院"),
                                   QStringLiteral("妇幼保健院"), QStringLiteral("疾病预防控制中心")});
    health += each(someTowns, QStringLiteral("卫生院"));
    health += each(streets(), QStringLiteral("社区卫生服务中心"));
    list.append({QStringLiteral("卫生健康"), 4, 2, false, health, {QStringLiteral("2100302"), QStringLiteral("2100401")}});
    list.append({QStringLiteral("社会保障"), 4, 1, true,
                 prefixed({QStringLiteral("民政局"), QStringLiteral("社会福利院"), QStringLiteral("医疗保障局"),
                           QStringLiteral("退役军人事务局"), QStringLiteral("就业服务中心"), QStringLiteral("社会保险事业管理中心")}),
                 {QStringLiteral("2080201"), QStringLiteral("2080505")}});
    list.append({QStringLiteral("城乡建设"), 3, 1, true,
                 prefixed({QStringLiteral("住房和城乡建设局"), QStringLiteral("城市管理局"), QStringLiteral("园林绿化中心"),
                           QStringLiteral("环境卫生管理处"), QStringLiteral("市政设施管理处"), QStringLiteral("自然资源和规划局")})
                     + each(streets(), QStringLiteral("环境卫生所")),
                 {QStringLiteral("2120101"), QStringLiteral("2120501")}});
    QStringList farming = prefixed({QStringLiteral("农业农村局"), QStringLiteral("林业局"), QStringLiteral("水利局"),
                                    QStringLiteral("农业技术推广中心")});
    farming += each(someTowns, QStringLiteral("农业综合服务站"));
    farming += each(someTowns, QStringLiteral("林业站"));
    list.append({QStringLiteral("农业农村"), 5, 3, false, farming, {QStringLiteral("2130101"), QStringLiteral("2130104")}});
    list.append({QStringLiteral("乡镇街道"), 1, 1, true,
                 each(someTowns, QStringLiteral("人民政府")) + each(streets(), QStringLiteral("办事处")),
                 {QStringLiteral("2010301"), QStringLiteral("2130122")}});
    return list;
}

struct UnitPlan
{
    int inc;
    QString name;
    QString level; ///< "市" or "区": the prefix of the organisations' names
    int towns;
    // Must not be 0, see Dice. Different seeds give the units different amounts.
    quint64 seed;
};

// Expects the caller's transaction to be open: it neither begins nor commits one, and an exception
// from a statement passes through to populate(), which rolls back.
void populateUnit(Connection &c, const UnitPlan &plan)
{
    const int inc = plan.inc;
    Inserter fend(c, QStringLiteral("CFB_FEND"), {QStringLiteral("Inc"), QStringLiteral("Id"), QStringLiteral("Caption")});
    fend({inc, 1, QStringLiteral("全额拨款")});
    fend({inc, 2, QStringLiteral("差额拨款")});
    fend({inc, 3, QStringLiteral("自收自支")});

    // The operators column decides who may edit a department's budgets; farming is kept
    // by another operator, so its budgets open locked for the demo operator. Every code
    // named here is an operator of the demo.
    Inserter dept(c, QStringLiteral("CFB_DEPT"),
                  {QStringLiteral("Inc"), QStringLiteral("Id"), QStringLiteral("Caption"), QStringLiteral("Operators")});
    // The department numbers are the ones the groups carry in dept, so both lists have to change
    // together.
    dept({inc, 1, QStringLiteral("行政政法科"), QStringLiteral("demo")});
    dept({inc, 2, QStringLiteral("教科文科"), QStringLiteral("demo,li")});
    dept({inc, 3, QStringLiteral("经济建设科"), QStringLiteral("demo")});
    dept({inc, 4, QStringLiteral("社会保障科"), QStringLiteral("demo,li")});
    dept({inc, 5, QStringLiteral("农业农村科"), QStringLiteral("zhang")});

    Inserter origin(c, QStringLiteral("CFB_ORIGIN"),
                    {QStringLiteral("Inc"), QStringLiteral("Id"), QStringLiteral("Item"), QStringLiteral("Parent"),
                     QStringLiteral("Name"), QStringLiteral("IsClass"), QStringLiteral("IsPivotal")});
    for (const Source &s : sources())
        origin({inc, QString::fromLatin1(s.id), QString::fromLatin1(s.item), QString::fromLatin1(s.parent),
                QString::fromUtf8(s.name), s.isClass ? 1 : 0, s.pivotal ? 1 : 0});

    Inserter item(c, QStringLiteral("CFB_BUDITEM"),
                  {QStringLiteral("Inc"), QStringLiteral("Id"), QStringLiteral("Item"), QStringLiteral("Code"),
                   QStringLiteral("Parent"), QStringLiteral("Name"), QStringLiteral("IsIn"), QStringLiteral("IsClass"),
                   QStringLiteral("IsNoAdd")});
    for (const ItemNode &node : expenditureItems()) {
        const QString code = QString::fromLatin1(node.code);
        const QString id = itemId(code);
        // Cutting off the last two digits gives the parent: "2010101" has the Id "201.01.01.", the
        // parent "201.01." and its own part "01". A three-digit code is at the top and keeps all
        // its digits as its own part. Codes shorter than seven digits are written as classes.
        const QString parent = code.size() == 3 ? QStringLiteral(".") : itemId(code.chopped(2));
        const QString own = code.size() == 3 ? code : code.right(2);
        item({inc, id, own, code, parent, QString::fromUtf8(node.name), 0, code.size() < 7 ? 1 : 0, 0});
    }

    Inserter project(c, QStringLiteral("CFB_PROJECT"),
                     {QStringLiteral("Inc"), QStringLiteral("Id"), QStringLiteral("Item"), QStringLiteral("Code"),
                      QStringLiteral("Parent"), QStringLiteral("Name"), QStringLiteral("IsClass"), QStringLiteral("IsNoAdd"),
                      QStringLiteral("IsDept"), QStringLiteral("IsNoDept"), QStringLiteral("IsSpecial"), QStringLiteral("Fend_Id")});
    for (const Project &p : projects())
        project({inc, QString::fromLatin1(p.id), QString::fromLatin1(p.item), QString::fromLatin1(p.code),
                 QString::fromLatin1(p.parent), QString::fromUtf8(p.name), p.isClass ? 1 : 0, 0, 1, 1, p.special ? 1 : 0, p.fend});

    Inserter org(c, QStringLiteral("CFB_ORGANISE"),
                 {QStringLiteral("Inc"), QStringLiteral("Id"), QStringLiteral("Item"), QStringLiteral("Name"),
                  QStringLiteral("Parent"), QStringLiteral("IsClass"), QStringLiteral("IsDept"), QStringLiteral("Fend_Id"),
                  QStringLiteral("Dept_Id"), QStringLiteral("Ori_Id")});
    Inserter main(c, QStringLiteral("CFB_BUDMAIN"),
                  {QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("Org_Id"), QStringLiteral("Pro_Id"),
                   QStringLiteral("OtherBudget"), QStringLiteral("OutMoney"), QStringLiteral("Explain")});
    Inserter ext(c, QStringLiteral("CFB_BUDEXT"),
                 {QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("IsMonth"), QStringLiteral("Org_Id"),
                  QStringLiteral("Pro_Id"), QStringLiteral("Item_Id"), QStringLiteral("Num"), QStringLiteral("AskMoney"),
                  QStringLiteral("MoneyData"), QStringLiteral("Explain"), QStringLiteral("Notes"), QStringLiteral("RowIdent")});
    Inserter oriExt(c, QStringLiteral("CFB_ORIEXT"),
                    {QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("IsMonth"), QStringLiteral("Num"),
                     QStringLiteral("Org_Id"), QStringLiteral("Pro_Id"), QStringLiteral("Item_Id"), QStringLiteral("Ori_Id"),
                     QStringLiteral("MoneyData"), QStringLiteral("RowIdent")});

    // The first index is the same as in specialProjects below: 0 is equipment, 1 information
    // systems, 2 building repairs. The two arrays must stay in step, and each row needs three
    // texts, one for each num.
    static const QStringList specialLines[3] = {
        {QStringLiteral("办公电脑及打印机购置"), QStringLiteral("执法记录仪购置"), QStringLiteral("公务车辆更新")},
        {QStringLiteral("业务管理系统升级"), QStringLiteral("机房服务器更新"), QStringLiteral("网络安全等级保护测评")},
        {QStringLiteral("办公楼屋面防水维修"), QStringLiteral("消防设施改造"), QStringLiteral("电梯更新改造")},
    };

    // Each unit has a generator of its own, so changing the first unit's data leaves the second's
    // as it was.
    Dice dice(plan.seed);
    const QList<Group> groupList = groups(plan.level, plan.towns);
    for (int g = 0; g < groupList.size(); ++g) {
        const Group &group = groupList[g];
        // Numbers are padded to a fixed width, two digits for groups and three for members, so
        // that Ids sort as text in the order of the lists. The third member of the first group
        // gets "01.003.".
        const QString groupItem = QStringLiteral("%1").arg(g + 1, 2, 10, QLatin1Char('0'));
        const QString groupId = groupItem + QLatin1Char('.');
        org({inc, groupId, groupItem, group.name, QStringLiteral("."), 1, group.departmental ? 1 : 0, group.fend, group.dept,
             QStringLiteral("01.01.")});
        for (int m = 0; m < group.members.size(); ++m) {
            const QString own = QStringLiteral("%1").arg(m + 1, 3, 10, QLatin1Char('0'));
            const QString orgId = groupId + own + QLatin1Char('.');
            // Self-financing organisations take their own money from fees.
            const QString ownSource = group.fend == 3 ? QStringLiteral("03.01.") : QStringLiteral("01.01.");
            org({inc, orgId, own, group.members[m], groupId, 0, group.departmental ? 1 : 0, group.fend, group.dept, ownSource});

            // Drawn once per organisation, outside the loop over the years, so that both years
            // rest on the same number of staff.
            const qint64 staff = dice.range(8, 120);
            // One member in five has a special project, and the kinds take turns: m = 1 gives 0, m
            // = 6 gives 1, m = 11 gives 2, and m = 16 starts again with 0. -1 means none.
            const int special = m % 5 == 1 ? (m / 5) % 3 : -1;
            const bool business = m % 3 == 0;
            for (int year : {DemoData::lastYear, DemoData::thisYear}) {
                // This year's budget grows a little on last year's.
                const qint64 growth = year == DemoData::thisYear ? 100 + dice.range(0, 8) : 100;
                const QString rowIdent0 = orgId + QStringLiteral("|0");
                // Writes a budget line without details as number 0, together with a single source
                // row for the whole approved sum, so that the sources add up to the line. extraAsk
                // is what was asked for beyond the approved sum.
                const auto sheet = [&](const QString &projectId, const QString &code, qint64 approved, qint64 extraAsk) {
                    const QString item = itemId(code);
                    ext({inc, year, 0, orgId, projectId, item, 0, approved + extraAsk, approved, QVariant(), QVariant(), rowIdent0});
                    oriExt({inc, year, 0, 0, orgId, projectId, item, ownSource, approved, rowIdent0});
                };
                // Computed from left to right in whole numbers: the first division takes out the
                // percentage, and "/ 100 * 100" cuts the result down to full hundreds. With 9
                // staff and a growth of 103, 908,460 becomes 908,400.
                const qint64 wages = staff * 98'000 * growth / 100 / 100 * 100;
                sheet(QStringLiteral("01.01."), group.items[0], wages, 0);
                // Pension and housing fund follow from the rounded wages and are cut to hundreds
                // again: 908,400 gives 145,300 at 16 percent and 109,000 at 12 percent.
                sheet(QStringLiteral("01.01."), QStringLiteral("2080505"), wages * 16 / 100 / 100 * 100, 0);
                sheet(QStringLiteral("01.01."), QStringLiteral("2210201"), wages * 12 / 100 / 100 * 100, 0);
                main({inc, year, orgId, QStringLiteral("01.01."), 0, 0,
                      QStringLiteral("按在编人员 %1 人及核定标准测算").arg(staff)});
                const qint64 office = staff * 6'000 * growth / 100 / 100 * 100;
                // A tenth more than approved is asked for, cut to hundreds: with 55,600 approved
                // the extra is 5,500, so 61,100 is asked.
                sheet(QStringLiteral("01.02."), group.items.value(1, group.items[0]), office, office / 10 / 100 * 100);
                if (group.fend == 2)
                    sheet(QStringLiteral("01.03."), group.items[0], dice.range(20, 90) * 10'000, 50'000);
                if (business) {
                    const qint64 amount = dice.range(5, 60) * 10'000;
                    sheet(QStringLiteral("02.01."), group.items.value(1, group.items[0]), amount, amount / 5 / 100 * 100);
                    main({inc, year, orgId, QStringLiteral("02.01."), 0, 0, QStringLiteral("保障日常业务工作正常开展")});
                }
                if (special >= 0) {
                    static const char *specialProjects[3] = {"02.02.", "02.03.", "02.04."};
                    const QString projectId = QString::fromLatin1(specialProjects[special]);
                    for (int num = 1; num <= 3; ++num) {
                        const qint64 approved = dice.range(3, 80) * 10'000;
                        // The draw may be 0 but not negative, so the sum asked for is never below
                        // the approved one.
                        const qint64 asked = approved + dice.range(0, 3) * 10'000;
                        const QString item = itemId(group.items[0]);
                        // The detail row and its source rows share this text, for example
                        // "01.002.|1". It does not contain year or project, so it identifies a row
                        // only together with those columns.
                        const QString rowIdent = orgId + QLatin1Char('|') + QString::number(num);
                        ext({inc, year, 0, orgId, projectId, item, num, asked, approved,
                             specialLines[special][num - 1], QStringLiteral("%1年度实施").arg(year), rowIdent});
                        // The approved money is split by source; the parts add up exactly.
                        const qint64 grant = approved * 60 / 100;
                        const qint64 transfer = approved * 30 / 100;
                        // The last part is the remainder and not a percentage of its own, so
                        // rounding in the other two cannot lose money. 30,000 splits into 18,000,
                        // 9,000 and 3,000.
                        const qint64 fees = approved - grant - transfer;
                        oriExt({inc, year, 0, num, orgId, projectId, item, QStringLiteral("01.01."), grant, rowIdent});
                        oriExt({inc, year, 0, num, orgId, projectId, item, QStringLiteral("01.03."), transfer, rowIdent});
                        if (fees != 0)
                            oriExt({inc, year, 0, num, orgId, projectId, item, QStringLiteral("03.01."), fees, rowIdent});
                    }
                }
            }
        }
    }
}

} // namespace

bool DemoData::isDemoDatabase(Host &host)
{
    // The unit number 0 has to match the one populate() writes the marker with. A database without
    // the setting counts as no demo, provided the read then gives anything but "1".
    return host.settings().read(QString::fromLatin1(markerKey), 0) == u"1";
}

namespace {

// A password nobody knows: the account exists but cannot sign in.
QString unusablePassword()
{
    // Two 64-bit numbers in base 36, drawn from the system's generator and not from Dice, so they
    // differ from run to run while the budget data repeat.
    return QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 36)
                               + QByteArray::number(QRandomGenerator::system()->generate64(), 36));
}

// The demo operator is left out on purpose of the check in setPasswords(): a password listed for
// it is refused.
QStringList passwordOperators()
{
    return {QString::fromLatin1(DemoData::limitedOperator), QString::fromLatin1(DemoData::farmingOperator)};
}

} // namespace

void DemoData::populate(Host &host, const QHash<QString, QString> &passwords)
{
    Connection &c = host.connection();
    // Begun before the try block, so a failure to begin does not lead to a rollback.
    c.beginTransaction();
    try {
        host.units().add(1, QStringLiteral("市本级财政局"));
        host.units().add(2, QStringLiteral("经济开发区财政局"));
        // The demo operator signs in without a password; the stored hash is of a random
        // text nobody knows, so the account cannot be used on a log-on screen.
        host.operators().add(QString::fromLatin1(operatorCode), QStringLiteral("演示操作员"), unusablePassword(), true);
        const QString li = QString::fromLatin1(limitedOperator), zhang = QString::fromLatin1(farmingOperator);
        // The fallback is an argument and so is computed even when a password was given; it is
        // used only when the code is missing from the list.
        host.operators().add(li, QStringLiteral("李四"), passwords.value(li, unusablePassword()), false);
        host.operators().grant(li, 1, QStringLiteral("Edit"));
        host.operators().add(zhang, QStringLiteral("张三"), passwords.value(zhang, unusablePassword()), false);
        for (int inc : {1, 2})
            for (const char *right : {"Edit", "Delete", "Admin", "Origin"})
                host.operators().grant(zhang, inc, QString::fromLatin1(right));
        // The first unit gets all 20 towns, the second only the first 6, which makes it clearly
        // smaller.
        populateUnit(c, {1, QStringLiteral("市本级财政局"), QStringLiteral("市"), 20, 0x5EED'0001ULL});
        populateUnit(c, {2, QStringLiteral("经济开发区财政局"), QStringLiteral("区"), 6, 0x5EED'0002ULL});
        for (int inc : {1, 2})
            host.settings().write(QStringLiteral("Tarnwick.EditYear"), QString::number(thisYear), inc);
        // Written as the last step of the transaction, so a fill that failed earlier does not
        // leave a database marked as a demo.
        host.settings().write(QString::fromLatin1(markerKey), QStringLiteral("1"), 0);
        c.commit();
    } catch (...) {
        c.rollback();
        // Rethrown after the rollback, so the caller learns the original cause.
        throw;
    }
}

void DemoData::setPasswords(Host &host, const QHash<QString, QString> &passwords)
{
    for (auto it = passwords.cbegin(); it != passwords.cend(); ++it) {
        if (!passwordOperators().contains(it.key()))
            throw HostError(QStringLiteral("“%1”不是演示数据库中用密码登录的操作员（可用：%2）")
                                .arg(it.key(), passwordOperators().join(QStringLiteral("、"))));
        // A demo operator that this database does not have is skipped without an error.
        if (host.operators().exists(it.key()))
            host.operators().setPassword(it.key(), it.value());
    }
}

QHash<QString, QString> DemoData::readPasswords(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw HostError(QStringLiteral("无法读取演示密码文件 %1：%2").arg(path, file.errorString()));
    QHash<QString, QString> passwords;
    int number = 0;
    while (!file.atEnd()) {
        // Blank lines and comments are counted too, so the number in the message matches what an
        // editor shows.
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first equals sign separates, so a password may contain further ones. "=x" and "li="
        // are refused, because both sides must hold something.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || equals == line.size() - 1)
            throw HostError(QStringLiteral("演示密码文件 %1 第 %2 行应为“操作员=密码”").arg(path).arg(number));
        // Spaces around the code are dropped, but those directly after the equals sign belong to
        // the password; spaces at the line's end are already gone through trimmed(). When a code
        // appears twice, the later line wins.
        passwords.insert(line.left(equals).trimmed(), line.mid(equals + 1));
    }
    return passwords;
}
