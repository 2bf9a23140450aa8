#include "FormExtensions.h"

#include <QHash>
#include <QList>

namespace {

QList<FormExtension> &extensions()
{
    static QList<FormExtension> list;
    return list;
}

QHash<QString, FormFileWriter> &writers()
{
    static QHash<QString, FormFileWriter> table;
    return table;
}

} // namespace

void addFormExtension(FormExtension extension)
{
    extensions().append(std::move(extension));
}

void extendForm(TUserForm &form)
{
    for (const FormExtension &extension : std::as_const(extensions()))
        extension(form);
}

void setFormFileWriter(const QString &kind, FormFileWriter writer)
{
    writers().insert(kind, std::move(writer));
}

FormFileWriter formFileWriter(const QString &kind)
{
    return writers().value(kind);
}
