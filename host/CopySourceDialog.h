#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QTreeWidget;

/// Another accounting unit that holds rows of a table, offered as a copy source.
struct CopySource
{
    int inc = 0;
    QString name;
    int rows = 0;
};

/// Lists the other accounting units holding data of a table; the user picks one.
class CopySourceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CopySourceDialog(const QList<CopySource> &sources, QWidget *parent = nullptr);
    /// The chosen unit's number; 0 when none is chosen.
    int selectedInc() const;
    /// Chooses a unit by number (keyboard and tests); false when it is not listed.
    bool selectInc(int inc);

private:
    QTreeWidget *m_list;
};
