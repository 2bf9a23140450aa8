/*
 * Plays the host application for the module under test: it fills service blocks with callbacks
 * that log their calls or answer from the public script fields. Set-up fills one block, installs
 * the host as the dialog service and registers attach() as the callback for new forms, so forms
 * receive their services and a connection without help from the test. The script fields are read
 * at the moment of each call, so a test can change them midway. Dialog service and main form are
 * global registrations, which the destructor takes back.
 */
#include "TestHost.h"

#include "platform/data/DataError.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "schema/ModuleTables.h"

#include <QDialog>
#include <QPixmap>

namespace {

// The context is the TestHost pointer given to assign() in fill(). It must be passed as exactly
// that type, since a cast from void* does not adjust for base classes.
TestHost *self(void *context) { return static_cast<TestHost *>(context); }


QIcon solidIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

TestHost::TestHost(bool createModuleTables, const QString &postgresCollation, const QStringList &postgresSettings)
    : m_db(true, postgresCollation, postgresSettings)
{
    setUp(createModuleTables);
}

TestHost::TestHost(const TestDatabase::Existing &existing)
    : m_db(existing)
{
    setUp(false);
}

// Services, dialog service and main form are in place before TableMaintenance runs, because it may
// call any of them. If the tables cannot be created the constructor throws, so a test does not go
// on without them.
void TestHost::setUp(bool createModuleTables)
{
    // The host's image list: names as the module asks for them, with the paired images next.
    const QList<QPair<QString, int>> names = {{QStringLiteral("Folder"), 2}, {QStringLiteral("Item"), 1},
        {QStringLiteral("State"), 1}, {QStringLiteral("Selected"), 2}, {QStringLiteral("Lock"), 1},
        {QStringLiteral("Inc"), 1}, {QStringLiteral("Logon"), 1}};
    Qt::GlobalColor color = Qt::red;
    for (const auto &[name, count] : names) {
        // The index is taken before the images are added, so a name points at the first of its
        // images: Folder is 0 and takes two, Item is therefore 2, State 3, Selected 4 and Lock 6.
        m_imageIndexes.insert(name, m_images.count());
        // The colour advances before it is used, so the nine images run from green to dark cyan
        // and no two look alike. Qt's colour list has only three more after that, the last one
        // transparent.
        for (int i = 0; i < count; ++i)
            m_images.add(solidIcon(color = Qt::GlobalColor(int(color) + 1)));
    }

    fill(m_services);
    DialogService::install(this);
    SetApplicationMainForm(&m_mainForm, true, [this](QObject *sender) { attach(sender); });
    if (createModuleTables && !TableMaintenance(hostObject()))
        throw DataError(QStringLiteral("the module's tables could not be created"));
    // Set-up calls are not what the tests look at.
    progress.clear();
    statements.clear();
}

TestHost::~TestHost()
{
    ClearApplicationMainForm();
    DialogService::install(nullptr);
    delete m_hostObject;
}

// Created on first use and filled with the same callbacks as the forms' blocks; later calls return
// the same object, which the destructor deletes.
THostObject *TestHost::hostObject()
{
    if (!m_hostObject) {
        m_hostObject = new THostObject;
        fill(*m_hostObject);
    }
    return m_hostObject;
}

// An object without a service block still gets its datasets connected. A dataset that already has
// a connection keeps it; the others receive a pointer to the host's own, so they must not be used
// after the host is gone.
void TestHost::attach(QObject *form)
{
    if (auto *block = dynamic_cast<THostServices *>(form))
        fill(*block);
    for (DataSet *dataSet : form->findChildren<DataSet *>())
        if (!dataSet->connection())
            dataSet->setConnection(&m_db.connection());
}

// Searches from the newest call back, so after enabling and then disabling a button the answer is
// false.
std::optional<bool> TestHost::toolState(QObject *sender, TUserToolBar button) const
{
    for (auto it = toolButtonCalls.rbegin(); it != toolButtonCalls.rend(); ++it)
        if (it->sender == sender && it->button == button)
            return it->enabled;
    return std::nullopt;
}

// A per-unit key carries the current unit number: with inc at 1, "Width" is kept as "1/Width".
// Once a test sets inc to 2, the same call looks under "2/Width".
QString TestHost::settingKey(const QString &key, bool perUnit) const
{
    return perUnit ? QString::number(inc) + QLatin1Char('/') + key : key;
}

QString TestHost::setting(const QString &key, bool perUnit) const
{
    return m_settings.value(settingKey(key, perUnit));
}

void TestHost::setSetting(const QString &key, const QString &value, bool perUnit)
{
    m_settings.insert(settingKey(key, perUnit), value);
}

// The text is logged before an answer is chosen. With one queued Cancel, the first box returns
// Cancel and the second Ok. The answer is not compared with the buttons offered.
QMessageBox::StandardButton TestHost::message(QWidget *, const QString &text, const QString &caption,
                                              QMessageBox::StandardButtons, QMessageBox::Icon)
{
    messages.append({text, caption});
    if (messageAnswers.empty())
        return QMessageBox::Ok;
    const auto answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

// The run is counted even when no onModal is set; the dialog is then never shown and counts as
// cancelled.
int TestHost::runModal(QDialog *dialog)
{
    ++modalRuns;
    return onModal ? onModal(dialog) : int(QDialog::Rejected);
}

// The plus sign turns each lambda into a plain function pointer, so none can capture; whatever a
// callback needs has to come through the context argument.
void TestHost::fill(THostServices &b)
{
    b.GetUserColor.assign(this, +[](void *, TUserColor color) -> QColor {
        // Indexed by the numeric value of TUserColor without a range check, so the order must
        // follow that enum and a new colour needs an entry here.
        static const QColor scheme[] = {Qt::black, Qt::white, Qt::darkBlue, QColor(0xEE, 0xEE, 0xEE),
            Qt::gray, Qt::lightGray, Qt::red, Qt::yellow, Qt::darkRed, QColor(0xFF, 0xF0, 0xD0), Qt::white};
        return scheme[int(color)];
    });
    b.GetImageList.assign(this, +[](void *c) -> ImageList * { return &self(c)->m_images; });
    b.GetImageIndex.assign(this, +[](void *c, const QString &name) { return self(c)->m_imageIndexes.value(name, -1); });
    b.GetMenuEntry.assign(this, +[](void *, QWidget *form) { return TMenuEntry{form ? form->windowTitle() : QString()}; });
    b.AddUserButton.assign(this, +[](void *c, QAbstractButton *button) { self(c)->userButtons.append(button); });
    b.SetToolButton.assign(this, +[](void *c, QObject *sender, TUserToolBar button, bool enabled) {
        self(c)->toolButtonCalls.push_back({sender, button, enabled});
    });
    b.ShowStatus.assign(this, +[](void *c, QWidget *, const QString &text) { self(c)->statusTexts.append(text); });
    b.SetProgress.assign(this, +[](void *c, QWidget *, int n) { self(c)->progress.append(n); });
    b.RefreshColors.assign(this, +[](void *c, QWidget *control) { self(c)->refreshedControls.append(control); });
    b.GetInc.assign(this, +[](void *c) { return self(c)->inc; });
    b.GetIncName.assign(this, +[](void *c) { return self(c)->incName; });
    b.GetOperator.assign(this, +[](void *c) { return self(c)->operatorCode; });
    b.CheckRight.assign(this, +[](void *c, QWidget *, const QString &key, const QString &) {
        self(c)->checkedRights.append(key);
        return !self(c)->deniedRights.contains(key);
    });
    b.GetTitleText.assign(this, +[](void *c, int) { return self(c)->titleText; });
    b.GetConnectionString.assign(this, +[](void *c) { return self(c)->m_db.connectionString(); });
    // A hidden table is reported absent without asking the database, which lets a test play a
    // missing table without dropping it.
    b.TableExists.assign(this, +[](void *c, const QString &table) {
        return !self(c)->hiddenTables.contains(table) && self(c)->m_db.connection().tableExists(table);
    });
    // The text is logged first, so refused statements appear in the record too. A refusal by
    // failStatement never reaches the database, and both it and a DataError end as a message and
    // false, never as an exception to the module.
    b.OpenQuery.assign(this, +[](void *c, Query *query) {
        TestHost *host = self(c);
        const QString text = query->sqlText();
        host->statements.append(text);
        if (host->failStatement && host->failStatement(text)) {
            host->messages.append({QStringLiteral("statement refused by the test"), QString()});
            return false;
        }
        if (!query->connection())
            query->setConnection(&host->m_db.connection());
        try {
            query->run();
            return true;
        } catch (const DataError &error) {
            host->messages.append({error.message(), QString()});
            return false;
        }
    });
    b.GetFieldTypeName.assign(this, +[](void *c, FieldType type) { return self(c)->m_db.connection().fieldTypeName(type); });
    b.GetBoolField.assign(this, +[](void *, const Field &field) { return field.asBoolean(); });
    b.ReadSetting.assign(this, +[](void *c, const QString &key, bool perUnit) { return self(c)->setting(key, perUnit); });
    b.WriteSetting.assign(this, +[](void *c, const QString &key, const QString &value, bool perUnit) {
        self(c)->setSetting(key, value, perUnit);
    });
    b.SelectCopySource.assign(this, +[](void *c, Query *query, const QString &table, const QString &incField, const QString &title) {
        TestHost *host = self(c);
        host->copySourceCalls.push_back({table, incField, title});
        // The connection is set even when the scripted answer is 0, so the caller can use the
        // query either way.
        query->setConnection(&host->m_db.connection());
        return host->copySourceInc;
    });
    b.PrintGrid.assign(this, +[](void *c, DataGrid *grid, const QString &title, const QString &subtitle, bool preview) {
        self(c)->printCalls.push_back({grid, title, subtitle, preview});
    });
}
