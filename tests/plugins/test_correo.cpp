// The mail library as the screen calls it: the rows of the screen's statement attached to a message that is
// saved as an .eml file when no mail client is configured, and read back here as a mail program would.
#include "PluginExports.h"
#include "PluginTestSupport.h"

#include "Buttons.h"
#include "CamposAuditoria.h"
#include "Shell.h"
#include "StdCtrls.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

struct Parte {
    QMap<QString, QString> encabezados;
    QByteArray contenido;
};
struct Eml {
    QMap<QString, QString> encabezados;
    QList<Parte> partes;
};

QMap<QString, QString> Encabezados(const QByteArray& bloque) {
    QMap<QString, QString> out;
    for (const QByteArray& l : bloque.split('\n')) {
        const QByteArray linea = l.trimmed();
        const int dos = linea.indexOf(':');
        if (dos > 0)
            out[QString::fromLatin1(linea.left(dos))] = QString::fromLatin1(linea.mid(dos + 1).trimmed());
    }
    return out;
}

Eml Leer(const QByteArray& datos) {
    Eml e;
    const int fin = datos.indexOf("\r\n\r\n");
    e.encabezados = Encabezados(datos.left(fin));
    const QString tipo = e.encabezados.value("Content-Type");
    const QString limite = QRegularExpression("boundary=\"([^\"]+)\"").match(tipo).captured(1);
    const QList<QByteArray> trozos = datos.mid(fin + 4).split('\n');
    QByteArray actual;
    bool dentro = false;
    auto cerrar = [&] {
        if (!dentro) return;
        const int sep = actual.indexOf("\r\n\r\n");
        Parte p;
        p.encabezados = Encabezados(actual.left(sep));
        p.contenido = QByteArray::fromBase64(actual.mid(sep + 4).replace("\r\n", ""));
        e.partes << p;
    };
    for (const QByteArray& l : trozos) {
        if (l.trimmed() == "--" + limite.toLatin1() || l.trimmed() == "--" + limite.toLatin1() + "--") {
            cerrar();
            actual.clear();
            dentro = true;
            continue;
        }
        actual += l + "\n";
    }
    return e;
}

QString Palabra(const QString& s) {
    const auto m = QRegularExpression("^=\\?UTF-8\\?B\\?(.*)\\?=$").match(s);
    return m.hasMatch() ? QString::fromUtf8(QByteArray::fromBase64(m.captured(1).toLatin1())) : s;
}

class Correo : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        generar = Export<TFGenerarCorreo>("MOpCorreo.dll", "FGenerarCorreo");
        // No mail client on this desktop: the message is saved.
        TProgramLauncher sinCorreo;
        sinCorreo.FindProgram = [](const QString&) { return QString(); };
        sinCorreo.Start = [this](const QString& p, const QStringList&, const QString&) {
            iniciados << p;
            return false;
        };
        SetProgramLauncher(sinCorreo);
    }
    void TearDown() override {
        SetProgramLauncher({});
        PluginTest::TearDown();
    }
    int Generar(const QString& sentencia) {
        TBstr programa("MNmTesal"), usuario("ADMIN"), clave("Admin.2025"), sql(sentencia);
        return generar(0, &conexion, programa, usuario, clave, sql);
    }
    TFGenerarCorreo generar = nullptr;
    QStringList iniciados;
};

