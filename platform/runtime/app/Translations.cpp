// Qt's own texts in Spanish: the file, folder and colour dialogs, the standard buttons and the text editors'
// menus of every program that uses the runtime. Qt's Spanish catalogue is loaded when the application object
// is constructed (or at once when the runtime is loaded into a program whose application object exists), and
// Spanish becomes Qt's default locale, whatever the machine's: the kinds of file the file dialog names and
// the numbers Qt's own editors show (decimal comma, as the system writes them) follow it.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The catalogue still files the file dialog's kinds of entry ("Folder", "File", "Drive" ...) under the
// dialog, where Qt no longer asks for them: they are looked up there.
class TTextosDeArchivos : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return QString();
        const QString t = QCoreApplication::translate("QFileDialog", source, disambiguation, n);
        return t == QLatin1String(source) ? QString() : t;
    }
};

void LoadQtSpanishTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QLocale().language() != QLocale::Spanish)
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    auto* t = new QTranslator(app);
    if (!t->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t; // without the catalogue Qt's own texts stay in English; nothing else depends on it
        return;
    }
    // Installed first, asked last: only for what the catalogue itself does not answer.
    QCoreApplication::installTranslator(new TTextosDeArchivos(app));
    QCoreApplication::installTranslator(t);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(LoadQtSpanishTranslations)
