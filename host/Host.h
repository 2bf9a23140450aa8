#pragma once

#include "ColorScheme.h"
#include "HostImages.h"
#include "OperatorStore.h"
#include "SettingsStore.h"
#include "UnitStore.h"

#include "module/UserForms.h"
#include "platform/data/DataError.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class DataError;
class Connection;
class DataGrid;
class HostFrame;
class ModuleLibrary;
class Query;

/// The host's state behind the services it lends to every module form: the database, the
/// logged-on operator, the current accounting unit, settings, colours, images, printing.
class Host : public QObject
{
    Q_OBJECT
public:
    /// Takes over an open connection and creates the host's tables when they are missing
    /// (read only: throws HostError when they are missing).
    explicit Host(std::unique_ptr<Connection> connection, QObject *parent = nullptr);
    ~Host() override;

    Connection &connection() { return *m_connection; }
    /// The connection string as given (with any secret): only for the module's own connections.
    QString connectionString() const;
    /// The connection string with any password hidden, for titles, logs and messages.
    QString displayConnection() const;
    /// What a message says of \a error (refusalText); a server that stopped answering is
    /// named by this connection's address when the engine's text does not name it.
    QString refusal(const DataError &error) const;

    OperatorStore &operators() { return m_operators; }
    UnitStore &units() { return m_units; }
    SettingsStore &settings() { return m_settings; }
    ColorScheme &colors() { return m_colors; }
    /// The image list, drawn on first use (it needs the GUI).
    HostImages &images();

    void setFrame(HostFrame *frame) { m_frame = frame; }
    HostFrame *frame() const { return m_frame; }

    /// The one way back after the database server went away and came back: when \a error
    /// says the connection was lost and a fresh one can be opened, the host's connection is
    /// opened anew in place (every form's datasets and queries are on it), the status line
    /// says so, and true tells the caller to run its statement once more. False for any
    /// other error, while a write transaction is open (its work is gone and must be told),
    /// or when the server is still away.
    bool reconnectAfter(const DataError &error) const;
    /// Runs \a work; when it fails because the connection was lost and reconnectAfter()
    /// restores it, runs it once more. Any other failure propagates.
    template<typename Work>
    auto withReconnect(Work work) const -> decltype(work())
    {
        try {
            return work();
        } catch (const DataError &error) {
            if (!reconnectAfter(error))
                throw;
        }
        return work();
    }

    // Session.
    /// Checks an operator's code and password (OperatorStore::logOn); after a server restart
    /// it reconnects first, so signing in works again without restarting the program.
    LogOnResult logOn(const QString &code, const QString &password) const;
    void signIn(const OperatorInfo &op);
    void signOut();
    bool signedIn() const { return !m_operator.code.isEmpty(); }
    /// The operator as signed in; its administrator flag is as it was then (isAdmin() reads it now).
    const OperatorInfo &currentOperator() const { return m_operator; }
    /// Makes \a inc the current unit of the signed-in operator; throws HostError, as
    /// checkUnitAccess does, when the operator may not work there.
    void selectUnit(int inc);
    /// The units \a code may work in: those where it holds a right, every unit for an
    /// administrator; none for an operator that does not exist.
    QList<AccountingUnit> unitsFor(const QString &code) const;
    /// The one check of every way into a unit (the unit chooser, --unit, the units dialog,
    /// switching units, a batch sign-in): throws HostError with a message for the user when
    /// the operator does not exist, the unit does not exist, or the operator holds no right
    /// there and is no administrator. Reads the database now.
    void checkUnitAccess(const QString &code, int inc) const;
    /// Whether the signed-in operator is an administrator now (read from the database).
    bool isAdmin() const;
    /// Throws HostError when nobody is signed in or the signed-in operator has been deleted.
    void checkSession() const;
    /// checkSession(), then throws HostError when the operator is no administrator now;
    /// \a what names the refused window or command in the message.
    void checkAdmin(const QString &what) const;
    int inc() const { return m_inc; }
    QString incName() const { return m_incName; }
    void setDemo(bool demo) { m_demo = demo; }
    bool isDemo() const { return m_demo; }
    /// The program title (index 0), put after "  -  " in dialog captions.
    QString titleText(int index) const;

    // The services, as the block's callbacks reach them.
    /// Whether the signed-in operator holds the right in the current unit now (read from the
    /// database). A refusal because the operator no longer exists also calls onOperatorGone.
    bool checkRight(const QString &key) const;
    /// Called when a check finds that the signed-in operator has been deleted.
    std::function<void()> onOperatorGone;
    /// Opens a SELECT or executes any other statement on the host's database (unless the
    /// query has a connection of its own); on failure shows the database's message and
    /// returns false.
    bool openQuery(Query *query);
    /// How many statements openQuery() saw refused since the host began: a batch run tells
    /// a database that refused (a missing table, a damaged file) from bad input by it.
    int refusedStatements() const { return m_refusedStatements; }
    QString readSetting(const QString &key, bool perUnit) const;
    /// Stores a setting; refused (with one message) when the signed-in operator is no
    /// administrator now.
    void writeSetting(const QString &key, const QString &value, bool perUnit);
    /// Lets the user pick another accounting unit holding rows of \a table; returns its
    /// number or 0. The query is attached to the host's database in every case.
    int selectCopySource(Query *query, const QString &table, const QString &incField, const QString &title);
    /// Whether any of \a tables holds a row of the current unit (tables that do not exist
    /// are skipped). Throws DataError when the database cannot be read.
    bool unitHasRows(const QStringList &tables);
    void printGrid(DataGrid *grid, const QString &title, const QString &subtitle, bool preview);
    /// What a form asked PrintGrid to print.
    struct PrintRequest
    {
        QPointer<DataGrid> grid;
        QString title;
        QString subtitle;
    };
    /// Runs \a command with PrintGrid noting what it is asked to print instead of printing,
    /// so that Export takes the form's own choice of grid and titles; no grid when none came.
    PrintRequest capturePrint(const std::function<void()> &command);
    /// Gives read-only, disabled and editable controls (and read-only grid columns) the
    /// scheme's colours, for \a control and everything inside it.
    void refreshColors(QWidget *control);
    /// The host's error display: a message box with the text.
    void showError(const QString &text);
    QWidget *dialogParent() const;

    /// What the host does when it takes a new module form over: fills its service block,
    /// attaches its datasets to the database and tells the frame.
    void attachForm(QObject *form);
    /// A host object with the service block, for TableMaintenance.
    std::unique_ptr<THostObject> createHostObject();
    /// Asks the module to create its missing tables (TableMaintenance), under the set-up lock
    /// so that two programs starting on a new database do not both create them. False when
    /// a statement was refused.
    bool maintainModuleTables(const ModuleLibrary &module);

private:
    std::unique_ptr<Connection> m_connection;
    OperatorStore m_operators;
    UnitStore m_units;
    SettingsStore m_settings;
    ColorScheme m_colors;
    std::unique_ptr<HostImages> m_images;
    HostFrame *m_frame = nullptr;
    OperatorInfo m_operator;
    int m_inc = 0;
    QString m_incName;
    bool m_demo = false;
    PrintRequest *m_capture = nullptr; // set while capturePrint() runs
    bool m_settingRefused = false;     // a refused setting was told (once per dialog)
    int m_refusedStatements = 0;
};
