#pragma once

class QCoreApplication;
class QTranslator;

/// Qt's own texts in the interface's language (Chinese): the standard buttons, the file
/// and print dialogs, the print preview. The catalogues come from the system's Qt
/// translations (Debian's qt6-translations-l10n).
namespace HostTranslations {

/// Installs the catalogue into \a app; returns the translator (owned by \a app), or
/// nullptr when it is not installed on this machine, in which case Qt speaks English.
QTranslator *installQtTranslations(QCoreApplication *app);

} // namespace HostTranslations
