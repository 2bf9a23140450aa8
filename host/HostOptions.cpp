/*
 * Turns the argument list into one HostOptions value and supplies the usage text. A single pass
 * walks the arguments with an index that the helper lambdas also advance when an option consumes
 * what follows it; plain fields are filled directly and set-up commands are queued in the order
 * given. Qualifiers such as --password-file attach to the command queued just before them, so
 * their place matters. Rules that span several options are checked once the pass is over. Problems
 * are not thrown or printed here: the first one is kept in the error field, which also makes
 * scripted() true.
 */
#include "HostOptions.h"

#include "HostBatch.h"

// Parsing goes on after a problem, so the result may be half filled when error is set; a caller
// has to look at help and error before it uses the rest, as HostProgram::run() does.
HostOptions HostOptions::parse(const QStringList &arguments)
{
    HostOptions options;
    // Keeps the first message only. Later ones are often consequences of it: "--unit" as the last
    // argument reports the missing value, and the number check that then fails on the empty text
    // adds nothing.
    const auto fail = [&options](const QString &message) {
        if (options.error.isEmpty())
            options.error = message;
    };
    // Index 0 is the program name. The index is declared before the lambdas because value() and
    // take() capture it by reference and move it.
    int i = 1;
    // The value of an option given as "--name value" or "--name=value".
    const auto value = [&](const QString &argument, const QString &name, QString &target) {
        // The "=" is part of the comparison, so one option name may be the beginning of another.
        // For "--unit=3" the name has 6 characters and mid(7) gives "3"; "--unit=" gives an empty
        // value.
        if (argument.startsWith(name + QLatin1Char('='))) {
            target = argument.mid(name.size() + 1);
            return true;
        }
        // False means "not this option" and leaves the target untouched, which lets the chain
        // below try one name after the other.
        if (argument != name)
            return false;
        // The next argument is taken as it stands, even when it begins with "--". A missing value
        // still returns true: the option was recognised, and must not be reported as unknown as
        // well.
        if (i + 1 >= arguments.size())
            fail(QStringLiteral("选项 %1 缺少参数").arg(name));
        else
            target = arguments[++i];
        return true;
    };
    // Consumes the fixed number of arguments after a set-up option and leaves the index on the
    // last of them, so that the loop's own increment moves to the next option.
    const auto take = [&](const QString &name, int count) {
        QStringList values;
        // With 5 arguments and "--add-unit" at index 2, 2 + 2 = 4 is still inside and arguments 3
        // and 4 are taken; with only 4 arguments it is refused.
        if (i + count >= arguments.size()) {
            fail(QStringLiteral("选项 %1 需要 %2 个参数").arg(name).arg(count));
            // Moving the index to the end stops the main loop, so the leftover arguments are not
            // misread as options.
            i = int(arguments.size());
            return values;
        }
        for (int k = 0; k < count; ++k)
            values.append(arguments[++i]);
        return values;
    };
    // The command that a qualifier belongs to: the last one queued, if it takes a password, else
    // null. The pointer leads into the list and holds only until the next append, so callers use
    // it at once.
    const auto lastOperatorCommand = [&options]() -> SetupCommand * {
        if (options.setup.isEmpty())
            return nullptr;
        SetupCommand &last = options.setup.last();
        return last.kind == SetupCommand::Kind::AddOperator || last.kind == SetupCommand::Kind::SetPassword ? &last : nullptr;
    };
    for (; i < arguments.size(); ++i) {
        const QString argument = arguments[i];
        QString text;
        // Help does not end the parsing, but run() tests it before the error, so "--help" beside a
        // wrong option still prints the text.
        if (argument == u"--help" || argument == u"-h") {
            options.help = true;
        } else if (value(argument, QStringLiteral("--database"), options.database)
                   || value(argument, QStringLiteral("--module"), options.module)
                   || value(argument, QStringLiteral("--screenshot"), options.screenshot)
                   || value(argument, QStringLiteral("--open"), options.open)
                   || value(argument, QStringLiteral("--then"), options.then)
                   || value(argument, QStringLiteral("--demo-passwords"), options.demoPasswords)
                   || value(argument, QStringLiteral("--admin-password-file"), options.adminPasswordFile)) {
        } else if (value(argument, QStringLiteral("--unit"), text)) {
            // Zero is refused although it is the field's default, because there it means that no
            // unit was asked for.
            bool ok = false;
            options.unit = text.toInt(&ok);
            if (!ok || options.unit < 1)
                fail(QStringLiteral("核算单位编号“%1”无效：应为正整数").arg(text));
        } else if (argument == u"--demo") {
            options.demo = true;
        } else if (argument == u"--add-unit") {
            // The command is queued even when take() came back empty; the error set by then keeps
            // run() from reaching the set-up.
            options.setup.append({SetupCommand::Kind::AddUnit, take(argument, 2), {}, {}, false});
        } else if (argument == u"--add-operator") {
            options.setup.append({SetupCommand::Kind::AddOperator, take(argument, 1), {}, {}, false});
        } else if (argument == u"--set-password") {
            options.setup.append({SetupCommand::Kind::SetPassword, take(argument, 1), {}, {}, false});
        } else if (argument == u"--grant") {
            options.setup.append({SetupCommand::Kind::Grant, take(argument, 3), {}, {}, false});
        } else if (argument == u"--revoke") {
            options.setup.append({SetupCommand::Kind::Revoke, take(argument, 3), {}, {}, false});
        } else if (argument == u"--list") {
            options.setup.append({SetupCommand::Kind::List, {}, {}, {}, false});
        } else if (value(argument, QStringLiteral("--password-file"), text)) {
            // Only the directly preceding command counts: after "--add-operator li --list" a
            // --password-file is refused, since --list is now the last one.
            if (SetupCommand *command = lastOperatorCommand())
                command->passwordFile = text;
            else
                fail(QStringLiteral("--password-file 必须跟在 --add-operator 或 --set-password 之后"));
        } else if (value(argument, QStringLiteral("--name"), text)) {
            // A new password does not touch the operator's name, so --set-password is refused here
            // although lastOperatorCommand() accepts it.
            if (SetupCommand *command = lastOperatorCommand(); command && command->kind == SetupCommand::Kind::AddOperator)
                command->name = text;
            else
                fail(QStringLiteral("--name 必须跟在 --add-operator 之后"));
        } else if (argument == u"--admin") {
            if (SetupCommand *command = lastOperatorCommand(); command && command->kind == SetupCommand::Kind::AddOperator)
                command->admin = true;
            else
                fail(QStringLiteral("--admin 必须跟在 --add-operator 之后"));
        } else {
            fail(QStringLiteral("未知的选项：%1（--help 列出全部选项）").arg(argument));
        }
    }
    // This has to wait for the end of the loop, because --password-file comes after the command it
    // completes. Empty args mean that take() has already reported the missing operator code.
    for (const SetupCommand &command : std::as_const(options.setup)) {
        if ((command.kind == SetupCommand::Kind::AddOperator || command.kind == SetupCommand::Kind::SetPassword)
            && command.passwordFile.isEmpty() && !command.args.isEmpty())
            fail(QStringLiteral("操作员 %1 缺少 --password-file（密码不能写在命令行上）").arg(command.args.value(0)));
    }
    // These checks also run after the loop, so the order does not matter: "--screenshot a.png
    // --demo" is as good as the reverse.
    if (!options.screenshot.isEmpty() && !options.demo)
        fail(QStringLiteral("--screenshot 只能与 --demo 一起使用"));
    if (!options.demoPasswords.isEmpty() && !options.demo)
        fail(QStringLiteral("--demo-passwords 只能与 --demo 一起使用"));
    // Since --screenshot itself requires --demo, --then and --open require it too without a test
    // of their own.
    if (!options.then.isEmpty() && options.screenshot.isEmpty())
        fail(QStringLiteral("--then 只能与 --screenshot 一起使用"));
    if (!options.open.isEmpty() && options.screenshot.isEmpty())
        fail(QStringLiteral("--open 只能与 --screenshot 一起使用"));
    return options;
}

