/*
 * Tries the folders in order and stops at the first catalogue that loads. The application object
 * must exist before Install runs, as it becomes the translator's parent.
 */
#include "app/qttexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtTexts {

QStringList Folders()
{
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool Install(const QStringList &folders)
{
    // The user interface is Dutch whatever the system's language.
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    for (const QString &folder : folders) {
        // The translator must outlive this call, because installTranslator takes no ownership; the
        // parent deletes it at exit.
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(dutch, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

} // namespace QtTexts
