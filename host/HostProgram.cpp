/*
 * Runs the program from its parsed command line to its exit status: it opens the database, then
 * either carries out scripted set-up in one transaction or builds the main window, signs an
 * operator in, enters an accounting unit and starts the event loop. Sign-in is a loop in which a
 * cancelled unit choice leads back to the log-on dialog, and the window keeps the same routine as
 * a callback for later sign-ons. First start in the window and scripted set-up take the same
 * "setup" database lock before they look for existing operators. The Host object carries the
 * connection, the operators, the units and the current session between these steps. With a
 * screenshot file, timers drive the opened window, save its picture and quit.
 */
#include "HostProgram.h"

#include "DemoData.h"
#include "Host.h"
#include "HostApplication.h"
#include "HostError.h"
#include "HostOptions.h"
#include "LogonDialog.h"
#include "MainWindow.h"
#include "ModuleLibrary.h"
#include "OperatorDialog.h"
#include "UnitChoiceDialog.h"
#include "UnitsDialog.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/DatabaseLock.h"
#include "platform/data/DataErrorText.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QTextStream &stdOut()
{
    // One stream serves the whole process and is built on first use. It buffers, so callers end
    // their output with Qt::endl or Qt::flush.
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &stdErr()
{
    static QTextStream stream(stderr);
    return stream;
}

// A message for a person at the terminal or in front of the window.
void report(const QString &text, bool gui)
{
    if (gui)
        MessageBox(nullptr, text, QStringLiteral("Tarnwick"), QMessageBox::Ok, QMessageBox::Critical);
    // This runs in both cases, so a start with a window leaves the message on standard error as
    // well as in the box.
    stdErr() << text << Qt::endl;
}

// Accepts whole numbers from 1 up. "0", "-3", "12a", an empty text and a number too large for int
// all throw HostError, which runSetup() turns into a rollback of the whole script.
int parseInc(const QString &text)
{
    bool ok = false;
    const int inc = text.toInt(&ok);
    if (!ok || inc < 1)
        throw HostError(QStringLiteral("核算单位编号“%1”无效：应为正整数").arg(text));
    return inc;
}


// First start of a new database in the window: the administrator and the first unit.
enum class FirstStart { Done, SetUpElsewhere, Cancelled };

// Cancelled makes run() quit with status 0; the other two results both go on to the sign-in, since
// either way the database then has an operator.
FirstStart firstStart(Host &host)
{
    OperatorDialog dialog(OperatorDialog::Mode::FirstStart);
    bool elsewhere = false;
    // A refusal keeps the dialog open with what was typed.
    dialog.onAccept = [&] {
        // A false result is not a refusal: nothing is thrown, so the dialog is not held open, and
        // the flag carries the news out to the code after RunModal().
        elsewhere = !HostProgram::setUpNewDatabase(host, dialog.code(), dialog.name(), dialog.password(),
                                                   dialog.unitInc(), dialog.unitName());
    };
    if (RunModal(&dialog) != QDialog::Accepted)
        return FirstStart::Cancelled;
    if (elsewhere) {
        MessageBox(nullptr,
                   QStringLiteral("这个数据库已经由另一个程序完成了初始设置，没有再建立管理员和核算单位。"
                                  "请用已建立的操作员登录。"),
                   QStringLiteral("Tarnwick"), QMessageBox::Ok, QMessageBox::Information);
        return FirstStart::SetUpElsewhere;
    }
    return FirstStart::Done;
}

} // namespace

// Returns false, with nothing written, when the database already has an operator. Any failure is
// thrown on to the caller after the rollback. The lock is the first local, so it is released last,
// after the commit or rollback.
bool HostProgram::setUpNewDatabase(Host &host, const QString &code, const QString &name, const QString &password,
                                   int inc, const QString &unitName)
{
    // Under the lock and inside the transaction the check sees any set-up that finished
    // first, so two first starts at once leave one administrator and one unit.
    DatabaseLock lock(host.connection(), QStringLiteral("setup"));
    Connection &connection = host.connection();
    connection.beginTransaction();
    try {
        if (!host.operators().isEmpty()) {
            connection.rollback();
            return false;
        }
        host.operators().add(code, name, password, true);
        host.units().add(inc, unitName);
        connection.commit();
    } catch (...) {
        // Catching everything matters here: a failed add() or commit() must not leave the
        // transaction open on a connection the program goes on using, as the dialog may try again.
        connection.rollback();
        throw;
    }
    return true;
}

