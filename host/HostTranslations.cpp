/*
 * Loads the Chinese qtbase catalogue from Qt's translations folder and installs it on the
 * application.
 */
#include "HostTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QTranslator *HostTranslations::installQtTranslations(QCoreApplication *app)
{
    // The program's own texts are Chinese whatever the system's locale says.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    auto *translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)
        || !QCoreApplication::installTranslator(translator)) {
        // Deleting the translator also takes it out of the application's children, so a failed
        // attempt leaves nothing behind.
        delete translator;
        return nullptr;
    }
    return translator;
}
