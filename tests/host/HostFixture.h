#pragma once

#include "host/Host.h"
#include "tests/support/TestDatabase.h"

#include "platform/data/Connection.h"
#include "platform/widgets/Dialogs.h"

#include <QDialog>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

/// Answers message boxes and modal runs for the host's own dialogs, and records them.
class DialogScript : public DialogService
{
public:
    struct Message { QString text, caption; };
    std::function<int(QDialog *)> onModal;
    std::deque<QMessageBox::StandardButton> answers;
    QList<Message> messages;
    int modalRuns = 0;

    QMessageBox::StandardButton message(QWidget *, const QString &text, const QString &caption,
                                        QMessageBox::StandardButtons, QMessageBox::Icon) override
    {
        messages.append({text, caption});
        if (answers.empty())
            return QMessageBox::Ok;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int runModal(QDialog *dialog) override
    {
        ++modalRuns;
        return onModal ? onModal(dialog) : int(QDialog::Rejected);
    }
    QStringList texts() const
    {
        QStringList result;
        for (const Message &m : messages)
            result.append(m.text);
        return result;
    }
};

/// The host core on a fresh database (units 1 and 2 exist), with scripted dialogs.
class HostFixture : public ::testing::Test
{
protected:
    HostFixture()
        : host(Connection::open(db.connectionString()))
    {
        DialogService::install(&dialogs);
    }
    ~HostFixture() override { DialogService::install(nullptr); }

    /// Signs in a plain operator in unit 1, where he holds "Edit" (a unit is entered only
    /// with a right in it).
    void signInPlain(const QString &code = QStringLiteral("clerk"))
    {
        if (!host.operators().exists(code))
            host.operators().add(code, QStringLiteral("张三"), QStringLiteral("secret-1"), false);
        host.operators().grant(code, 1, QStringLiteral("Edit"));
        host.signIn({code, QStringLiteral("张三"), false});
        host.selectUnit(1);
    }

    TestDatabase db;
    Host host;
    DialogScript dialogs;
};
