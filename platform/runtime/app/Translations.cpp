// Qt's own texts in Spanish: the file, folder and colour dialogs, the standard buttons and the text editors'
// menus of every program that uses the runtime. Qt's Spanish catalogue is loaded when the application object
// is constructed (or at once when the runtime is loaded into a program whose application object exists).
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

void LoadQtSpanishTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    auto* t = new QTranslator(app);
    if (t->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(t))
        return;
    delete t; // without the catalogue Qt's own texts stay in English; nothing else depends on it
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(LoadQtSpanishTranslations)
