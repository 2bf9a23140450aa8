#pragma once

#include <QPointer>
#include <QString>

class DataGrid;
class QWidget;

/// Exports a grid to a file the user names: XLSX by default, CSV as the other choice. The
/// save dialog runs through the dialog service; a large grid shows a progress dialog that
/// can stop the export. A failure is shown in a message box and leaves no file behind. The
/// open database (and its companion files, by any path) is never written over.
class GridExporter
{
public:
    enum class Format { Xlsx, Csv };
    enum class Result { Written, Cancelled, Failed };

    GridExporter(const DataGrid *grid, const QString &title, const QString &subtitle);

    /// The SQLite file the program holds open (empty for a server), which no export may replace.
    void setDatabaseFile(const QString &file) { m_databaseFile = file; }

    /// Asks for the file, writes it and reports a failure; the path is in path().
    Result run(QWidget *parent);
    /// Writes \a path in \a format without asking (progress as run()); false and error() on failure.
    bool write(const QString &path, Format format, QWidget *parent);

    QString path() const { return m_path; }
    QString error() const { return m_error; }
    /// The file name the save dialog suggests: the title without characters a file name cannot hold.
    QString suggestedFileName() const;

    /// Rows from which the progress dialog may show.
    static constexpr int ProgressRows = 5000;

private:
    QPointer<const DataGrid> m_grid;
    QString m_title;
    QString m_subtitle;
    QString m_databaseFile;
    QString m_path;
    QString m_error;
    bool m_cancelled = false;
};
