/*
 * Keeps one session over a single database connection: who is signed in, which unit is current,
 * and the services that module forms reach through the block filled in attachForm(). A session
 * goes in order: logOn() checks the password, signIn() stores the operator, selectUnit() sets the
 * unit, and only then can checkRight() grant anything. Rights and the administrator flag are
 * looked up in the database at each check, not taken from the stored operator, so a change made
 * elsewhere takes effect at once. The first lookup of a check goes through withReconnect(), and
 * the statements after it rely on the connection it has just used.
 */
#include "Host.h"

#include "CopySourceDialog.h"
#include "GridPrinter.h"
#include "HostError.h"
#include "HostFrame.h"
#include "HostSchema.h"
#include "HostServices.h"
#include "ModuleLibrary.h"

#include "platform/data/Connection.h"
#include "platform/data/DatabaseLock.h"
#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTextEdit>
#include <QTimer>

namespace {

// Table and field names cannot be bound as parameters, so they are tested here before they go into
// SQL text. The pattern asks for a letter or underscore followed by up to 63 letters, digits or
// underscores: "Budget_2" passes, "2Budget" and "a.b" do not.
bool isIdentifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    return identifier.match(name).hasMatch();
}

// No colour group is given, so the two colours hold for the active, inactive and disabled states
// alike. The other roles of the widget's palette stay as they were.
void paint(QWidget *widget, const QColor &fore, const QColor &back)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, back);
    palette.setColor(QPalette::Text, fore);
    widget->setPalette(palette);
}

} // namespace

