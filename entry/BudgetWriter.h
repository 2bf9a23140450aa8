#pragma once

#include "BudgetHistory.h"
#include "BudgetImage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <utility>

class Connection;

/// One statement of a save: its lines, with a "?" for every value, and the values in order.
struct BudgetStatement
{
    BudgetStatement(QStringList lines = {}, QVariantList values = {}) : lines(std::move(lines)), values(std::move(values)) {}

    QStringList lines;
    QVariantList values;
    int rowsDone = 0; ///< rows and lines of the image written once this statement ran

    QString text() const { return lines.join(QLatin1Char('\n')); }
};

/// Writes a budget back in one transaction on a connection of its own. The writes are
/// serialised per unit, year and organisation (BEGIN IMMEDIATE on SQLite, a transaction-
/// scoped advisory lock on PostgreSQL), and under that lock the organisation's rows are
/// compared with the fingerprint taken at the load: when someone else saved meanwhile the
/// writer asks before replacing their work. Knows no window: the form hands it a BudgetImage.
class BudgetWriter
{
public:
    enum class Status { Saved, Declined, Failed };
    struct Result
    {
        Status status = Status::Failed;
        QString error;          ///< why it failed, in the windows' words with the database's text
        QByteArray fingerprint; ///< after a save: the fingerprint of what is now stored
        int version = 0;        ///< after a save: its number in the budget's history
    };

    explicit BudgetWriter(QString connectionString);

    /// Who saves, and what kind of action the save is in the budget's history.
    QString operatorCode;
    BudgetHistoryKind kind = BudgetHistoryKind::Save;
    int fromVersion = 0; ///< for a restore: the version it brings back
    /// Whether the save records a version (recordBudgetHistory). Always on in the program;
    /// the benchmark turns it off to measure what the history costs.
    bool keepHistory = true;
    /// Keeps the stored approved amounts and their shares by source as the database holds
    /// them at the save, whatever the image says (keepStoredApproval): for an operator
    /// without the right to approve, or a window that shows only requested amounts.
    bool keepApproval = false;

    /// Rows at most per INSERT (0: a hundred, fewer if the engine binds fewer values): tests set few
    /// to have many statements to stop the save at.
    int rowsPerStatement = 0;

    /// Called with the number of rows and lines written so far, rising to all of them, as
    /// statements complete.
    std::function<void(int step)> onProgress;
    /// Asked, outside any transaction, when the stored budget changed since the load;
    /// true replaces it. Without an answer the save is declined.
    std::function<bool()> confirmReplace;
    /// Called before every statement the save sends, BEGIN and COMMIT included, with its
    /// text: lets a test stop, interleave or kill the save at any of its steps.
    std::function<void(const QString &statement)> beforeStatement;

    /// Saves \a image; \a loadedFingerprint is what BudgetFingerprint gave at the load
    /// (empty: unknown, which counts as changed).
    Result save(const BudgetImage &image, const QByteArray &loadedFingerprint);

    /// The deletes and inserts of a save, in order (without the transaction, the lock and
    /// the fingerprint reads): the deletes bind their ids, the inserts send many rows per
    /// statement, every value bound (amounts as Currency), at most \a rowsPerStatement rows
    /// (see the member) and never more values than \a connection binds.
    static QList<BudgetStatement> statements(const BudgetImage &image, const Connection &connection,
                                             int rowsPerStatement = 0);
    /// The statement that takes the save's lock on PostgreSQL: every writer of an
    /// organisation's budget of a year (and of its history) takes it first.
    static QString lockStatement(const BudgetImage &image);
    static QString lockStatement(int inc, int year, const QString &organiseId);

private:
    QByteArray fingerprint(Connection &connection, const BudgetImage &image);
    void execute(Connection &connection, const QString &statement);

    QString m_connectionString;
};