// Returns false when the operator has no unit, cancels the chooser, or selectUnit() is refused. A
// requested unit that fails its check does not end the attempt: inc stays 0 and the choice below
// takes over.
bool HostProgram::enterUnit(Host &host, QWidget *parent, int requestedUnit, bool ask)
{
    const QString code = host.currentOperator().code;
    int inc = 0;
    // A unit named on the command line passes the same check as one picked in the list.
    if (requestedUnit > 0 && runGuarded(parent, [&] { host.checkUnitAccess(code, requestedUnit); }))
        inc = requestedUnit;
    if (inc == 0) {
        // Only the units where the operator holds a right are offered (administrators: all).
        const QList<AccountingUnit> units = host.unitsFor(code);
        if (units.isEmpty()) {
            MessageBox(parent, QStringLiteral("操作员“%1”在任何核算单位都没有权限，请系统管理员授权。").arg(code),
                       QStringLiteral("核算单位"), QMessageBox::Ok, QMessageBox::Warning);
            return false;
        }
        // The first unit is the default, and a single unit is entered without a question. With
        // units 3 and 5, ask = false enters 3, while ask = true shows the chooser and enters what
        // was picked.
        inc = units.first().inc;
        if (units.size() > 1 && ask) {
            UnitChoiceDialog choice(units, 0, parent);
            if (RunModal(&choice) != QDialog::Accepted || choice.selectedInc() <= 0)
                return false;
            inc = choice.selectedInc();
        }
    }
    return runGuarded(parent, [&] { host.selectUnit(inc); });
}

// Returns true once a unit is entered. The demo operator's automatic sign-in applies to the first
// pass alone; otherwise cancelling the unit chooser would sign the same operator straight back in
// and the log-on dialog could not be reached.
bool HostProgram::signOn(Host &host, MainWindow &window, bool firstUnit, int requestedUnit, bool demoOperator,
                         bool demoDatabase)
{
    // 取消 in the unit chooser goes back to the sign-in; 取消 there ends it.
    for (bool demo = demoOperator;; demo = false) {
        if (!signInOperator(host, window, demo, demoDatabase))
            return false;
        const int entered = enterAfterSignIn(host, window, firstUnit, requestedUnit);
        if (entered >= 0)
            return entered > 0;
        // Reached on -1, where the operator is still signed in without a unit. The session has to
        // end before the next pass signs someone in.
        host.signOut();
    }
}

bool HostProgram::signInOperator(Host &host, MainWindow &window, bool demoOperator, bool demoDatabase)
{
    // The third member makes the demo operator an administrator, which is why run() refuses --demo
    // on an existing database that is not a demo one.
    const OperatorInfo demo{QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), true};
    if (demoOperator) {
        host.signIn(demo);
        return true;
    }
    LogonDialog logon([&host](const QString &code, const QString &password) { return host.logOn(code, password); },
                      &window);
    // The demo operator has no password anyone knows: on a demo database it signs in by its
    // button, as at the start; the others need the passwords given with --demo-passwords.
    if (demoDatabase)
        logon.offerDemoOperator(demo.name, QStringLiteral("演示数据库：按“以演示操作员登录”不用密码；李四（%1）和张三（%2）"
                                                          "用启动时 --demo-passwords 文件里给出的密码登录。")
                                               .arg(QString::fromLatin1(DemoData::limitedOperator),
                                                    QString::fromLatin1(DemoData::farmingOperator)));
    if (RunModal(&logon) != QDialog::Accepted)
        return false;
    // demoChosen() is asked first because the demo button signs in without a password, so the
    // log-on result is used only for an operator who logged on by code.
    host.signIn(logon.demoChosen() ? demo : logon.logOnResult().op);
    return true;
}