// The three stores are built on *m_connection, so the class must declare the connection before
// them: members are initialised in the order of declaration and destroyed in reverse.
Host::Host(std::unique_ptr<Connection> connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_operators(*m_connection)
    , m_units(*m_connection)
    , m_settings(*m_connection)
{
    if (m_connection->readOnly()) {
        HostSchema::check(*m_connection); // a batch run creates nothing
        return;
    }
    // Two programs starting together on a new database must not both create the tables;
    // a database that has them all is not locked (nor, on SQLite, given a lock file).
    if (!HostSchema::complete(*m_connection)) {
        // complete() was asked before the lock was held, so another program may have made the
        // tables while this one waited; ensure() has to accept tables that are already there. The
        // lock lasts to the end of this block.
        DatabaseLock lock(*m_connection, QStringLiteral("setup"));
        HostSchema::ensure(*m_connection);
    }
}

// Defined here, where Connection.h is included: the header only forward-declares Connection, and
// the unique_ptr needs the full type to delete it.
Host::~Host() = default;

HostImages &Host::images()
{
    if (!m_images)
        m_images = std::make_unique<HostImages>();
    return *m_images;
}

QString Host::connectionString() const
{
    return m_connection->connectionString();
}

QString Host::displayConnection() const
{
    return Connection::redacted(m_connection->connectionString());
}

// Stores the operator without a check, so the caller must have verified it first. The current unit
// is not touched; selectUnit() sets it.
void Host::signIn(const OperatorInfo &op)
{
    m_operator = op;
}

LogOnResult Host::logOn(const QString &code, const QString &password) const
{
    return withReconnect([&] { return m_operators.logOn(code, password); });
}

void Host::signOut()
{
    // The emptied code is what signedIn() tests, and unit 0 makes checkRight() refuse as well.
    m_operator = {};
    m_inc = 0;
    m_incName.clear();
}

void Host::selectUnit(int inc)
{
    // Throws before anything is stored, so a refused switch leaves the former unit current.
    checkUnitAccess(m_operator.code, inc);
    m_inc = inc;
    m_incName = m_units.name(inc);
}

QList<AccountingUnit> Host::unitsFor(const QString &code) const
{
    const std::optional<OperatorInfo> op = withReconnect([&] { return m_operators.find(code); });
    if (!op)
        return {};
    QList<AccountingUnit> units = m_units.list();
    if (op->admin)
        return units;
    // Filtering the full list keeps its order, and a right in a unit that is no longer listed adds
    // nothing. With units 1, 2 and 3 and rights in 2, 3 and 9 the result is 2 and 3.
    const QList<int> granted = m_operators.unitsWithRights(code);
    units.removeIf([&](const AccountingUnit &unit) { return !granted.contains(unit.inc); });
    return units;
}

// The tests run in the order operator, unit, rights, so the message names the first cause. An
// administrator skips only the last test: an unknown unit number is refused for everyone.
void Host::checkUnitAccess(const QString &code, int inc) const
{
    const std::optional<OperatorInfo> op = withReconnect([&] { return m_operators.find(code); });
    if (!op)
        throw HostError(QStringLiteral("操作员“%1”不存在或已被删除，不能进入核算单位。").arg(code));
    if (!m_units.exists(inc))
        throw HostError(QStringLiteral("核算单位 %1 不存在").arg(inc));
    if (!op->admin && !m_operators.unitsWithRights(code).contains(inc))
        throw HostError(QStringLiteral("操作员“%1”在核算单位 %2 %3 中没有任何权限，不能进入该单位。请系统管理员授权。")
                            .arg(code)
                            .arg(inc)
                            .arg(m_units.name(inc)));
}

bool Host::isAdmin() const
{
    if (!signedIn())
        return false;
    // The catch below is reached only after withReconnect() has given up, so a connection that
    // could be restored still gives the true answer.
    try {
        const std::optional<OperatorInfo> op = withReconnect([&] { return m_operators.find(m_operator.code); });
        return op && op->admin;
    } catch (const DataError &) {
        return false; // a database that cannot answer grants nothing
    }
}

void Host::checkSession() const
{
    if (!signedIn())
        throw HostError(QStringLiteral("没有操作员登录。"));
    // The first statement of most actions: after a server restart it reconnects.
    if (!withReconnect([&] { return m_operators.find(m_operator.code); }))
        throw HostError(QStringLiteral("操作员“%1”已被删除，不能再进行任何操作。").arg(m_operator.code));
}

void Host::checkAdmin(const QString &what) const
{
    checkSession();
    // Read anew because the flag in m_operator dates from sign-in; an operator demoted since then
    // is refused.
    if (!m_operators.find(m_operator.code)->admin)
        throw HostError(QStringLiteral("操作员“%1”不是系统管理员，不能使用“%2”。").arg(m_operator.code, what));
}

QString Host::titleText(int index) const
{
    if (index != 0)
        return QString();
    return m_demo ? QStringLiteral("Tarnwick 预算编制（演示）") : QStringLiteral("Tarnwick 预算编制");
}

QString Host::refusal(const DataError &error) const
{
    const QString text = refusalText(error);
    // The plain text is enough when the server did answer, or when the text already carries an
    // address. Otherwise the address is added from the redacted connection string, so no password
    // gets into a message.
    if (!isServerNotResponding(error) || text.contains(QStringLiteral("（地址：")))
        return text;
    return serverNotResponding(displayConnection()) + QStringLiteral("。\n详细信息：") + error.message();
}

bool Host::checkRight(const QString &key) const
{
    // This comes before the SystemAdmin key, so even an administrator gets false until a unit is
    // selected.
    if (!signedIn() || m_inc <= 0)
        return false;
    // Not a right of a unit: whether the operator is a system administrator, as the
    // database says now (the module's upkeep of its history asks it).
    if (key == u"SystemAdmin")
        return isAdmin();
    if (withReconnect([&] { return m_operators.hasRight(m_operator.code, m_inc, key); }))
        return true;
    // Tells a missing right from a missing operator. The second lookup is made only after a
    // refusal and only when a callback is set, so a granted right does not pay for it.
    if (onOperatorGone && !m_operators.find(m_operator.code))
        onOperatorGone();
    return false;
}

bool Host::openQuery(Query *query)
{
    if (!query)
        return false;
    if (!query->connection())
        query->setConnection(m_connection.get());
    try {
        withReconnect([query] { query->run(); });
        return true;
    } catch (const DataError &error) {
        // Counted after withReconnect() has given up, so a statement that succeeds on its second
        // run is no refusal.
        ++m_refusedStatements;
        showError(refusal(error));
        return false;
    }
}

bool Host::reconnectAfter(const DataError &error) const
{
    // A driver that noticed the loss closes its side: its errors then say only that.
    const bool lost = error.kind() == DataError::Kind::Unavailable || !m_connection->database().isOpen();
    // Inside a transaction the earlier statements went with the old connection, and repeating just
    // the last one would store half of the work. A connection that is still alive means the error
    // had another cause, which a retry would not cure.
    if (!lost || m_connection->inTransaction() || m_connection->isAlive())
        return false;
    try {
        m_connection->reconnect();
    } catch (const DataError &) {
        return false; // still away: the caller tells the first error
    }
    if (m_frame)
        m_frame->showStatus(nullptr, QStringLiteral("与数据库的连接中断过，已重新连接。"));
    return true;
}

QString Host::readSetting(const QString &key, bool perUnit) const
{
    // Settings that are not per unit are kept under unit 0. While no unit is selected m_inc is 0
    // too, so a per-unit read then finds the shared value.
    return withReconnect([&] { return m_settings.read(key, perUnit ? m_inc : 0); });
}

void Host::writeSetting(const QString &key, const QString &value, bool perUnit)
{
    // The module's options (the editing year decides which budgets may change) are the
    // administrators'; one demoted while the settings dialog is open stores nothing.
    if (signedIn() && !isAdmin()) {
        if (!m_settingRefused) {
            m_settingRefused = true; // one message for the dialog's several writes
            QTimer::singleShot(0, this, [this] { m_settingRefused = false; });
            showError(QStringLiteral("操作员“%1”不是系统管理员，设置没有保存。").arg(m_operator.code));
        }
        return;
    }
    // The unit is chosen as in readSetting(), so a key must be read with the same perUnit it was
    // written with: in unit 3 the two choices go to unit 3 and unit 0.
    m_settings.write(key, value, perUnit ? m_inc : 0);
}

// Returns 0 for every outcome without a choice: a bad name, a missing right, a database error,
// nothing to copy, or a cancelled dialog. The caller must test for it before copying.
int Host::selectCopySource(Query *query, const QString &table, const QString &incField, const QString &title)
{
    if (query)
        query->setConnection(m_connection.get());
    // The names come from the module's code, but they go into statement text: only plain
    // identifiers pass.
    if (!isIdentifier(table) || !isIdentifier(incField)) {
        showError(QStringLiteral("无效的表名或字段名：%1.%2").arg(table, incField));
        return 0;
    }
    // Copying writes the current unit's table; it reads only units the operator may work in.
    if (!checkRight(QStringLiteral("Edit"))) {
        MessageBox(dialogParent(), QStringLiteral("您没有“编辑”权限，不能复制数据。"), title, QMessageBox::Ok, QMessageBox::Warning);
        return 0;
    }
    QList<CopySource> sources;
    try {
        QSet<int> readable;
        for (const AccountingUnit &unit : unitsFor(m_operator.code))
            readable.insert(unit.inc);
        auto counts = std::make_unique<Query>();
        counts->setConnection(m_connection.get());
        // Gives one row for each other unit that has data, with its row count. If units 1, 2 and 5
        // have rows, the current unit is 1 and the operator may enter 1 and 2, the query returns 2
        // and 5 and the loop keeps only 2.
        counts->addSql(QStringLiteral("SELECT %1, COUNT(*) FROM %2 WHERE %1 <> :Inc GROUP BY %1 ORDER BY %1").arg(incField, table));
        counts->setParam(QStringLiteral("Inc"), m_inc);
        counts->open();
        for (counts->first(); !counts->eof(); counts->next()) {
            const int inc = int(counts->field(0).asInteger());
            if (!readable.contains(inc))
                continue;
            sources.append({inc, m_units.name(inc), int(counts->field(1).asInteger())});
        }
    } catch (const DataError &error) {
        showError(refusal(error));
        return 0;
    }
    if (sources.isEmpty()) {
        MessageBox(dialogParent(), QStringLiteral("您可以进入的其他核算单位都没有可以复制的数据。"), title, QMessageBox::Ok,
                   QMessageBox::Information);
        return 0;
    }
    CopySourceDialog dialog(sources, dialogParent());
    dialog.setWindowTitle(title + QStringLiteral("  -  ") + QStringLiteral("选择复制来源"));
    if (RunModal(&dialog) != QDialog::Accepted)
        return 0;
    return dialog.selectedInc();
}

bool Host::unitHasRows(const QStringList &tables)
{
    for (const QString &table : tables) {
        // The name is tested first, so a refused one reaches neither tableExists() nor the
        // statement text. A skipped table counts as empty.
        if (!isIdentifier(table) || !m_connection->tableExists(table))
            continue;
        Query probe;
        probe.setConnection(m_connection.get());
        // EXISTS stops at the first row, however large the table.
        probe.addSql(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE Inc = :Inc) THEN 1 ELSE 0 END").arg(table));
        probe.setParam(QStringLiteral("Inc"), m_inc);
        probe.open();
        // The CASE yields exactly one row holding 1 or 0, so the field can be read without testing
        // for the end of the data.
        if (probe.field(0).asInteger() != 0)
            return true;
    }
    return false;
}

void Host::printGrid(DataGrid *grid, const QString &title, const QString &subtitle, bool preview)
{
    if (!grid)
        return;
    // While a capture runs, preview is ignored and nothing is printed. A second call overwrites
    // the first, so the last request of a command is the one returned.
    if (m_capture) {
        *m_capture = {grid, title, subtitle};
        return;
    }
    GridPrinter printer(grid, title, subtitle);
    printer.setDatabaseFile(Connection::sqliteFile(connectionString()));
    if (preview)
        printer.preview(dialogParent());
    else
        printer.print(dialogParent());
}

Host::PrintRequest Host::capturePrint(const std::function<void()> &command)
{
    PrintRequest request;
    // Keeping the outer pointer lets a captured command start a capture of its own. It is put back
    // on both ways out, because request lives in this call and a pointer left behind would have a
    // later printGrid() write to a dead object.
    PrintRequest *outer = m_capture;
    m_capture = &request;
    try {
        command();
    } catch (...) {
        m_capture = outer;
        throw;
    }
    m_capture = outer;
    return request;
}

void Host::refreshColors(QWidget *control)
{
    if (!control)
        return;
    QList<QWidget *> widgets = control->findChildren<QWidget *>();
    // findChildren() leaves out the control itself.
    widgets.prepend(control);
    for (QWidget *widget : widgets) {
        if (auto *grid = qobject_cast<DataGrid *>(widget)) {
            // This background doubles as the mark of an earlier pass: an editable column is reset
            // only when it has exactly this colour, so other colours that a form gave its columns
            // survive.
            const QColor readBack = m_colors.color(ucReadonlyBack);
            for (int i = 0; i < grid->columnCount(); ++i) {
                DataGridColumn *column = grid->column(i);
                if (column->readOnly() || grid->isReadOnly()) {
                    column->setColor(readBack);
                    column->setFontColor(m_colors.color(ucReadonlyFore));
                } else if (column->color() == readBack) {
                    // Editable again: back to the grid's own colours.
                    column->setColor(QColor());
                    column->setFontColor(QColor());
                }
            }
            continue;
        }
        // A combo box has no read-only test here and counts as editable when enabled. A widget of
        // none of the five kinds keeps its colours.
        bool readOnly = false;
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            readOnly = edit->isReadOnly();
        else if (auto *text = qobject_cast<QTextEdit *>(widget))
            readOnly = text->isReadOnly();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            readOnly = plain->isReadOnly();
        else if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
            readOnly = spin->isReadOnly();
        else if (!qobject_cast<QComboBox *>(widget))
            continue;
        // Disabled is tested first, so a control that is both disabled and read-only gets the
        // disabled colours.
        if (!widget->isEnabled())
            paint(widget, m_colors.color(ucDisableFore), m_colors.color(ucDisableBack));
        else if (readOnly)
            paint(widget, m_colors.color(ucReadonlyFore), m_colors.color(ucReadonlyBack));
        else
            paint(widget, m_colors.color(ucEnableFore), m_colors.color(ucEnableBack));
    }
}

void Host::showError(const QString &text)
{
    MessageBox(dialogParent(), text, QStringLiteral("错误"), QMessageBox::Ok, QMessageBox::Critical);
}

QWidget *Host::dialogParent() const
{
    return m_frame ? m_frame->dialogParent() : nullptr;
}

void Host::attachForm(QObject *form)
{
    if (!form)
        return;
    // The service block is a base class that QObject knows nothing of, hence dynamic_cast. A form
    // without the block still has its datasets attached below.
    if (auto *block = dynamic_cast<THostServices *>(form))
        HostServices::fill(*block, this);
    for (DataSet *dataSet : form->findChildren<DataSet *>())
        if (!dataSet->connection())
            dataSet->setConnection(m_connection.get());
    // The frame is told last, when the form's services and datasets are ready for use.
    if (m_frame)
        m_frame->formCreated(form);
}

bool Host::maintainModuleTables(const ModuleLibrary &module)
{
    std::unique_ptr<THostObject> object = createHostObject();
    // The same lock name as in the constructor, so the creation of host tables and of module
    // tables exclude each other. It is held until tableMaintenance() has returned.
    DatabaseLock lock(*m_connection, QStringLiteral("setup"));
    return module.tableMaintenance(object.get());
}

std::unique_ptr<THostObject> Host::createHostObject()
{
    auto object = std::make_unique<THostObject>();
    HostServices::fill(*object, this);
    return object;
}
