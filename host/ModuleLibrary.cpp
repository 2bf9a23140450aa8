/*
 * Loads the module's shared library and turns its exported functions into calls the host can make.
 * The constructor opens the file and insists on the menu export; the other exports are looked up
 * by name when they are asked for. Every lookup goes through symbol(), which accepts only
 * addresses inside the module's own file. Lists arrive through callbacks: the module calls back
 * into functions here, which append to the object behind the context pointer.
 */
#include "ModuleLibrary.h"

#include "HostError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <dlfcn.h>

#include <string>

namespace {

using InvokeInterface = void (*)(TAddMenuItem, TAddMenuNode);
using TableMaintenanceFn = bool (*)(THostObject *);
using ModuleTableListFn = void (*)(TTableListCallback);
using DataMaintenanceFn = bool (*)(void *);

// The host's answer to AddMenuNode: the caption itself, kept until the next call.
struct MenuCollector
{
    std::string lastNode;
    QStringList definitions;
};

const char *addMenuNode(void *context, const char *, const char *caption)
{
    auto *collector = static_cast<MenuCollector *>(context);
    // The returned pointer goes into lastNode, so the caption is copied before it is handed back.
    // The next node call overwrites it, and a null caption becomes an empty text.
    collector->lastNode = caption ? caption : "";
    return collector->lastNode.c_str();
}

void addMenuItem(void *context, const char *definition)
{
    static_cast<MenuCollector *>(context)->definitions.append(QString::fromUtf8(definition ? definition : ""));
}

void addTable(void *context, const char *table)
{
    static_cast<QStringList *>(context)->append(QString::fromUtf8(table ? table : ""));
}

} // namespace

QString ModuleLibrary::defaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtarnwick.so"));
}

ModuleLibrary::ModuleLibrary(const QString &path)
    : m_path(QFileInfo(path).absoluteFilePath())
{
    if (!QFileInfo::exists(m_path))
        throw HostError(QStringLiteral("找不到模块库 %1").arg(m_path));
    // RTLD_NOW resolves the functions the module needs at once, so a missing one fails here with a
    // message rather than at its first call. RTLD_LOCAL keeps the module's symbols out of the
    // lookup for libraries loaded later.
    m_handle = dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        throw HostError(QStringLiteral("无法加载模块库 %1：%2").arg(m_path, QString::fromLocal8Bit(dlerror())));
    if (!symbol(QStringLiteral("InvokeInterfaceV10")))
        throw HostError(QStringLiteral("%1 不是预算模块库（缺少 InvokeInterfaceV10）").arg(m_path));
}

ModuleLibrary::~ModuleLibrary()
{
    // The library stays loaded: forms, their vtables and static data of the module may
    // outlive this object until the program ends.
}

void *ModuleLibrary::symbol(const QString &name) const
{
    // An empty name, such as the factory of a separator, fails the pattern and gives nullptr.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!m_handle || !identifier.match(name).hasMatch())
        return nullptr;
    void *address = dlsym(m_handle, name.toLatin1().constData());
    if (!address)
        return nullptr;
    // dlsym also finds the symbols of the libraries the module links (libc among them).
    Dl_info info{};
    // Canonical paths resolve links, so a module opened through a symbolic link still matches the
    // file the loader reports.
    if (!dladdr(address, &info) || !info.dli_fname
        || QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath() != QFileInfo(m_path).canonicalFilePath())
        return nullptr;
    return address;
}

QStringList ModuleLibrary::menuTexts() const
{
    auto invoke = reinterpret_cast<InvokeInterface>(symbol(QStringLiteral("InvokeInterfaceV10")));
    MenuCollector collector;
    // The collector lives on the stack, so the module may use the callbacks and their context only
    // during this call.
    if (invoke)
        invoke(TAddMenuItem{addMenuItem, &collector}, TAddMenuNode{addMenuNode, &collector});
    return collector.definitions;
}

QList<MenuDefinition> ModuleLibrary::menu() const
{
    QList<MenuDefinition> result;
    for (const QString &text : menuTexts())
        result.append(MenuDefinition::parse(text));
    return result;
}

bool ModuleLibrary::tableMaintenance(THostObject *host) const
{
    auto maintain = reinterpret_cast<TableMaintenanceFn>(symbol(QStringLiteral("TableMaintenance")));
    return maintain && maintain(host);
}

QStringList ModuleLibrary::tableList() const
{
    QStringList tables;
    if (auto list = reinterpret_cast<ModuleTableListFn>(symbol(QStringLiteral("ModuleTableList"))))
        list(TTableListCallback{addTable, &tables});
    return tables;
}

bool ModuleLibrary::dataMaintenance() const
{
    auto maintain = reinterpret_cast<DataMaintenanceFn>(symbol(QStringLiteral("DataMaintenance")));
    return maintain && maintain(nullptr);
}

ModuleLibrary::Factory ModuleLibrary::factory(const QString &name) const
{
    // dlsym knows no types, so an export named here must really have the Factory signature.
    return reinterpret_cast<Factory>(symbol(name));
}

ModuleLibrary::BatchRunner ModuleLibrary::batchRunner(const QString &name) const
{
    return reinterpret_cast<BatchRunner>(symbol(name));
}
