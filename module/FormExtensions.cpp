#include "FormExtensions.h"

#include <QHash>
#include <QList>

#include <utility>

namespace {

QList<std::pair<int, FormExtension>> &extensions()
{
    // Never destroyed: a FormExtensionSlot elsewhere may remove its entry at exit, after
    // a static list here would have gone.
    static auto *list = new QList<std::pair<int, FormExtension>>;
    return *list;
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

FormExtensionSlot::~FormExtensionSlot()
{
    if (m_key != 0)
        removeFormExtension(std::exchange(m_key, 0));
}

bool FormExtensionSlot::install(FormExtension extension)
{
    if (m_key != 0)
        return false;
    m_key = addFormExtension(std::move(extension));
    return true;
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
