/*
 * Runs one command line without a window and turns its outcome into an exit status. run() takes
 * the host's own options, opens the database, signs in, enters the unit and loads the module, and
 * then passes what options.remaining() gives, in a TBatchJob, to the function the module exports
 * for the command. The module works through the job's callbacks, which lead to one BatchOutputs,
 * and the outputs are committed only when the module reports success. Errors travel as exceptions
 * up to run(), where their type decides between bad input and failure.
 */
#include "HostBatch.h"

#include "BatchFrame.h"
#include "BatchOutputs.h"
#include "DemoData.h"
#include "Host.h"
#include "HostError.h"
#include "HostProgram.h"
#include "ModuleLibrary.h"

#include "module/BatchJobs.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/widgets/Dialogs.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QWidget>

#include <climits>
#include <memory>

namespace {

// Nobody sits in front of a batch run: messages go to standard error, questions get their
// default answer, and a dialog is never run.
class BatchDialogs : public DialogService
{
public:
    // Keeps a reference to the stream, which must outlive this object.
    explicit BatchDialogs(QTextStream &err) : m_err(err) {}
    QMessageBox::StandardButton message(QWidget *, const QString &text, const QString &caption,
                                        QMessageBox::StandardButtons buttons, QMessageBox::Icon) override
    {
        m_err << (caption.isEmpty() ? QString() : caption + QStringLiteral(": ")) << text << Qt::endl;
        // The least committing answer is taken from the buttons offered: a Yes/No/Cancel question
        // gets No, a Yes/Cancel question gets Cancel. Ok comes first because a plain notice offers
        // nothing else.
        if (buttons & QMessageBox::Ok)
            return QMessageBox::Ok;
        if (buttons & QMessageBox::No)
            return QMessageBox::No;
        return QMessageBox::Cancel;
    }
    int runModal(QDialog *dialog) override
    {
        m_err << "a dialog cannot be shown in a batch run: " << dialog->windowTitle() << Qt::endl;
        // The caller sees a dialog that was cancelled, so it takes its own path for no choice.
        return QDialog::Rejected;
    }

private:
    QTextStream &m_err;
};

// Ties the dialog service to a scope, so that it is removed on each return and exception of run().
// The object must be declared after the service it installs: it is then destroyed first, and no
// pointer to a dead service remains.
struct Installed
{
    explicit Installed(DialogService *service) { DialogService::install(service); }
    ~Installed()
    {
        DialogService::install(nullptr);
        ClearApplicationMainForm();
    }
};

// Signs in as the desktop does and enters the unit; throws BatchInputError when refused.
void signIn(Host &host, BatchOptions &options, bool demo)
{
    // Both options are read before the demo branch so that their use together with --demo can be
    // refused instead of being silently ignored.
    const std::optional<QString> code = options.value(QStringLiteral("--operator"));
    const std::optional<QString> passwordFile = options.value(QStringLiteral("--password-file"));
    if (demo) {
        if (code || passwordFile)
            throw BatchInputError(QStringLiteral("--demo 不能与 --operator、--password-file 一起使用"));
        // --demo signs in without a password, so it is accepted only for a database that is
        // recognised as the demo one.
        if (!DemoData::isDemoDatabase(host))
            throw BatchInputError(QStringLiteral("数据库 %1 不是演示数据库：--demo 只能用于演示数据库").arg(host.displayConnection()));
        // The flag given here is only the session's copy. Host::checkUnitAccess() and
        // Host::isAdmin() look the operator up in the database by its code, so the demo operator
        // must exist there.
        host.signIn({QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), true});
        return;
    }
    if (!code)
        throw BatchInputError(QStringLiteral("请用 --operator CODE --password-file FILE 登录（演示数据库用 --demo）"));
    if (!passwordFile)
        throw BatchInputError(QStringLiteral("操作员 %1 缺少 --password-file（密码不能写在命令行上）").arg(*code));
    QString password;
    try {
        password = HostProgram::readPasswordFile(*passwordFile);
    } catch (const HostError &error) {
        // Turned into an input error because a password file that cannot be used is the caller's
        // mistake: the run then ends with BatchBadInput, where a HostError would give BatchFailed.
        throw BatchInputError(error.message());
    }
    const LogOnResult result = host.logOn(*code, password);
    if (!result.ok)
        throw BatchInputError(result.message);
    host.signIn(result.op);
}

} // namespace

// Maps a command word to the name of the module function that carries it out. An empty result
// means the word is no batch command, and isBatch() relies on that, so a new command has to be
// entered here.
QString HostBatch::exportFor(const QString &command)
{
    if (command == u"report")
        return QStringLiteral("ReportBatch");
    if (command == u"budget")
        return QStringLiteral("BudgetBatch");
    if (command == u"rollover")
        return QStringLiteral("RollOverBatch");
    if (command == u"import")
        return QStringLiteral("ImportBatch");
    if (command == u"history")
        return QStringLiteral("HistoryBatch");
    return QString();
}