// Returns 1 when a unit was entered, 0 when the database has no unit (the operator is already
// signed out here), and -1 when no unit was entered though some exist, which leaves the sign-out
// to signOn().
int HostProgram::enterAfterSignIn(Host &host, MainWindow &window, bool firstUnit, int requestedUnit)
{
    if (host.units().list().isEmpty() && host.isAdmin()) {
        MessageBox(&window, QStringLiteral("数据库中还没有核算单位，请先建立一个。"), QStringLiteral("核算单位"),
                   QMessageBox::Ok, QMessageBox::Information);
        UnitsDialog dialog(host, &window);
        RunModal(&dialog);
    }
    // The list is read again because an administrator can close the units dialog without adding
    // one.
    if (host.units().list().isEmpty()) {
        MessageBox(&window, QStringLiteral("数据库中没有核算单位，请系统管理员先建立核算单位。"), QStringLiteral("核算单位"),
                   QMessageBox::Ok, QMessageBox::Warning);
        host.signOut();
        return 0;
    }
    // firstUnit is set for a screenshot run, so the chooser does not stop a run that nobody is
    // attending.
    if (!HostProgram::enterUnit(host, &window, requestedUnit, !firstUnit))
        return -1;
    window.sessionChanged();
    return 1;
}

// Only works out the path, and run() creates the folder. The demo has a file name of its own, so
// starting with and without --demo by default uses two separate databases.
QString HostProgram::defaultDatabaseFile(bool demo)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(demo ? QStringLiteral("tarnwick-demo.db") : QStringLiteral("tarnwick.db"));
}

// Takes the first line only, so a file whose first line is empty is refused even if more text
// follows. With "-", each call consumes the next line of standard input: the administrator's
// password comes first, then those of the set-up commands in their order.
QString HostProgram::readPasswordFile(const QString &path)
{
    QByteArray line;
    if (path == u"-") {
        std::string text;
        if (!std::getline(std::cin, text))
            throw HostError(QStringLiteral("标准输入中没有密码"));
        line = QByteArray::fromStdString(text);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw HostError(QStringLiteral("无法读取密码文件 %1：%2").arg(path, file.errorString()));
        line = file.readLine(4096);
    }
    // getline() has already dropped the "\n" but leaves the "\r" of a Windows line end, and
    // readLine() keeps both; "abc\r\n" becomes "abc". Spaces are kept as part of the password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString password = QString::fromUtf8(line);
    if (password.isEmpty())
        throw HostError(QStringLiteral("密码文件 %1 的第一行是空的").arg(path));
    return password;
}

