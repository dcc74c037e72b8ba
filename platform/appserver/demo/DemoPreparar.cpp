// The host's demo: the demo database of the suite folder made ready before the host signs on to it.
#include "DemoData.h"

#include "SuiteFolder.h"
#include "SysUtils.h"

#include <QDir>
#include <QFileInfo>

QString DemoDatabasePath() {
    return MireloHome() + QStringLiteral("/Demo/mirelo-demo.db");
}

const char* MireloPrepararDemo() {
    static QByteArray error;
    const QFileInfo archivo(DemoDatabasePath());
    if (!QDir().mkpath(archivo.absolutePath())) {
        error = QStringLiteral("No se pudo crear la carpeta de la demostración: %1")
                    .arg(archivo.absolutePath())
                    .toUtf8();
        return error.constData();
    }
    try {
        // Kept for the process: the host's connections to the demo take this core instead of opening
        // the file and checking its schema again.
        static std::shared_ptr<TServerCore> nucleo;
        nucleo = TServerCore::SharedSqlite(archivo.absoluteFilePath());
        FillDemo(*nucleo);
        FillDemoWordFiles(MireloHome());
        return nullptr;
    } catch (const Exception& e) {
        error = QStringLiteral("No se pudo preparar la base de demostración: %1").arg(e.Message).toUtf8();
    } catch (const std::exception& e) {
        error = QStringLiteral("No se pudo preparar la base de demostración: %1")
                    .arg(QString::fromLocal8Bit(e.what()))
                    .toUtf8();
    }
    return error.constData();
}
