/*
 * Connects a block of callbacks to one Host. An entry is assigned the Host as context together
 * with a function from this file; when called, the function gets the context back as void*, casts
 * it and forwards to the Host or to its colours, images, connection or frame. The context is a raw
 * pointer, so the Host has to outlive the use of the block. Functions that need the frame ask for
 * it at the time of the call, because it can be absent.
 */
#include "HostServices.h"

#include "Host.h"
#include "HostFrame.h"

#include "platform/data/Connection.h"
#include "platform/data/Field.h"

#include <QWidget>

namespace {

// The cast is unchecked; it holds because fill() pairs these functions with a Host pointer.
Host *host(void *context) { return static_cast<Host *>(context); }


QColor getUserColor(void *c, TUserColor entry) { return host(c)->colors().color(entry); }
ImageList *getImageList(void *c) { return host(c)->images().list(); }
int getImageIndex(void *c, const QString &name) { return host(c)->images().index(name); }

// Without a frame the form's window title stands in for the menu caption, and a null form gives an
// empty text.
TMenuEntry getMenuEntry(void *c, QWidget *form)
{
    if (HostFrame *frame = host(c)->frame())
        return {frame->menuEntryCaption(form)};
    return {form ? form->windowTitle() : QString()};
}

// Without a frame the call does nothing, so the button stays where the caller left it.
void addUserButton(void *c, QAbstractButton *button)
{
    if (HostFrame *frame = host(c)->frame())
        frame->addUserButton(button);
}

void setToolButton(void *c, QObject *sender, TUserToolBar button, bool enabled)
{
    if (HostFrame *frame = host(c)->frame())
        frame->setToolButton(sender, button, enabled);
}

void showStatus(void *c, QWidget *form, const QString &text)
{
    if (HostFrame *frame = host(c)->frame())
        frame->showStatus(form, text);
}

void setProgress(void *c, QWidget *form, int n)
{
    if (HostFrame *frame = host(c)->frame())
        frame->setProgress(form, n);
}

void refreshColors(void *c, QWidget *control) { host(c)->refreshColors(control); }
int getInc(void *c) { return host(c)->inc(); }
QString getIncName(void *c) { return host(c)->incName(); }
QString getOperator(void *c) { return host(c)->currentOperator().code; }
// The widget and the last text are ignored: the Host decides by the key alone.
bool checkRight(void *c, QWidget *, const QString &key, const QString &) { return host(c)->checkRight(key); }
QString getTitleText(void *c, int index) { return host(c)->titleText(index); }
QString getConnectionString(void *c) { return host(c)->connectionString(); }
bool tableExists(void *c, const QString &table) { return host(c)->connection().tableExists(table); }
bool openQuery(void *c, Query *query) { return host(c)->openQuery(query); }
QString getFieldTypeName(void *c, FieldType type) { return host(c)->connection().fieldTypeName(type); }
// The one callback that does not use its context, since the answer comes from the field itself.
bool getBoolField(void *, const Field &field) { return field.asBoolean(); }
QString readSetting(void *c, const QString &key, bool perUnit) { return host(c)->readSetting(key, perUnit); }

void writeSetting(void *c, const QString &key, const QString &value, bool perUnit)
{
    host(c)->writeSetting(key, value, perUnit);
}

int selectCopySource(void *c, Query *query, const QString &table, const QString &incField, const QString &title)
{
    return host(c)->selectCopySource(query, table, incField, title);
}

void printGrid(void *c, DataGrid *grid, const QString &title, const QString &subtitle, bool preview)
{
    host(c)->printGrid(grid, title, subtitle, preview);
}

} // namespace

void HostServices::fill(THostServices &b, Host *h)
{
    b.GetUserColor.assign(h, getUserColor);
    b.GetImageList.assign(h, getImageList);
    b.GetImageIndex.assign(h, getImageIndex);
    b.GetMenuEntry.assign(h, getMenuEntry);
    b.AddUserButton.assign(h, addUserButton);
    b.SetToolButton.assign(h, setToolButton);
    b.ShowStatus.assign(h, showStatus);
    b.SetProgress.assign(h, setProgress);
    b.RefreshColors.assign(h, refreshColors);
    b.GetInc.assign(h, getInc);
    b.GetIncName.assign(h, getIncName);
    b.GetOperator.assign(h, getOperator);
    b.CheckRight.assign(h, checkRight);
    b.GetTitleText.assign(h, getTitleText);
    b.GetConnectionString.assign(h, getConnectionString);
    b.TableExists.assign(h, tableExists);
    b.OpenQuery.assign(h, openQuery);
    b.GetFieldTypeName.assign(h, getFieldTypeName);
    b.GetBoolField.assign(h, getBoolField);
    b.ReadSetting.assign(h, readSetting);
    b.WriteSetting.assign(h, writeSetting);
    b.SelectCopySource.assign(h, selectCopySource);
    b.PrintGrid.assign(h, printGrid);
}
