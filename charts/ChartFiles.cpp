// The charts out of the program: PNG and PDF files, and the page printed with a report.

#include "ChartPanes.h"

#include "module/UserForms.h"
#include "platform/data/OutputFiles.h"
#include "platform/widgets/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

enum class Format { Png, Pdf, Unknown };

// The last suffix decides, in either case: "a.PNG" gives Png, "a.pdf.txt" gives Unknown. Callers
// turn Unknown into an error or, in exportClick(), into an added suffix.
Format formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"png")
        return Format::Png;
    if (suffix == u"pdf")
        return Format::Pdf;
    return Format::Unknown;
}

/// Scales the picture of \a size into \a target, centred, keeping its proportions.
void fitInto(QPainter &painter, const QSize &size, const QRectF &target)
{
    // The smaller ratio wins, so neither side overflows: 1600 x 900 into 800 x 600 gives 0.5, a
    // picture of 800 x 450 moved down by 75. The move comes before the scaling because it is in
    // the target's units. The size must not be zero, as it is divided by.
    const qreal scale = std::min(target.width() / size.width(), target.height() / size.height());
    painter.translate(target.left() + (target.width() - size.width() * scale) / 2,
                      target.top() + (target.height() - size.height() * scale) / 2);
    painter.scale(scale, scale);
}

/// A pane of imageSize() over \a form's table, drawn and laid out, never shown.
std::unique_ptr<ChartPane> filePane(TUserForm &form)
{
    // A pane made for a file does not draw in its constructor, so it is sized first and then drawn
    // once here.
    auto pane = std::make_unique<ChartPane>(form, true);
    pane->setAttribute(Qt::WA_DontShowOnScreen);
    pane->resize(ChartPane::imageSize());
    pane->redraw();
    // A widget that is never shown gets no polish or layout pass by itself. Without these steps
    // render() would find the child views at their initial sizes.
    pane->ensurePolished();
    if (pane->layout())
        pane->layout()->activate();
    return pane;
}

} // namespace

// The bytes go to the open device given as out; path only names the format and appears in the
// messages.
bool ChartPane::writeTo(QIODevice &out, const QString &path, QString *error) const
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const Format format = formatOf(path);
    if (format == Format::Unknown)
        return fail(QStringLiteral("图表文件须以 .png 或 .pdf 结尾：%1").arg(path));
    // QWidget::render() is not const, though writing leaves the pane's figures as they are.
    auto *self = const_cast<ChartPane *>(this);
    if (format == Format::Png) {
        QImage image(size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is filled before painting.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            self->render(&painter);
        }
        if (!image.save(&out, "PNG"))
            return fail(QStringLiteral("无法写入 %1").arg(path));
    } else {
        QPdfWriter pdf(&out);
        // Title, page layout and resolution are set before begin(), which starts the document with
        // them.
        pdf.setTitle(windowTitle());
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
        pdf.setResolution(150);
        QPainter painter;
        if (!painter.begin(&pdf))
            return fail(QStringLiteral("无法写入 %1").arg(path));
        painter.setRenderHint(QPainter::Antialiasing);
        // At 150 dpi the A4 page inside its margins is about 1636 x 1122 dots, so for a pane of
        // 1600 x 900 the width sets the scale, about 1.02.
        fitInto(painter, size(), QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())));
        self->render(&painter);
        painter.end();
    }
    return true;
}

bool ChartPane::writeFile(const QString &path, QString *error) const
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // writeTo() tests the suffix as well, but here a wrong name is refused before anything is
    // opened.
    if (formatOf(path) == Format::Unknown)
        return fail(QStringLiteral("图表文件须以 .png 或 .pdf 结尾：%1").arg(path));
    if (const QString refusal = OutputFiles::refusalBeside(m_form.GetConnectionString ? m_form.GetConnectionString() : QString(), path); !refusal.isEmpty())
        return fail(refusal);
    // QSaveFile writes to a temporary file and puts it in place of path at commit(). Each return
    // before that drops the temporary file and leaves an existing chart file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("无法写入 %1：%2").arg(path, file.errorString()));
    if (!writeTo(file, path, error))
        return false;
    // commit() also fails if an earlier write to the file failed, so this catches errors that
    // drawing the PDF did not report.
    if (!file.commit())
        return fail(QStringLiteral("无法写入 %1：%2").arg(path, file.errorString()));
    return true;
}

bool ChartPane::writeChartFile(TUserForm &form, const QString &path, QString *error)
{
    // The temporary pane lives until the end of the full expression, so it outlasts the writing.
    return filePane(form)->writeFile(path, error);
}

bool ChartPane::writeChart(TUserForm &form, QIODevice &out, const QString &path, QString *error)
{
    return filePane(form)->writeTo(out, path, error);
}

void ChartPane::paintCharts(TUserForm &form, QPainter &painter, const QRectF &target)
{
    const std::unique_ptr<ChartPane> pane = filePane(form);
    // The shift and scale of fitInto() must not stay on the caller's painter, which may go on with
    // the rest of the page.
    painter.save();
    fitInto(painter, pane->size(), target);
    pane->render(&painter);
    painter.restore();
}

void ChartPane::exportClick()
{
    // Shared by all panes while the program runs. It is checked at each export, as the folder may
    // have gone since; then the documents folder is tried, then the home folder.
    static QString folder;
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString png = QStringLiteral("PNG 图片 (*.png)"), pdf = QStringLiteral("PDF 文件 (*.pdf)");
    QFileDialog dialog(this, QStringLiteral("导出图表 - ") + m_form.windowTitle());
    dialog.setObjectName(QStringLiteral("ChartExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({png, pdf});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setDirectory(folder);
    // The window title becomes the proposed name without the characters file systems refuse: "A/B:
    // 2" becomes "AB 2".
    QString name = m_form.windowTitle();
    for (const QChar bad : QStringLiteral("/\\:*?\"<>|"))
        name.remove(bad);
    dialog.selectFile(name.trimmed().isEmpty() ? QStringLiteral("图表.png") : name.trimmed() + QStringLiteral(".png"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, pdf](const QString &filter) {
        dialog.setDefaultSuffix(filter == pdf ? QStringLiteral("pdf") : QStringLiteral("png"));
    });
    if (RunModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString path = dialog.selectedFiles().constFirst();
    // The dialog's default suffix only helps a name that has none. "plan.v2" arrives as it is and
    // becomes "plan.v2.png" or "plan.v2.pdf" by the chosen filter; a typed .png or .pdf wins over
    // the filter.
    if (formatOf(path) == Format::Unknown)
        path += dialog.selectedNameFilter() == pdf ? QStringLiteral(".pdf") : QStringLiteral(".png");
    folder = QFileInfo(path).absolutePath();
    QString error;
    if (!writeChartFile(m_form, path, &error))
        MessageBox(this, QStringLiteral("图表没有导出：%1").arg(error), QStringLiteral("导出图表"), QMessageBox::Ok,
                   QMessageBox::Warning);
}
