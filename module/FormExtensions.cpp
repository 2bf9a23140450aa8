#include "FormExtensions.h"

#include <QHash>
#include <QList>

namespace {

QList<std::pair<int, FormExtension>> &extensions()
{
    static QList<std::pair<int, FormExtension>> list;
    return list;
}

QHash<QString, FormFileWriter> &writers()
{
    static QHash<QString, FormFileWriter> table;
    return table;
}

} // namespace

int addFormExtension(FormExtension extension)
{
    static int lastKey = 0;
    extensions().append({++lastKey, std::move(extension)});
    return lastKey;
}

void removeFormExtension(int key)
{
    extensions().removeIf([key](const std::pair<int, FormExtension> &entry) { return entry.first == key; });
}

void extendForm(TUserForm &form)
{
    // A copy: an extension may create forms of its own.
    const QList<std::pair<int, FormExtension>> list = extensions();
    for (const auto &entry : list)
        entry.second(form);
}

void setFormFileWriter(const QString &kind, FormFileWriter writer)
{
    if (writer)
        writers().insert(kind, std::move(writer));
    else
        writers().remove(kind);
}

FormFileWriter formFileWriter(const QString &kind)
{
    return writers().value(kind);
}
