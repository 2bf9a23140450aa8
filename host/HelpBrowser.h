#pragma once

#include <QDialog>

class QTextBrowser;

/// The program's help: short Chinese pages shipped beside the program, one per window by
/// its help keyword and one on the whole program, shown in one browser window.
class HelpBrowser : public QDialog
{
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget *parent = nullptr);

    /// The page on the whole program: set-up, units, operators, rights, the yearly cycle.
    static QString overviewPage();
    /// The folder the pages are read from: $TARNWICK_HELP_DIR, else "help" beside the
    /// program, else the installed share folder.
    static QString helpFolder();
    /// Whether a help keyword names a page that exists (a plain file name, no path).
    static bool hasPage(const QString &keyword);

    /// Shows the page of \a keyword ("BudgetDept.htm"), or the overview when the keyword is
    /// empty or has no page; returns whether the keyword's own page is shown.
    bool showPage(const QString &keyword);
    /// The page shown, by file name.
    QString currentPage() const;
    QTextBrowser *browser() const { return m_browser; }

private:
    QTextBrowser *m_browser;
};