// Only budget depends on its options: "budget --xlsx FILE" goes to FillInBatch, while "budget
// --csv FILE" stays with BudgetBatch. For import, --xlsx changes nothing here.
QString HostBatch::exportFor(const QString &command, const QStringList &options)
{
    if (command == u"budget") {
        BatchOptions o(options);
        if (o.has(QStringLiteral("--xlsx")) || o.has(QStringLiteral("--each")))
            return QStringLiteral("FillInBatch");
    }
    return exportFor(command);
}

bool HostBatch::isBatch(const QStringList &arguments)
{
    // The first argument is the program itself, so the command is the second; the size test keeps
    // the index in range.
    return arguments.size() > 1 && !exportFor(arguments[1]).isEmpty();
}

int HostBatch::run(const QStringList &arguments, QTextStream &err, QIODevice *standardOutput)
{
    const QString command = arguments.value(1);
    BatchDialogs dialogs(err);
    // Declared ahead of the host and the module, so messages from their set-up and from their
    // destruction still go to the error stream.
    Installed installed(&dialogs);
    BatchFrame frame(err); // outlives the host, which points to it
    std::unique_ptr<Host> host;
    try {
        // Skips the program name and the command word. The options read from here on are the
        // host's own; the module gets what options.remaining() gives afterwards.
        BatchOptions options(arguments.mid(2));
        const bool demo = options.flag(QStringLiteral("--demo"));
        QString database = options.value(QStringLiteral("--database")).value_or(QString());
        const QString modulePath = options.value(QStringLiteral("--module")).value_or(ModuleLibrary::defaultPath());
        // The range starts at 1 because Host uses 0 for no unit selected.
        const std::optional<int> unit = options.integer(QStringLiteral("--unit"), 1, INT_MAX);
        if (!unit)
            throw BatchInputError(QStringLiteral("缺少选项 --unit（核算单位编号）"));
        if (database.isEmpty()) {
            if (!demo)
                throw BatchInputError(QStringLiteral("缺少选项 --database"));
            database = QStringLiteral("sqlite:") + HostProgram::defaultDatabaseFile(true);
        }
        // A batch run reads an existing database; it never creates one.
        const QString databaseFile = Connection::sqliteFile(database);
        // The file name is empty for a database that is not an SQLite file, and the test is then
        // skipped. A missing file is therefore bad input, while a server that cannot be reached
        // fails below with BatchFailed.
        if (!databaseFile.isEmpty() && !QFileInfo::exists(databaseFile))
            throw BatchInputError(QStringLiteral("数据库文件 %1 不存在").arg(databaseFile));
        // Caught here so that the message can name the database, with its password hidden.
        // Read-only access also makes the Host constructor check its tables instead of creating
        // them; the HostError it throws when they are missing goes to the outer handler.
        try {
            // A report or a printout changes nothing: the database is read only.
            host = std::make_unique<Host>(Connection::open(database, Connection::Access::ReadOnly));
        } catch (const DataError &error) {
            err << QStringLiteral("无法打开数据库 %1：%2").arg(Connection::redacted(database), error.message()) << Qt::endl;
            return BatchFailed;
        }
        host->setDemo(demo);
        // Set before signing in, so the host has its frame for whatever it reports from then on.
        host->setFrame(&frame);
        signIn(*host, options, demo);
        try {
            host->checkUnitAccess(host->currentOperator().code, *unit);
            host->selectUnit(*unit);
        } catch (const HostError &error) {
            // A unit that does not exist or that the operator may not enter is a wrong option
            // value, so it ends as bad input and not as a failure.
            throw BatchInputError(error.message());
        }

        // Declared before the runner and the job, so the library outlives both: the job is
        // destroyed while the module's code is still loaded.
        std::unique_ptr<ModuleLibrary> module;
        try {
            module = std::make_unique<ModuleLibrary>(modulePath);
        } catch (const HostError &error) {
            err << error.message() << Qt::endl;
            return BatchFailed;
        }
        // The full option list matters here, since for budget it decides which function is
        // fetched.
        const ModuleLibrary::BatchRunner runner = module->batchRunner(exportFor(command, options.remaining()));
        if (!runner) {
            err << QStringLiteral("模块 %1 没有“%2”命令").arg(module->path(), command) << Qt::endl;
            return BatchFailed;
        }
        // The module's forms get the host's services as on the desktop, with no window.
        QWidget mainForm;
        // The callback hands each form to Host::attachForm(), which fills its service block and
        // connects its datasets. It must be in place before the runner creates its first form.
        SetApplicationMainForm(&mainForm, true, [&host](QObject *form) { host->attachForm(form); });
        // One object serves all three output callbacks of the job, so the commit at the end covers
        // what was written through any of them. The callbacks refer to it, so they may be called
        // only during this run.
        BatchOutputs outputs(databaseFile, standardOutput);
        TBatchJob job;
        job.arguments = options.remaining();
        job.checkOutputs = [&outputs](const QStringList &files) { return outputs.check(files); };
        job.writeGrid = [&outputs](const DataGrid &grid, const QString &file, QString *error) {
            return outputs.write(grid, file, error);
        };
        job.writeFile = [&outputs](const QString &file, const TBatchJob::FileWriter &write, QString *error) {
            return outputs.stage(file, write, error);
        };
        QFile processOutput;
        // Standard output is opened only when the caller supplied no device of its own, so a
        // caller can collect the lines in a buffer.
        if (!standardOutput)
            processOutput.open(stdout, QIODevice::WriteOnly);
        QTextStream output(standardOutput ? standardOutput : &processOutput);
        // Qt::endl flushes after each line, so a reader at the other end of a pipe sees progress
        // at once.
        job.writeLine = [&output](const QString &line) { output << line << Qt::endl; };
        int status = runner(&job);
        // Input judged on what a refusing database gave (no years, no such code) is no bad
        // input: the database is at fault, and its message was shown above.
        if (status == BatchBadInput && host->refusedStatements() > 0) {
            status = BatchFailed;
            job.error = QStringLiteral("数据库拒绝了读取（原因见上），命令没有完成");
        }
        // Commit comes before the message below because it can fail itself: it then fills
        // job.error and turns success into failure. With any other status it is not called.
        if (status == BatchDone && !outputs.commit(&job.error))
            status = BatchFailed;
        // The fallback text makes sure that an unsuccessful run does not end without a word.
        if (status != BatchDone)
            err << (job.error.isEmpty() ? QStringLiteral("命令没有完成") : job.error) << Qt::endl;
        // Leaving the block destroys the locals in reverse order: the outputs and the module go
        // first, then the host, and after it the frame it points to.
        return status;
    } catch (const BatchInputError &error) {
        err << error.message() << Qt::endl;
        return BatchBadInput;
    } catch (const DataError &error) {
        err << error.message() << Qt::endl;
        return BatchFailed;
    } catch (const HostError &error) {
        err << error.message() << Qt::endl;
        return BatchFailed;
    }
}

