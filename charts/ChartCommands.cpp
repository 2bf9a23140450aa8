#include "ChartCommands.h"

#include "ChartPanes.h"
#include "ChartTables.h"

#include "module/FormExtensions.h"
#include "module/UserButtons.h"
#include "module/UserForms.h"
#include "platform/widgets/DataGrid.h"

#include <QBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>

namespace {

const char buttonName[] = "BtnChart";
/// The installed extension.
FormExtensionSlot extension;

/// Three bars on a base line, drawn, not shipped as a file.
QIcon chartIcon()
{
    return drawnIcon([](QPainter &p, bool enabled) {
        const QColor ink = enabled ? QColor(0x1F, 0x4E, 0x9A) : QColor(0x9A, 0x9A, 0x9A);
        const QColor fill = enabled ? QColor(0xFF, 0xE0, 0x8A) : QColor(0xE4, 0xE4, 0xE4);
        p.setPen(ink);
        p.setBrush(fill);
        p.drawRect(2, 8, 3, 6);
        p.drawRect(6, 3, 3, 11);
        p.drawRect(10, 6, 3, 8);
        p.drawLine(1, 14, 14, 14);
    });
}

void addChartCommand(TUserForm &form)
{
    // The form may be one without charts, or one whose creation failed halfway.
    if (!chartTableOf(form) || ChartCommands::chartButton(form))
        return;
    QToolButton *button = newUserButton(&form, QString::fromLatin1(buttonName), QStringLiteral("图表"),
                                        QStringLiteral("在表格下方显示或隐藏图表 (F11)"), chartIcon());
    button->setCheckable(true);
    button->hide();
    QObject::connect(button, &QToolButton::clicked, &form, [&form] { ChartCommands::toggle(form); });
    addUserButton(form, button);
    // F11, the chart key of spreadsheets, anywhere in the window.
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F11), &form);
    shortcut->setObjectName(QStringLiteral("ChartShortcut"));
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &form, [&form] { ChartCommands::toggle(form); });
}

} // namespace

namespace ChartCommands {

void install()
{
    if (!extension.install(addChartCommand))
        return;
    setFormFileWriter(QStringLiteral("chart"), [](TUserForm &form, QIODevice &out, const QString &file, QString *error) {
        if (!chartTableOf(form)) {
            if (error)
                *error = QStringLiteral("这个窗口没有图表");
            return false;
        }
        return ChartPane::writeChart(form, out, file, error);
    });
}

QToolButton *chartButton(TUserForm &form)
{
    return userButton(form, QString::fromLatin1(buttonName));
}

ChartPane *chartPane(TUserForm &form)
{
    if (auto *pane = form.findChild<ChartPane *>(QStringLiteral("ChartPane")))
        return pane;
    auto *layout = qobject_cast<QBoxLayout *>(form.layout());
    QWidget *body = layout && layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
    auto *pane = new ChartPane(form);
    pane->hide();
    if (!body) {
        // No table to sit under: the pane is a window of its own.
        pane->setParent(&form, Qt::Window);
        return pane;
    }
    // Under the table, with a divider the user can drag.
    auto *splitter = new QSplitter(Qt::Vertical, &form);
    splitter->setObjectName(QStringLiteral("ChartSplitter"));
    splitter->setChildrenCollapsible(false);
    layout->replaceWidget(body, splitter);
    splitter->addWidget(body);
    splitter->addWidget(pane);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->show(); // a child added to a shown window stays hidden until told
    return pane;
}

void toggle(TUserForm &form)
{
    ChartPane *pane = chartPane(form);
    const bool show = pane->isHidden();
    pane->setVisible(show);
    if (auto *splitter = qobject_cast<QSplitter *>(pane->parentWidget()); splitter && show)
        splitter->setSizes({splitter->height() / 2, splitter->height() - splitter->height() / 2});
    if (show)
        pane->redraw(); // it heard nothing while hidden
    if (QToolButton *button = chartButton(form))
        button->setChecked(show);
    // An open chart prints with its table, on a page of its own after the rows.
    if (const std::optional<ChartTable> table = chartTableOf(form); table && table->grid) {
        if (show)
            table->grid->printAppendix = [&form](QPainter &painter, const QRectF &page) {
                ChartPane::paintCharts(form, painter, page);
            };
        else
            table->grid->printAppendix = {};
    }
}

} // namespace ChartCommands

namespace {

// The module library links this folder whole: loading it installs the command, unloading
// it takes the command away again, since the code goes with the library.
struct Registration
{
    Registration() { ChartCommands::install(); }
    // The extension goes with the slot's destructor; the writer goes here.
    ~Registration() { setFormFileWriter(QStringLiteral("chart"), {}); }
};
const Registration registration;

} // namespace
