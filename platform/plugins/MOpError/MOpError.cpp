#include "MOpError.h"

#include "Buttons.h"
#include "Controls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "FileUtils.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "SysUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

#include <memory>

namespace {

struct TTipoError {
    QChar Letra;
    const char* Texto;
    QStyle::StandardPixmap Icono;
};

const TTipoError kTipos[] = {
    {QLatin1Char('R'), "Recursos del sistema agotados", QStyle::SP_MessageBoxWarning},
    {QLatin1Char('D'), "Error de base de datos", QStyle::SP_MessageBoxCritical},
    {QLatin1Char('C'), "Error de conversión de datos", QStyle::SP_MessageBoxWarning},
    {QLatin1Char('X'), "Error de la aplicación", QStyle::SP_MessageBoxCritical},
    {QLatin1Char('G'), "Error general", QStyle::SP_MessageBoxCritical},
};

const TTipoError& Tipo(const QString& letra) {
    const QString l = Trim(letra).toUpper();
    for (const TTipoError& t : kTipos)
        if (l.size() == 1 && l[0] == t.Letra) return t;
    return kTipos[3];
}

// The screen behind the handle, as the details name it: its class and, when it has one, its name.
QString Pantalla(uint32_t ventana) {
    TControlMixin* c = FindControl(ventana);
    if (!c) return QString();
    QObject* o = c->Self();
    const QString clase = QString::fromLatin1(o->metaObject()->className());
    return o->objectName().isEmpty() || o->objectName() == clase
               ? clase
               : QStringLiteral("%1 (%2)").arg(clase, o->objectName());
}

class TFrmGnError : public TForm {
public:
    TFrmGnError(const QString& titulo, const TTipoError& tipo, const QString& mensaje,
                const QString& detalles)
        : TForm(nullptr) {
        SetName(QStringLiteral("FrmGnError"));
        SetCaption(titulo.isEmpty() ? QStringLiteral("Mirelo") : titulo);
        SetBorderStyle(bsDialog);
        SetPosition(poScreenCenter);
        auto* layout = new QVBoxLayout(this);
        layout->setSizeConstraint(QLayout::SetFixedSize); // the window is as big as what it shows
        auto* arriba = new QHBoxLayout;
        auto* icono = new TImage(this);
        icono->SetName(QStringLiteral("ImgIcono"));
        icono->SetPicture(QApplication::style()->standardPixmap(tipo.Icono));
        icono->setAlignment(Qt::AlignTop);
        arriba->addWidget(icono, 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout;
        textos->addWidget(Mensaje(mensaje));
        auto* lblTipo = new TLabel(this);
        lblTipo->SetName(QStringLiteral("LblTipo"));
        lblTipo->SetCaption(
            QStringLiteral("Tipo: %1 - %2").arg(tipo.Letra).arg(QString::fromUtf8(tipo.Texto)));
        textos->addWidget(lblTipo);
        arriba->addLayout(textos, 1);
        layout->addLayout(arriba);

        auto* rotulo = new TLabel(this);
        rotulo->SetCaption(QStringLiteral("&Detalles:"));
        layout->addWidget(rotulo);
        m_detalles = new TMemo(this);
        m_detalles->SetName(QStringLiteral("MemDetalles"));
        m_detalles->SetText(detalles);
        m_detalles->SetReadOnly(true);
        m_detalles->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_detalles->setMaximumHeight(120);
        rotulo->setBuddy(m_detalles);
        layout->addWidget(m_detalles);

        auto* botones = new QHBoxLayout;
        auto* copiar = new TBitBtn(this);
        copiar->SetName(QStringLiteral("BtnCopiar"));
        copiar->SetCaption(QStringLiteral("&Copiar detalles"));
        copiar->SetGlyph(QApplication::style()->standardPixmap(QStyle::SP_FileDialogDetailedView));
        copiar->OnClick = [this](TObject*) { QGuiApplication::clipboard()->setText(m_detalles->Text()); };
        auto* aceptar = new TBitBtn(this);
        aceptar->SetName(QStringLiteral("BtnAceptar"));
        aceptar->SetKind(bkOK);
        aceptar->SetGlyph(QApplication::style()->standardPixmap(QStyle::SP_DialogOkButton));
        aceptar->SetCancel(true);
        botones->addWidget(copiar);
        botones->addStretch();
        botones->addWidget(aceptar);
        layout->addLayout(botones);
        aceptar->setFocus();
    }

private:
    // The message at a fixed width, wrapped between words or, for a long value without blanks, anywhere; as
    // tall as its lines up to kLineasMensaje of them, and scrolled beyond, so that no message widens the
    // window or loses a line.
    QWidget* Mensaje(const QString& texto) {
        auto* m = new QTextEdit(this);
        m->setObjectName(QStringLiteral("MemMensaje"));
        m->setReadOnly(true);
        m->setAcceptRichText(false);
        m->setPlainText(texto);
        m->setFrameShape(QFrame::NoFrame);
        m->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m->setLineWrapMode(QTextEdit::WidgetWidth);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m->setFocusPolicy(Qt::ClickFocus);
        QPalette p = m->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Window));
        m->setPalette(p);
        QFont grande = m->font();
        grande.setPointSizeF(grande.pointSizeF() * 1.15);
        m->setFont(grande);
        m->document()->setDefaultFont(grande);
        m->document()->setDocumentMargin(0);
        m->setFixedWidth(kAnchoMensaje);
        m->document()->setTextWidth(kAnchoMensaje);
        const int alto = qCeil(m->document()->size().height());
        const int tope = QFontMetrics(grande).lineSpacing() * kLineasMensaje;
        m->setFixedHeight(std::min(alto, tope) + 2);
        if (alto > tope) {
            m->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        } else {
            m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        return m;
    }
    static constexpr int kAnchoMensaje = 440;
    static constexpr int kLineasMensaje = 8;
    TMemo* m_detalles = nullptr;
};

} // namespace

