/*
 * Shows local help pages in a text browser. showPage() checks the keyword with hasPage(), falls
 * back to the overview page, loads the result from helpFolder() and brings the window forward. The
 * folder is worked out anew on each call, while the browser's search path is set once in the
 * constructor.
 */
#include "HelpBrowser.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A keyword comes from a module form: only a plain page name may name a file.
bool isPageName(const QString &keyword)
{
    // Letters, digits, "_" and "-" before a single ending: "BudgetDept.htm" passes, "../a.htm" and
    // "a.b.htm" do not.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]+\\.html?$"));
    return name.match(keyword).hasMatch();
}

} // namespace

HelpBrowser::HelpBrowser(QWidget *parent)
    : QDialog(parent)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpBrowser"));
    setWindowTitle(QStringLiteral("帮助"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_browser->setObjectName(QStringLiteral("HelpText"));
    m_browser->setSearchPaths({helpFolder()});
    m_browser->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *home = buttons->addButton(QStringLiteral("目录"), QDialogButtonBox::ActionRole);
    QPushButton *back = buttons->addButton(QStringLiteral("后退"), QDialogButtonBox::ActionRole);
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    connect(home, &QPushButton::clicked, this, [this] { showPage(overviewPage()); });
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // backwardAvailable reports later changes only, so the starting state is set by hand.
    back->setEnabled(false);
    layout->addWidget(buttons);
    resize(640, 560);
}

QString HelpBrowser::overviewPage()
{
    return QStringLiteral("index.htm");
}

QString HelpBrowser::helpFolder()
{
    // Taken as it stands, without looking for an overview page in it.
    const QString configured = qEnvironmentVariable("TARNWICK_HELP_DIR");
    if (!configured.isEmpty())
        return configured;
    const QDir programDir(QCoreApplication::applicationDirPath());
    // A folder counts only if it holds the overview page.
    for (const QString &candidate : {programDir.filePath(QStringLiteral("help")),
                                     programDir.filePath(QStringLiteral("../share/tarnwick/help"))})
        if (QFileInfo::exists(QDir(candidate).filePath(overviewPage())))
            return QDir::cleanPath(candidate);
    // Returned even if it does not exist; hasPage() then finds nothing.
    return programDir.filePath(QStringLiteral("help"));
}

bool HelpBrowser::hasPage(const QString &keyword)
{
    // The name is checked first, so a keyword with a path never reaches the file system.
    return isPageName(keyword) && QFileInfo::exists(QDir(helpFolder()).filePath(keyword));
}

bool HelpBrowser::showPage(const QString &keyword)
{
    const bool found = hasPage(keyword);
    const QString page = found ? keyword : overviewPage();
    m_browser->setSource(QUrl::fromLocalFile(QDir(helpFolder()).filePath(page)));
    // The notice needs a keyword that was asked for and an overview to show instead. Otherwise the
    // title comes from the document, which setSource() must have loaded by now.
    if (!found && hasPage(overviewPage()) && !keyword.isEmpty())
        setWindowTitle(QStringLiteral("帮助 - 没有“%1”的说明，显示总说明").arg(keyword));
    else
        setWindowTitle(QStringLiteral("帮助 - ") + m_browser->documentTitle());
    // The window may already be open behind others, so showing it is not enough.
    show();
    raise();
    activateWindow();
    return found;
}

QString HelpBrowser::currentPage() const
{
    // Read from the browser, so it also follows links and the back button.
    return QFileInfo(m_browser->source().toLocalFile()).fileName();
}
