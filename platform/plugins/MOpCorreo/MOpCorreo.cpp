#include "MOpCorreo.h"

#include "Buttons.h"
#include "CamposAuditoria.h"
#include "Dialogs.h"
#include "FileUtils.h"
#include "Forms.h"
#include "Mensaje.h"
#include "Paths.h"
#include "Shell.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QApplication>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

using namespace correo;

namespace {

// Attachments handed to the mail client stay here: the client reads them after this call has returned.
const char* kCarpetaAdjuntos = "c:\\Mirelo\\Correo\\";

// xdg-email needs a program registered for mailto: links; without one it fails after we have let go.
bool ClienteCorreoConfigurado() {
    if (FindProgram(QStringLiteral("xdg-email")).isEmpty()) return false;
    const QString xdgMime = FindProgram(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return false;
    QProcess p;
    p.start(xdgMime,
            {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty(); // trim-ok: program output
}

TBitBtn* Boton(QWidget* padre, const QString& nombre, const QString& titulo, QStyle::StandardPixmap dibujo) {
    auto* b = new TBitBtn(padre);
    b->SetName(nombre);
    b->SetCaption(titulo);
    b->SetGlyph(QApplication::style()->standardPixmap(dibujo));
    return b;
}

class TFrmCorreo : public TForm {
public:
    TFrmCorreo(const QString& programa, const QByteArray& adjunto, int filas, bool cliente)
        : TForm(nullptr), m_programa(programa), m_adjunto(adjunto) {
        SetName(QStringLiteral("FrmCorreo"));
        SetCaption(QStringLiteral("Correo electrónico - %1").arg(programa));
        SetPosition(poScreenCenter);
        resize(560, 440);
        auto* layout = new QVBoxLayout(this);
        auto* campos = new QFormLayout;
        auto fila = [&](const QString& texto, QWidget* control) {
            auto* l = new TLabel(this);
            l->SetCaption(texto);
            l->setBuddy(control);
            campos->addRow(l, control);
        };
        m_para = new TEdit(this);
        m_para->SetName(QStringLiteral("EdtPara"));
        m_para->setPlaceholderText(QStringLiteral("nombre@empresa.com; otro@empresa.com"));
        m_copia = new TEdit(this);
        m_copia->SetName(QStringLiteral("EdtCopia"));
        m_asunto = new TEdit(this);
        m_asunto->SetName(QStringLiteral("EdtAsunto"));
        m_asunto->SetText(QStringLiteral("Registros de %1").arg(programa));
        fila(QStringLiteral("&Para:"), m_para);
        fila(QStringLiteral("&CC:"), m_copia);
        fila(QStringLiteral("&Asunto:"), m_asunto);
        layout->addLayout(campos);
        m_cuerpo = new TMemo(this);
        m_cuerpo->SetName(QStringLiteral("MemMensaje"));
        m_cuerpo->SetText(QStringLiteral("Adjunto los registros de %1.\n").arg(programa));
        layout->addWidget(m_cuerpo, 1);
        auto* adj = new TLabel(this);
        adj->SetName(QStringLiteral("LblAdjunto"));
        adj->SetCaption(adjunto.isEmpty()
                            ? QStringLiteral("Sin archivo adjunto")
                            : QStringLiteral("Adjunto: %1 (%2 registros)").arg(NombreAdjunto()).arg(filas));
        layout->addWidget(adj);

        auto* botones = new QHBoxLayout;
        TBitBtn* enviar =
            Boton(this, QStringLiteral("BtnEnviar"), QStringLiteral("&Enviar..."), QStyle::SP_ArrowForward);
        enviar->SetEnabled(cliente);
        enviar->SetHint(cliente
                            ? QStringLiteral("Abrir el mensaje en el programa de correo")
                            : QStringLiteral("No hay un programa de correo configurado: guarde el mensaje"));
        enviar->SetShowHint(true);
        enviar->OnClick = [this](TObject*) { Enviar(); };
        TBitBtn* guardar = Boton(this, QStringLiteral("BtnGuardar"), QStringLiteral("&Guardar como .eml..."),
                                 QStyle::SP_DialogSaveButton);
        guardar->OnClick = [this](TObject*) { Guardar(); };
        (cliente ? enviar : guardar)->SetDefault(true);
        TBitBtn* cancelar = Boton(this, QStringLiteral("BtnCancelar"), QStringLiteral("&Cancelar"),
                                  QStyle::SP_DialogCancelButton);
        cancelar->SetCancel(true);
        cancelar->ModalResult = mrCancel;
        botones->addStretch();
        botones->addWidget(enviar);
        botones->addWidget(guardar);
        botones->addWidget(cancelar);
        layout->addLayout(botones);
    }

private:
    QString NombreAdjunto() const { return m_programa + QStringLiteral(".txt"); }

    TMensaje Mensaje() const {
        TMensaje m;
        m.Para = Direcciones(m_para->Text());
        m.Copia = Direcciones(m_copia->Text());
        m.Asunto = Trim(m_asunto->Text());
        m.Cuerpo = m_cuerpo->Text();
        if (!m_adjunto.isEmpty()) {
            m.NombreAdjunto = NombreAdjunto();
            m.Adjunto = m_adjunto;
        }
        return m;
    }

    void Enviar() {
        const TMensaje m = Mensaje();
        QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), m.Asunto,
                         QStringLiteral("--body"), m.Cuerpo};
        if (!m_adjunto.isEmpty()) {
            const QString carpeta = MapSuitePath(QString::fromLatin1(kCarpetaAdjuntos));
            if (!ForceDirectories(carpeta))
                throw EInOutError(QStringLiteral("No se pudo crear la carpeta %1.").arg(carpeta));
            const QString archivo = IncludeTrailingPathDelimiter(carpeta) + m_programa +
                                    FormatDateTime(QStringLiteral("'_'yyyymmdd'_'hhnnss"), Now()) +
                                    QStringLiteral(".txt");
            Escribir(archivo, m_adjunto, QStringLiteral("el archivo adjunto"));
            args << QStringLiteral("--attach") << archivo;
        }
        for (const QString& c : m.Copia)
            args << QStringLiteral("--cc") << c;
        args << m.Para;
        if (!StartProgram(QStringLiteral("xdg-email"), args))
            throw EOSError(QStringLiteral("No se pudo abrir el programa de correo."));
        SetModalResult(mrOk);
    }

    void Guardar() {
        const TMensaje m = Mensaje();
        TSaveDialog dialogo(this);
        dialogo.Title = QStringLiteral("Guardar el correo");
        dialogo.Filter = QStringLiteral("Mensaje de correo|*.eml");
        dialogo.DefaultExt = QStringLiteral("eml");
        dialogo.InitialDir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        dialogo.FileName = m_programa + QStringLiteral(".eml");
        dialogo.Options |= ofOverwritePrompt;
        if (!dialogo.Execute()) return;
        Escribir(dialogo.FileName, Eml(m), QStringLiteral("el correo"));
        SetModalResult(mrOk);
    }

    static void Escribir(const QString& archivo, const QByteArray& datos, const QString& que) {
        QSaveFile f(archivo);
        if (!f.open(QIODevice::WriteOnly) || f.write(datos) != datos.size() || !f.commit())
            throw EInOutError(QStringLiteral("No se pudo guardar %1 en %2.").arg(que, archivo));
    }

    QString m_programa;
    QByteArray m_adjunto;
    TEdit* m_para = nullptr;
    TEdit* m_copia = nullptr;
    TEdit* m_asunto = nullptr;
    TMemo* m_cuerpo = nullptr;
};

} // namespace

int FGenerarCorreo(uint32_t, XDCOMConnection* conexion, BSTR programa, BSTR, BSTR, BSTR sentencia) {
    QString prog = Trim(BstrToQString(programa));
    if (prog.isEmpty()) prog = QStringLiteral("Mirelo");
    // The program code becomes a file name: nothing but a plain name.
    prog.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
    const QString sql = Trim(BstrToQString(sentencia));
    QByteArray adjunto;
    int filas = 0;
    if (!sql.isEmpty()) {
        if (!sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
            throw Exception(QStringLiteral("El correo solo adjunta el resultado de una consulta."));
        if (!conexion)
            throw EDatabaseError(QStringLiteral("No hay conexión con el servidor de aplicaciones."));
        XClientDataSet q;
        q.SetRemoteServer(conexion);
        q.ProviderName = QStringLiteral("DtsPTemporal");
        q.SetCommandText(sql);
        q.Open();
        filas = q.RecordCount();
        adjunto = TextoTabulado(&q, EsUsuarioAuditor(conexion));
    }
    std::unique_ptr<TFrmCorreo> forma(new TFrmCorreo(prog, adjunto, filas, ClienteCorreoConfigurado()));
    return forma->ShowModal() == mrOk ? 1 : 0;
}