void PGnMostrarError(uint32_t ventana, BSTR titulo, BSTR tipo, intptr_t, Exception* E) {
    const TTipoError& t = Tipo(BstrToQString(tipo));
    QString mensaje = E ? Trim(E->Message) : QString();
    if (mensaje.isEmpty()) mensaje = QStringLiteral("Se produjo un error sin descripción.");
    QStringList detalles;
    detalles << QStringLiteral("Mensaje: ") + mensaje;
    detalles << QStringLiteral("Tipo: %1 - %2").arg(t.Letra).arg(QString::fromUtf8(t.Texto));
    detalles << QStringLiteral("Clase: ") +
                    (E ? QString::fromLatin1(E->ClassName()) : QStringLiteral("(sin objeto de excepción)"));
    detalles << QStringLiteral("Fecha y hora: ") +
                    FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), Now());
    QString programa = ExtractFileName(QCoreApplication::applicationFilePath());
    const QString pantalla = Pantalla(ventana);
    if (!pantalla.isEmpty()) programa += QStringLiteral(" - ") + pantalla;
    detalles << QStringLiteral("Programa: ") + programa;
    // With another dialog service in place (a script that answers every dialog), the error reaches it as the
    // application's own error message does, so nothing ever waits on a window nobody answers.
    if (!dynamic_cast<TQtDialogService*>(&DialogService())) {
        QString texto = E ? E->Message : mensaje;
        if (!texto.isEmpty() && texto.back() > QLatin1Char('.')) texto += QLatin1Char('.');
        MessageBoxWithFlags(texto.isEmpty() ? mensaje : texto, BstrToQString(titulo), MB_OK | MB_ICONSTOP);
        return;
    }
    std::unique_ptr<TFrmGnError> forma(
        new TFrmGnError(BstrToQString(titulo), t, mensaje, detalles.join(QStringLiteral("\n"))));
    forma->ShowModal();
}
