// The grid's colours, kept in the suite's settings, and its column chooser.
#include "Ugnnorma.h"

#include "Dialogs.h"
#include "Graphics.h"
#include "IniFiles.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "StringList.h"
#include "SysUtils.h"

#include <QEvent>
#include <QMenu>
#include <QPointer>

namespace {

const char* kTextosIni = "c:\\Mirelo\\Version\\textos.ini";
const char* kSeccionGrilla = "GRILLA";

// Keeps a pop-up menu inside the window of the screen it was opened on: shown near the window's right or
// bottom edge it moves in rather than run past it.
class TDentroDeLaVentana : public QObject {
public:
    TDentroDeLaVentana(QMenu* menu, QWidget* pantalla) : QObject(menu), m_pantalla(pantalla) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* menu = qobject_cast<QMenu*>(o);
        if (menu && m_pantalla && e->type() == QEvent::Show) {
            const QRect ventana = m_pantalla->window()->geometry();
            QRect r = menu->geometry();
            if (r.right() > ventana.right()) r.moveRight(ventana.right());
            if (r.bottom() > ventana.bottom()) r.moveBottom(ventana.bottom());
            if (r.left() < ventana.left()) r.moveLeft(ventana.left());
            if (r.top() < ventana.top()) r.moveTop(ventana.top());
            if (r.topLeft() != menu->pos()) menu->move(r.topLeft());
        }
        return false;
    }

private:
    QPointer<QWidget> m_pantalla;
};

} // namespace

void TfrmFormaMaestro::PublicarGrilla() {
    Publish(QStringLiteral("ColorFoco1Click"), this, &TfrmFormaMaestro::ColorFoco1Click);
    Publish(QStringLiteral("ColorFilaA1Click"), this, &TfrmFormaMaestro::ColorFilaA1Click);
    Publish(QStringLiteral("ColorFilaB1Click"), this, &TfrmFormaMaestro::ColorFilaB1Click);
    Publish(QStringLiteral("DesactivarColores1Click"), this, &TfrmFormaMaestro::DesactivarColores1Click);
    Publish(QStringLiteral("ColoresDefault1Click"), this, &TfrmFormaMaestro::ColoresDefault1Click);
    Publish(QStringLiteral("SetupColumnaGrilla"), this, &TfrmFormaMaestro::SetupColumnaGrilla);
    Bind(QStringLiteral("ColorFoco1"), &TMenuItem::OnClick, QStringLiteral("ColorFoco1Click"));
    Bind(QStringLiteral("ColorFilaA1"), &TMenuItem::OnClick, QStringLiteral("ColorFilaA1Click"));
    Bind(QStringLiteral("ColorFilaB1"), &TMenuItem::OnClick, QStringLiteral("ColorFilaB1Click"));
    Bind(QStringLiteral("DesactivarColores1"), &TMenuItem::OnClick,
         QStringLiteral("DesactivarColores1Click"));
    Bind(QStringLiteral("ColoresDefault1"), &TMenuItem::OnClick, QStringLiteral("ColoresDefault1Click"));
    AplicarColoresGuardados();
}

void TfrmFormaMaestro::ColorFoco1Click(TObject* Sender) {
    CustomColor(Sender);
}

void TfrmFormaMaestro::ColorFilaA1Click(TObject* Sender) {
    CustomColor(Sender);
}

void TfrmFormaMaestro::ColorFilaB1Click(TObject* Sender) {
    CustomColor(Sender);
}

void TfrmFormaMaestro::DesactivarColores1Click(TObject*) {
    DBGFrm->EstablecerColores(true, QLatin1Char('G'), Variant::Null());
    gBoColoresModificados = true;
}

void TfrmFormaMaestro::ColoresDefault1Click(TObject*) {
    DBGFrm->EstablecerColores(false, QLatin1Char('G'), Variant::Null());
    gBoColoresModificados = true;
}

void TfrmFormaMaestro::CustomColor(TObject* Sender) {
    const QChar letra = Sender == ColorFoco1    ? QLatin1Char('F')
                        : Sender == ColorFilaA1 ? QLatin1Char('A')
                        : Sender == ColorFilaB1 ? QLatin1Char('B')
                                                : QChar();
    if (letra.isNull()) return;
    // The dialog opens with the colour last chosen in it, not with the grid's.
    if (!ColorGrilla->Execute()) return;
    DBGFrm->EstablecerColores(false, letra, Variant(static_cast<int>(ColorGrilla->Color)));
    gBoColoresModificados = true;
}

void TfrmFormaMaestro::GuardarColoresGrilla() {
    // Called while the screen closes: a file that cannot be written is reported, and the closing goes on.
    try {
        TIniFile ini(QString::fromLatin1(kTextosIni));
        const QString seccion = QString::fromLatin1(kSeccionGrilla);
        ini.WriteString(seccion, QStringLiteral("ColorFilaA"), ColorToString(DBGFrm->ColorFilaA()));
        ini.WriteString(seccion, QStringLiteral("ColorFilaB"), ColorToString(DBGFrm->ColorFilaB()));
        ini.WriteString(seccion, QStringLiteral("ColorFoco"), ColorToString(DBGFrm->ColorFoco()));
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
}

void TfrmFormaMaestro::AplicarColoresGuardados() {
    const QString archivo = QString::fromLatin1(kTextosIni);
    const TIniFile ini(archivo);
    const QString seccion = QString::fromLatin1(kSeccionGrilla);
    const std::pair<const char*, void (TMireloDBgrid::*)(TColor)> colores[] = {
        {"ColorFilaA", &TMireloDBgrid::SetColorFilaA},
        {"ColorFilaB", &TMireloDBgrid::SetColorFilaB},
        {"ColorFoco", &TMireloDBgrid::SetColorFoco}};
    for (const auto& [clave, asignar] : colores) {
        const QString valor = ini.ReadString(seccion, QString::fromLatin1(clave), QString());
        TColor color = 0;
        // A value that is no colour is left out: the grid keeps its own.
        if (TryStringToColor(valor, color)) (DBGFrm->*asignar)(color);
    }
}

void TfrmFormaMaestro::CrearMenuColumnas() {
    TStringList titulos;
    titulos.SetSorted(true);
    titulos.SetCaseSensitive(false);
    titulos.Duplicates = dupIgnore;
    for (int i = 0; i < DBGFrm->Columns().Count(); ++i)
        titulos.Add(DBGFrm->Columns().Items(i)->Title.Caption());
    if (QMenu* menu = PpMGrilla->Menu(); menu && !menu->property("_dentroDeLaVentana").toBool()) {
        menu->installEventFilter(new TDentroDeLaVentana(menu, this));
        menu->setProperty("_dentroDeLaVentana", true);
    }
    CrearItemComando(PpMGrilla->Items(), QString(), QStringLiteral("-"), QString());
    for (int i = 0; i < titulos.Count(); ++i)
        CrearItemComando(PpMGrilla->Items(), QString(), titulos[i], QStringLiteral("SetupColumnaGrilla"));
}

void TfrmFormaMaestro::SetupColumnaGrilla(TObject* Sender) {
    auto* item = qobject_cast<TMenuItem*>(Sender);
    if (!item) return;
    QString texto = Trim(item->Caption());
    if (const int amp = texto.indexOf(QLatin1Char('&')); amp >= 0) texto.remove(amp, 1);
    for (int i = 0; i < DBGFrm->Columns().Count(); ++i)
        if (Trim(DBGFrm->Columns().Items(i)->Title.Caption()) == texto) {
            DBGFrm->SetSelectedIndex(i);
            return;
        }
}
