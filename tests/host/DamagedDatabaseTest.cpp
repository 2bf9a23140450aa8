// A copy of the demo database damaged in the middle: no code window shows a table it could
// not read as an empty one that invites a copy from another unit.

#include "HostFixture.h"

#include "host/DemoData.h"
#include "host/MainWindow.h"
#include "host/ModuleLibrary.h"

#include "platform/widgets/DataGrid.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

namespace {

class DamagedDatabaseTest : public HostFixture
{
protected:
    /// The demo, checkpointed into its main file, copied and overwritten in the middle.
    QString damagedCopy()
    {
        db.exec(QStringLiteral("DELETE FROM SYS_INC"));
        ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
        std::unique_ptr<THostObject> object = host.createHostObject();
        EXPECT_TRUE(module.tableMaintenance(object.get()));
        DemoData::populate(host);
        host.connection().execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QString original = db.connectionString().mid(QStringLiteral("sqlite:").size());
        const QString copy = m_dir.filePath(QStringLiteral("damaged.db"));
        EXPECT_TRUE(QFile::copy(original, copy));
        QFile file(copy);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        file.seek(size / 2 - 32 * 1024);
        file.write(QByteArray(64 * 1024, '\x5a'));
        file.close();
        return QStringLiteral("sqlite:") + copy;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DamagedDatabaseTest, ATableThatCannotBeReadIsNeverShownEmpty)
{
    if (TestDatabase::usesPostgreSql())
        GTEST_SKIP() << "a damaged file is an SQLite matter";
    const QString damaged = damagedCopy();
    Host damagedHost(Connection::open(damaged));
    ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
    MainWindow window(damagedHost, module);
    window.show();
    damagedHost.signIn({QStringLiteral("demo"), QStringLiteral("演示操作员"), true});
    damagedHost.selectUnit(1);
    window.sessionChanged();

    int refused = 0;
    for (const char *factory : {"BudgetItemForm", "BudgetProjectForm", "OrganiseForm", "OriginEditForm",
                                "BudgetDeptForm", "FiscalFendForm"}) {
        SCOPED_TRACE(factory);
        dialogs.messages.clear();
        window.openForm(QString::fromLatin1(factory), QString::fromLatin1(factory));
        TUserForm *form = window.activeForm();
        const bool told = !dialogs.messages.isEmpty() || window.statusText().contains(QStringLiteral("无法读取"));
        refused += told ? 1 : 0;
        if (!form) {
            EXPECT_TRUE(told); // not opened: the reason was shown
            continue;
        }
        // Every code table of the demo has rows: an empty grid is one that was not read.
        const auto grids = form->findChildren<DataGrid *>();
        const bool empty = !grids.isEmpty() && grids.first()->rowCount() == 0;
        if (empty)
            EXPECT_TRUE(told);
        EXPECT_FALSE(empty && window.commandAction(tbOpen)->isEnabled());
        window.closeAllForms();
    }
    // The damage reached at least one table (else the test would show nothing).
    EXPECT_GT(refused, 0);
}