// One literal made of adjacent pieces, each ending its own line. The text is kept by hand, so a
// command or option that changes in exportFor() or in the module must be changed here too.
QString HostBatch::helpText()
{
    return QStringLiteral(
        "Batch commands (no window; the result is written as CSV):\n"
        "  tarnwick report item|org|contrast --database CONNSTR --unit INC --year YYYY\n"
        "           (--operator CODE --password-file FILE | --demo) [options] --csv FILE\n"
        "    --money-unit 元|万元   --budget-system 0|1|2   --detail   --no-empty\n"
        "    --no-organise-wrap   --project-wrap   --item-level 0|1|2|3\n"
        "    --projects CODES   --organisations CODES   --items CODES   --origins CODES\n"
        "    --fends IDS   --depts IDS        (comma-separated, e.g. 01.,03.02.)\n"
        "  tarnwick budget --database CONNSTR --unit INC --year YYYY --organisation ID\n"
        "           (--operator CODE --password-file FILE | --demo) [options] --csv FILE\n"
        "    --organisation ID   an organisation's code; \".\" is the whole unit, a group gives its roll-up\n"
        "    --ask   --approved  requested / approved amounts (one organisation; default: as the rights allow)\n"
        "    --expand-to 0|1|2   roll-up columns: items, organisations, sub-organisations\n"
        "    --projects-csv FILE also the special projects' detail lines\n"
        "    --xlsx FILE         instead of --csv: a workbook for the organisation to fill in\n"
        "    --each DIR          a group: one workbook per organisation below it, named by code and name\n"
        "  tarnwick import --database CONNSTR --unit INC --year YYYY (--xlsx FILE | --csv FILE) [--dry-run]\n"
        "           (--operator CODE --password-file FILE | --demo) [--organisation ID]\n"
        "    reads a filled-in workbook (or it saved as CSV) back, prints every change and saves it;\n"
        "    --dry-run prints the changes and saves nothing; any refusal saves nothing\n"
        "  tarnwick rollover --database CONNSTR --unit INC --from YYYY [--to YYYY]\n"
        "           (--operator CODE --password-file FILE | --demo) [options]\n"
        "    --organisation ID   one organisation, a group's organisations, \".\" the whole unit (default)\n"
        "    --uplift P          percent for every amount (may be negative; rounded to 0.01)\n"
        "    --class-uplift CODE=P   percent for one top-level item class (repeatable)\n"
        "    --from-requested    the new 申请数 from last year's 申请数 (default: from 核定数)\n"
        "    --approved-too      the new 核定数 equals the new 申请数 (default: empty)\n"
        "    --replace           replace target-year budgets (default: skip them)\n"
        "  tarnwick history --database CONNSTR --unit INC --year YYYY --organisation ID\n"
        "           (--operator CODE --password-file FILE | --demo) [--diff A B] [--csv FILE]\n"
        "    the versions of a budget, newest first; --diff A B the differences of two versions\n"
        "    (a version's number, or now); without --csv on standard output\n"
        "  tarnwick migrate --from CONNSTR --to CONNSTR [--module PATH]\n"
        "    copies every table of every unit into an empty database of another engine (a file to a\n"
        "    server, or a server to a file as a backup), then checks row counts and amount sums\n"
        "  FILE \"-\" is standard output; a device or FIFO is written directly, a file replaced whole.\n"
        "  Exit status: 0 written, 1 the database or the file refused, 2 bad input (nothing written).\n");
}