TEST_F(Correo, TheMessageIsSavedWithTheRowsOfTheStatementAttached) {
    const QString archivo = entorno.outside() + "/parametros.eml";
    dialogs.AnswerText(archivo);
    WhenModal([&](TForm* f) {
        EXPECT_FALSE(f->findChild<TBitBtn*>("BtnEnviar")->isEnabled());
        EXPECT_EQ(f->findChild<TLabel*>("LblAdjunto")->Caption(), "Adjunto: MNmTesal.txt (3 registros)");
        f->findChild<TEdit*>("EdtPara")->SetText("nomina@mirelo.com.co; jefe.personal@mirelo.com.co");
        f->findChild<TEdit*>("EdtCopia")->SetText("auditoria@mirelo.com.co");
        f->findChild<TEdit*>("EdtAsunto")->SetText("Parámetros de nómina");
        f->findChild<TMemo*>("MemMensaje")->SetText("Buenos días,\nadjunto los grupos.");
        f->findChild<TBitBtn*>("BtnGuardar")->Click();
    });
    // The statement as the screen holds it after a query: company and the user's conditions.
    EXPECT_EQ(Generar("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT >= 5 AND COD_GRUT <= 7 "
                      "ORDER BY COD_GRUT"),
              1);
    EXPECT_EQ(dialogs.Last().Kind, TDialogKind::SaveFile);
    EXPECT_EQ(dialogs.Last().FileName, "MNmTesal.eml");
    EXPECT_TRUE(iniciados.isEmpty());

    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray datos = f.readAll();
    EXPECT_FALSE(datos.contains("Admin.2025"));
    const Eml e = Leer(datos);
    EXPECT_EQ(e.encabezados.value("To"), "nomina@mirelo.com.co, jefe.personal@mirelo.com.co");
    EXPECT_EQ(e.encabezados.value("Cc"), "auditoria@mirelo.com.co");
    EXPECT_EQ(Palabra(e.encabezados.value("Subject")), "Parámetros de nómina");
    EXPECT_EQ(e.encabezados.value("X-Unsent"), "1");
    ASSERT_EQ(e.partes.size(), 2);
    EXPECT_EQ(QString::fromUtf8(e.partes[0].contenido), "Buenos días,\r\nadjunto los grupos.");
    EXPECT_EQ(e.partes[1].encabezados.value("Content-Disposition"), "attachment; filename=\"MNmTesal.txt\"");
    const QStringList lineas = QString::fromUtf8(e.partes[1].contenido).split("\r\n");
    ASSERT_EQ(lineas.size(), 5) << lineas.join("|").toStdString(); // names, three rows, the last line end
    const QStringList nombres = lineas[0].split('\t');
    EXPECT_TRUE(nombres.contains("COD_GRUT"));
    EXPECT_TRUE(nombres.contains("NUM_HOME"));
    const int grupo = nombres.indexOf("COD_GRUT"), horas = nombres.indexOf("NUM_HOME");
    EXPECT_EQ(lineas[1].split('\t')[grupo], "5");
    EXPECT_EQ(lineas[2].split('\t')[grupo], "6");
    EXPECT_EQ(lineas[2].split('\t')[horas], "120");
    EXPECT_EQ(lineas[3].split('\t')[grupo], "7");
    EXPECT_EQ(lineas[4], "");

    // The password went nowhere: not into any file of the suite's folder either.
    QDirIterator it(entorno.home(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile g(it.next());
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        EXPECT_FALSE(g.readAll().contains("Admin.2025")) << it.filePath().toStdString();
    }
}

TEST_F(Correo, TheAttachmentCarriesTheAuditColumnsOnlyForAnAuditor) {
    for (bool auditor : {false, true}) {
        MarcarUsuarioAuditor(&conexion, auditor);
        const QString archivo = entorno.outside() + QStringLiteral("/auditoria%1.eml").arg(auditor);
        dialogs.AnswerText(archivo);
        WhenModal([&](TForm* f) { f->findChild<TBitBtn*>("BtnGuardar")->Click(); });
        EXPECT_EQ(Generar("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = 6"), 1);
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const Eml e = Leer(f.readAll());
        ASSERT_EQ(e.partes.size(), 2);
        const QStringList lineas = QString::fromUtf8(e.partes[1].contenido).split("\r\n");
        ASSERT_EQ(lineas.size(), 3);
        const QStringList nombres = lineas[0].split('\t');
        const QStringList valores = lineas[1].split('\t');
        EXPECT_EQ(valores.size(), nombres.size());
        for (const char* campo : {"ACT_USUA", "ACT_HORA", "ACT_ESTA"})
            EXPECT_EQ(nombres.contains(QLatin1String(campo)), auditor) << campo << " auditor " << auditor;
        EXPECT_EQ(valores.value(nombres.indexOf("NUM_HOME")), "120");
    }
}

TEST_F(Correo, AWrongAddressIsShownAndNothingIsSaved) {
    dialogs.AnswerButton(mrOk);
    WhenModal([&](TForm* f) {
        f->findChild<TEdit*>("EdtPara")->SetText("nomina@mirelo.com.co, jefe personal");
        f->findChild<TBitBtn*>("BtnGuardar")->click(); // as the user clicks: the failure is shown
        EXPECT_TRUE(f->isVisible());
        f->findChild<TBitBtn*>("BtnCancelar")->Click();
    });
    EXPECT_EQ(Generar("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1"), 0);
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().Text, "La dirección de correo \"jefe personal\" no es válida.");
}

TEST_F(Correo, OnlyAQueryIsRead) {
    try {
        Generar("DELETE FROM NM_TESAL WHERE COD_EMPR = 1");
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "El correo solo adjunta el resultado de una consulta.");
    }
    EXPECT_EQ(Filas("SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = 1"), QStringList({"11"}));
    // Without a statement the mail goes without an attachment.
    WhenModal([&](TForm* f) {
        EXPECT_EQ(f->findChild<TLabel*>("LblAdjunto")->Caption(), "Sin archivo adjunto");
        f->findChild<TBitBtn*>("BtnCancelar")->Click();
    });
    EXPECT_EQ(Generar(""), 0);
}

} // namespace
