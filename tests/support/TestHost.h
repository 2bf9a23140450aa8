#pragma once

#include "TestDatabase.h"

#include "module/UserForms.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ImageList.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

/// A stand-in host for tests: it fills the service block of every module form created while
/// it lives, records every call, and answers rights, settings, copy sources, messages and
/// modal runs from the test's script. It owns a fresh database (TestDatabase).
class TestHost : public DialogService
{
public:
    struct ToolButtonCall { QObject *sender; TUserToolBar button; bool enabled; };
    struct CopySourceCall { QString table, incField, title; };
    struct Message { QString text, caption; };
    struct PrintCall { DataGrid *grid; QString title, subtitle; bool preview; };

    /// \a createModuleTables runs TableMaintenance so the module's tables exist; a
    /// \a postgresCollation gives the PostgreSQL run a database of its own (TestDatabase).
    explicit TestHost(bool createModuleTables = true, const QString &postgresCollation = QString(),
                      const QStringList &postgresSettings = {});
    /// A host on a database that exists already; the module's tables are left as they are.
    explicit TestHost(const TestDatabase::Existing &existing);
    ~TestHost() override;

    TestDatabase &db() { return m_db; }
    Connection &connection() { return m_db.connection(); }
    /// The service block as the host fills it for forms.
    const THostServices &services() const { return m_services; }
    /// A host object for TableMaintenance, owned by the test host.
    THostObject *hostObject();
    /// Fills a form's service block and attaches its datasets (what the host does on DoCreate).
    void attach(QObject *form);

    // Script.
    int inc = 1;
    QString incName = QStringLiteral("第一单位");
    QString operatorCode = QStringLiteral("001");
    QString titleText = QStringLiteral("测试");
    QSet<QString> deniedRights;          ///< rights CheckRight refuses; all others are granted
    int copySourceInc = 0;               ///< what SelectCopySource answers
    /// Answers to message boxes, in order; Ok when the queue is empty.
    std::deque<QMessageBox::StandardButton> messageAnswers;
    /// Runs each modal dialog instead of the user; Rejected when not set.
    std::function<int(QDialog *)> onModal;
    /// Tables TableExists reports absent even when they exist.
    QSet<QString> hiddenTables;
    /// Lets a test make OpenQuery fail for chosen statements (true: fail).
    std::function<bool(const QString &statement)> failStatement;

    // Records.
    std::vector<ToolButtonCall> toolButtonCalls;
    QList<int> progress;
    QStringList statusTexts;
    QList<Message> messages;
    QStringList statements;              ///< every statement run through OpenQuery
    QStringList checkedRights;
    std::vector<CopySourceCall> copySourceCalls;
    std::vector<PrintCall> printCalls;
    QList<QWidget *> refreshedControls;
    QList<QAbstractButton *> userButtons;
    int modalRuns = 0;

    /// The last state SetToolButton gave a command for a sender; nullopt when never set.
    std::optional<bool> toolState(QObject *sender, TUserToolBar button) const;
    QString setting(const QString &key, bool perUnit = true) const;
    void setSetting(const QString &key, const QString &value, bool perUnit = true);

    // DialogService
    QMessageBox::StandardButton message(QWidget *parent, const QString &text, const QString &caption,
                                        QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) override;
    int runModal(QDialog *dialog) override;

private:
    void setUp(bool createModuleTables);
    void fill(THostServices &block);
    QString settingKey(const QString &key, bool perUnit) const;

    TestDatabase m_db;
    THostServices m_services;
    THostObject *m_hostObject = nullptr;
    QWidget m_mainForm;
    ImageList m_images;
    QHash<QString, int> m_imageIndexes;
    QHash<QString, QString> m_settings;
};
