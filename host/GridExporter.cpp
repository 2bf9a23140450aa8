/*
 * Lets the user pick a file and hands the grid to the CSV or XLSX writer. run() shows the save
 * dialog, settles path and format, then calls write(), which can also be called directly and
 * clears the previous error and cancel state first. A false from write() covers both cancelling
 * and failing; m_cancelled tells them apart. The last folder is shared by all exporters and lasts
 * until the program ends.
 */
#include "GridExporter.h"

#include "platform/data/OutputFiles.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/GridCsv.h"
#include "platform/widgets/GridXlsx.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

#include <memory>

namespace {

const QString XlsxFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
const QString CsvFilter = QStringLiteral("CSV 文件，逗号分隔 (*.csv)");

// Where the last export went, so the next one starts there.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

GridExporter::GridExporter(const DataGrid *grid, const QString &title, const QString &subtitle)
    : m_grid(grid)
    , m_title(title)
    , m_subtitle(subtitle)
{
}

QString GridExporter::suggestedFileName() const
{
    QString name = m_title.simplified();
    for (const QChar bad : QStringLiteral("/\\:*?\"<>|"))
        name.remove(bad);
    // Removing characters can expose a space at either end: "/ A: B" becomes " A B", then "A B".
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("导出") : name;
}

GridExporter::Result GridExporter::run(QWidget *parent)
{
    // The remembered folder may have been deleted since the last export; Documents is tried next,
    // then the home directory.
    if (lastFolder().isEmpty() || !QDir(lastFolder()).exists()) {
        lastFolder() = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (lastFolder().isEmpty() || !QDir(lastFolder()).exists())
            lastFolder() = QDir::homePath();
    }
    QFileDialog dialog(parent, QStringLiteral("导出 - ") + m_title);
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({XlsxFilter, CsvFilter});
    dialog.selectNameFilter(XlsxFilter);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setDirectory(lastFolder());
    dialog.selectFile(suggestedFileName() + QStringLiteral(".xlsx"));
    // The dialog adds the default suffix to a name typed without one, so it has to follow the
    // chosen filter.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(filter == CsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx"));
    });
    if (RunModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return Result::Cancelled;

    QString path = dialog.selectedFiles().constFirst();
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A typed csv or xlsx suffix overrides the filter. Any other suffix is kept and extended:
    // "a.v2" under the Excel filter becomes "a.v2.xlsx".
    Format format = dialog.selectedNameFilter() == CsvFilter ? Format::Csv : Format::Xlsx;
    if (suffix == QLatin1String("csv"))
        format = Format::Csv;
    else if (suffix == QLatin1String("xlsx"))
        format = Format::Xlsx;
    else
        path += format == Format::Csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    // Stored before writing, so a cancelled or failed export also moves the starting folder.
    lastFolder() = QFileInfo(path).absolutePath();

    if (write(path, format, parent))
        return Result::Written;
    // Tested before the message box, so a user who cancelled is not told that the export failed.
    if (m_cancelled)
        return Result::Cancelled;
    MessageBox(parent, QStringLiteral("导出失败：%1").arg(m_error), QStringLiteral("导出"), QMessageBox::Ok,
               QMessageBox::Warning);
    return Result::Failed;
}

bool GridExporter::write(const QString &path, Format format, QWidget *parent)
{
    m_path = path;
    m_error.clear();
    m_cancelled = false;
    // The QPointer turns null if the grid is destroyed, which can happen while the save dialog is
    // open.
    if (!m_grid) {
        m_error = QStringLiteral("表格已关闭。");
        return false;
    }
    if (const QString refusal = OutputFiles::refusal(m_databaseFile, {path}); !refusal.isEmpty()) {
        m_error = refusal;
        return false;
    }
    const int rows = m_grid->rowCount();
    std::unique_ptr<QProgressDialog> progressDialog;
    if (rows >= ProgressRows) {
        progressDialog = std::make_unique<QProgressDialog>(QStringLiteral("正在导出 %1 行……").arg(rows),
                                                           QStringLiteral("取消"), 0, rows, parent);
        progressDialog->setObjectName(QStringLiteral("ExportProgress"));
        progressDialog->setWindowTitle(QStringLiteral("导出"));
        progressDialog->setWindowModality(Qt::WindowModal);
        progressDialog->setMinimumDuration(500);
        // Otherwise the dialog would reset and hide on reaching the last row; it now stays until
        // write() returns and destroys it.
        progressDialog->setAutoClose(false);
        progressDialog->setAutoReset(false);
    }
    // Returning false asks the writer to stop; below ProgressRows there is no dialog, so it
    // returns true each time.
    const GridCsv::Progress progress = [&](int written, int) {
        if (!progressDialog)
            return true;
        progressDialog->setValue(written); // lets the dialog paint and take the cancel
        m_cancelled = progressDialog->wasCanceled();
        return !m_cancelled;
    };
    const bool ok = format == Format::Csv ? GridCsv::writeFile(*m_grid, path, &m_error, progress)
                                          : GridXlsx::writeFile(*m_grid, path, m_title, m_subtitle, &m_error, progress);
    return ok;
}