// Returns 0 after the commit, or 1 after a refusal with the reason on err. The report text gathers
// in a string, so a script that fails at its third command does not claim the first two were done.
int HostProgram::runSetup(Host &host, const HostOptions &options, QTextStream &report, QTextStream &err)
{
    // All commands or none: a script that stops half-way could not simply be run again once
    // fixed. What was done is reported only once it is committed.
    QString done;
    QTextStream out(&done);
    Connection &connection = host.connection();
    // The failure may come from taking the lock or from beginTransaction() itself, when there is
    // nothing to roll back, hence the test.
    const auto fail = [&](const QString &message) {
        if (connection.inTransaction())
            connection.rollback();
        err << message << Qt::endl << QStringLiteral("没有做任何修改") << Qt::endl;
        return 1;
    };
    // The same lock as the first start in the window, so a script and a window (or two
    // scripts) setting up one new database do not both create an administrator. Released
    // only after the rollback of a failure, since an aborted transaction cannot unlock.
    std::unique_ptr<DatabaseLock> lock;
    try {
        // Taken inside the try so that a failure to get the lock is reported like any other. The
        // pointer is declared outside, so unwinding into the handlers does not release the lock
        // before fail() has rolled back.
        lock = std::make_unique<DatabaseLock>(connection, QStringLiteral("setup"));
        connection.beginTransaction();
        // On a database that already has operators the option is ignored with a notice and the
        // remaining commands still run. A database without operators is refused unless the option
        // is given, whatever the commands are, so the administrator comes before any other
        // operator.
        if (!options.adminPasswordFile.isEmpty()) {
            if (host.operators().isEmpty()) {
                host.operators().add(QStringLiteral("admin"), QStringLiteral("系统管理员"),
                                     readPasswordFile(options.adminPasswordFile), true);
                out << QStringLiteral("已建立系统管理员 admin") << Qt::endl;
            } else {
                err << QStringLiteral("数据库中已有操作员：已忽略 --admin-password-file") << Qt::endl;
            }
        } else if (host.operators().isEmpty()) {
            throw HostError(QStringLiteral("这是一个新数据库：请先用 --admin-password-file 设置系统管理员的密码"));
        }
        // The commands run in command-line order, so a unit or operator can be added and then used
        // by a later grant. args.value() gives an empty string for a missing argument instead of
        // failing, and parseInc() refuses that for a unit number.
        for (const SetupCommand &command : options.setup) {
            switch (command.kind) {
            case SetupCommand::Kind::AddUnit:
                host.units().add(parseInc(command.args.value(0)), command.args.value(1));
                out << QStringLiteral("已增加核算单位 %1").arg(command.args.value(0)) << Qt::endl;
                break;
            case SetupCommand::Kind::AddOperator:
                host.operators().add(command.args.value(0), command.name, readPasswordFile(command.passwordFile), command.admin);
                out << QStringLiteral("已增加操作员 %1").arg(command.args.value(0)) << Qt::endl;
                break;
            case SetupCommand::Kind::SetPassword:
                host.operators().setPassword(command.args.value(0), readPasswordFile(command.passwordFile));
                out << QStringLiteral("已更改操作员 %1 的密码").arg(command.args.value(0)) << Qt::endl;
                break;
            case SetupCommand::Kind::Grant:
                host.operators().grant(command.args.value(0), parseInc(command.args.value(1)), command.args.value(2));
                out << QStringLiteral("已授予操作员 %1 在核算单位 %2 的权限 %3").arg(command.args.value(0), command.args.value(1), command.args.value(2))
                    << Qt::endl;
                break;
            case SetupCommand::Kind::Revoke:
                host.operators().revoke(command.args.value(0), parseInc(command.args.value(1)), command.args.value(2));
                out << QStringLiteral("已收回操作员 %1 在核算单位 %2 的权限 %3").arg(command.args.value(0), command.args.value(1), command.args.value(2))
                    << Qt::endl;
                break;
            // Runs at its place in the sequence and shows the state at that point, not the final
            // one. An administrator "li" named "Li" gives "operator li admin Li", followed by an
            // indented line for each unit where rights are recorded; units without any are left
            // out.
            case SetupCommand::Kind::List: {
                const QList<AccountingUnit> units = host.units().list();
                for (const AccountingUnit &unit : units)
                    out << "unit " << unit.inc << " " << unit.name << Qt::endl;
                for (const OperatorInfo &op : host.operators().list()) {
                    out << "operator " << op.code << (op.admin ? " admin" : "") << (op.name.isEmpty() ? "" : " ") << op.name
                        << Qt::endl;
                    for (const AccountingUnit &unit : units) {
                        const QStringList rights = host.operators().rights(op.code, unit.inc);
                        if (!rights.isEmpty())
                            out << "  unit " << unit.inc << ": " << rights.join(QStringLiteral(" ")) << Qt::endl;
                    }
                }
                break;
            }
            }
        }
        // Inside the try, so a commit that fails with a DataError is reported as a refusal and the
        // gathered text is dropped.
        connection.commit();
    } catch (const HostError &error) {
        return fail(error.message());
    } catch (const DataError &error) {
        return fail(refusalText(error));
    }
    out.flush();
    report << done << Qt::flush;
    return 0;
}

// Fills in a dialog without a user: first entry of each combo box, first leaf of each tree, then
// accept. Empty combo boxes and trees are left as they are.
void HostProgram::answerWithFirstChoices(QDialog &dialog)
{
    for (QComboBox *combo : dialog.findChildren<QComboBox *>())
        if (combo->count() > 0)
            combo->setCurrentIndex(0);
    for (TreeView *tree : dialog.findChildren<TreeView *>()) {
        TreeNode *node = tree->topLevelCount() > 0 ? tree->topLevelNode(0) : nullptr;
        // Follows first children downwards: for A > B > C it expands A, then B, finds C without
        // children and selects C. Each node is expanded before it is asked for children, in case
        // expanding is what fills it. The limit of 32 levels ends the walk in a tree that keeps
        // producing children.
        for (int depth = 0; node && depth < 32; ++depth) {
            node->expand();
            if (!node->hasChildren())
                break;
            node = node->child(0);
        }
        if (node)
            tree->setSelected(node);
    }
    dialog.accept();
}