// Written by hand beside parse(): an option added, renamed or given other arguments there needs
// its entry changed here too. The part on batch work is appended from HostBatch.
QString HostOptions::helpText()
{
    return QStringLiteral(
        "用法 / Usage: tarnwick [options]\n"
        "\n"
        "Tarnwick 预算编制: the host program of the budget-compilation module.\n"
        "\n"
        "Options:\n"
        "  --database CONNSTR     Database connection string: sqlite:PATH or\n"
        "                         postgresql://user@host/db?schema=NAME&host=/socket/dir.\n"
        "                         Default: sqlite:<data folder>/tarnwick.db\n"
        "                         Leave the password out of the string, so that it never shows in\n"
        "                         the process list: the PostgreSQL client library then reads it\n"
        "                         from PGPASSWORD, or from the password file named by PGPASSFILE or\n"
        "                         by passfile=FILE in the string (default ~/.pgpass, mode 0600).\n"
        "                         A password that is given is never shown (titles, messages).\n"
        "  --module PATH          The module library (default: libtarnwick.so beside the program).\n"
        "  --unit INC             Enter this accounting unit after the log-on, when the operator\n"
        "                         holds a right there (administrators: any unit).\n"
        "  --demo                 Open the demo database (created on first use in the data folder,\n"
        "                         or in the database given with --database when it is new) and sign\n"
        "                         in the demo operator without a password.\n"
        "  --demo-passwords FILE  With --demo: passwords of the demo's other operators (li with\n"
        "                         only the right Edit, zhang who keeps the farming department),\n"
        "                         one \"code=password\" line each; scripts/run.sh writes this file.\n"
        "                         After 注销 they sign in through the log-on window.\n"
        "  --screenshot FILE      With --demo: save a PNG of the main window to FILE and quit.\n"
        "  --open FACTORY         With --screenshot: open that window first (e.g. BudgetSetForm).\n"
        "  --then STEP            With --screenshot: then run a toolbar command on it (tbPreview,\n"
        "                         tbDelete, ...) or open its help (help) before the picture;\n"
        "                         STEP+first answers the dialog the step opens with its first\n"
        "                         choices (lists, tree) and OK: the budget entry form's\n"
        "                         tbOpen+first loads the first organisation's first year.\n"
        "  -h, --help             Show this text.\n"
        "\n"
        "Scripted set-up (runs without a window, then exits):\n"
        "  --admin-password-file FILE   New database: create the administrator \"admin\" with the\n"
        "                               password in the first line of FILE (\"-\": standard input).\n"
        "  --add-unit INC NAME          Add an accounting unit.\n"
        "  --add-operator CODE --password-file FILE [--name NAME] [--admin]\n"
        "                               Add an operator (FILE \"-\": standard input).\n"
        "  --set-password CODE --password-file FILE\n"
        "                               Replace an operator's password.\n"
        "  --grant CODE INC RIGHT       Grant a right (Edit, Delete, Admin, Origin) in a unit.\n"
        "  --revoke CODE INC RIGHT      Revoke it.\n"
        "  --list                       List units, operators and their rights.\n"
        "\n"
        "Passwords are never given on the command line and never stored in the clear.\n")
        + QStringLiteral("\n") + HostBatch::helpText();
}