// The picture has the size of the main window, so a dialog reaching past its edge is cut off
// there. Returns false when the file cannot be written.
bool HostProgram::saveScreenshot(MainWindow &window, const QString &fileName)
{
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    // Dialogs are windows of their own: paint them where they stand over the main window.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget == &window || !widget->isVisible() || !widget->isWindow() || widget->windowType() == Qt::ToolTip
            || widget->windowType() == Qt::Popup)
            continue;
        // Turns screen coordinates into picture coordinates: with the main window at (100, 80), a
        // dialog at (300, 200) is painted at (200, 120).
        const QPoint at = widget->geometry().topLeft() - window.geometry().topLeft();
        painter.drawPixmap(at, widget->grab());
    }
    // The painter has to let go of the pixmap before it is saved.
    painter.end();
    return picture.save(fileName, "PNG");
}

// Returns 0 when done or when the user cancels the first start or the sign-in, 1 for a failure,
// and 2 for an unusable command line or an unknown factory to open. Help and command-line errors
// are answered before any database is opened.
int HostProgram::run(const HostOptions &options)
{
    if (options.help) {
        stdOut() << HostOptions::helpText() << Qt::flush;
        return 0;
    }
    if (!options.error.isEmpty()) {
        stdErr() << options.error << Qt::endl;
        return 2;
    }
    const bool gui = !options.scripted();
    QString connectionString = options.database;
    if (connectionString.isEmpty()) {
        const QString file = defaultDatabaseFile(options.demo);
        // SQLite creates a missing database file but not the folder it belongs in.
        QDir().mkpath(QFileInfo(file).absolutePath());
        connectionString = QStringLiteral("sqlite:") + file;
    }

    std::unique_ptr<Host> host;
    try {
        host = std::make_unique<Host>(Connection::open(connectionString));
    } catch (const DataError &error) {
        // The message uses the redacted form because a connection string can contain a password.
        report(QStringLiteral("无法打开数据库 %1：%2").arg(Connection::redacted(connectionString), refusalText(error)), gui);
        return 1;
    }

    if (!gui)
        return runSetup(*host, options, stdOut(), stdErr());

    // Read once, before the first start or the demo data adds operators, because the later steps
    // still need to know whether the database began empty.
    const bool newDatabase = host->operators().isEmpty();
    if (options.demo && !newDatabase && !DemoData::isDemoDatabase(*host)) {
        report(QStringLiteral("数据库 %1 不是演示数据库：--demo 只能打开演示数据库。").arg(host->displayConnection()), gui);
        return 1;
    }
    if (!options.demo && newDatabase && firstStart(*host) == FirstStart::Cancelled)
        return 0;

    // Declared after host and before window: locals are destroyed in reverse order, so the window
    // goes first, while the module and host it was built on still exist.
    std::unique_ptr<ModuleLibrary> module;
    try {
        module = std::make_unique<ModuleLibrary>(options.module.isEmpty() ? ModuleLibrary::defaultPath() : options.module);
    } catch (const HostError &error) {
        report(error.message(), gui);
        return 1;
    }

    host->setDemo(options.demo);
    MainWindow window(*host, *module);
    window.show();
    if (!window.maintainTables())
        MessageBox(&window, QStringLiteral("模块的数据表没有全部建立，相关功能可能无法使用。"), QStringLiteral("Tarnwick"),
                   QMessageBox::Ok, QMessageBox::Warning);
    // The passwords of the demo's other operators come from the scripted set-up, never
    // from the program.
    QHash<QString, QString> demoPasswords;
    if (!options.demoPasswords.isEmpty() && !runGuarded(&window, [&] { demoPasswords = DemoData::readPasswords(options.demoPasswords); }))
        return 1;
    // A new demo database gets the passwords along with its data. An existing one has them set
    // again only if a file was given; otherwise its operators stay as they are.
    if (options.demo && newDatabase) {
        window.showStatus(nullptr, QStringLiteral("正在生成演示数据..."));
        if (!runGuarded(&window, [&] { DemoData::populate(*host, demoPasswords); }))
            return 1;
        window.showStatus(nullptr, QString());
    } else if (options.demo && !demoPasswords.isEmpty()) {
        if (!runGuarded(&window, [&] { DemoData::setPasswords(*host, demoPasswords); }))
            return 1;
    }
    // The demo signs its own operator in at start; after 注销 the log-on window lets the
    // demo's other operators in, to try the locks and rights.
    bool demoOperator = options.demo;
    // Called once below and kept by the window for later sign-ons. A refusal caught by
    // runGuarded() leaves ok false, which counts as not signed in.
    window.onSignOn = [&] {
        bool ok = false;
        runGuarded(&window, [&] {
            ok = HostProgram::signOn(*host, window, !options.screenshot.isEmpty(), options.unit, demoOperator, options.demo);
        });
        demoOperator = false;
        return ok;
    };
    if (!window.onSignOn())
        return 0;
    // Skipped for a screenshot, where it would get in the way of the picture.
    if (options.screenshot.isEmpty())
        window.showFirstStepsOnce();

    int exitCode = 0;
    if (!options.screenshot.isEmpty()) {
        const QString file = options.screenshot;
        const auto shoot = [&window, file, &exitCode] {
            if (!saveScreenshot(window, file)) {
                stdErr() << QStringLiteral("无法写入 %1").arg(file) << Qt::endl;
                exitCode = 1;
            }
            // The picture is already taken. Closing an open modal dialog lets its nested event
            // loop end, so that exec() can return.
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            QCoreApplication::exit(exitCode);
        };
        // Starts once the event loop runs. Without a step the picture is taken after 1200 ms. With
        // one, the step runs at 500 ms, its dialog is answered at 1200 ms if asked for, and the
        // picture follows at 2500 ms; changing one delay must keep this order.
        QTimer::singleShot(0, &window, [&window, &options, shoot, &exitCode] {
            QTimer::singleShot(options.then.isEmpty() ? 1200 : 2500, &window, shoot);
            // A step on the opened window (a toolbar command, or help), after it is shown; one
            // that asks a question is pictured with its question open.
            // A step ending in "+first" answers the dialog it opens with its first choices
            // (the entry form's tbOpen+first loads a budget).
            QString step = options.then;
            const bool answer = step.endsWith(u"+first");
            // "+first" has six characters, so "tbOpen+first" leaves the command name "tbOpen".
            if (answer)
                step.chop(6);
            if (answer)
                QTimer::singleShot(1200, &window, [] {
                    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                        HostProgram::answerWithFirstChoices(*dialog);
                });
            if (!step.isEmpty())
                QTimer::singleShot(500, &window, [&window, step] {
                    if (step == u"help") {
                        window.showHelp();
                        return;
                    }
                    // Finds the command by the object name of its action among the toolbar values
                    // 0 to 10; a name that matches none runs nothing, and the picture is still
                    // taken.
                    for (int i = 0; i < 11; ++i)
                        if (window.commandAction(TUserToolBar(i))->objectName() == step)
                            window.runCommand(TUserToolBar(i));
                });
            if (!options.open.isEmpty()) {
                QAction *action = window.factoryAction(options.open);
                if (!action) {
                    stdErr() << QStringLiteral("没有打开 %1 的菜单项").arg(options.open) << Qt::endl;
                    exitCode = 2;
                    QCoreApplication::exit(exitCode);
                    return;
                }
                // Triggered last because the action may open a modal dialog and not return until
                // it closes. The timers set above still fire inside that dialog's event loop.
                action->trigger();
            }
        });
    }
    const int result = QApplication::exec();
    // A failure noted in exitCode decides the status even if the loop ended in another way with 0.
    return exitCode != 0 ? exitCode : result;
}
