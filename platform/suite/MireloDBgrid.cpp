#include "MireloDBgrid.h"

#include "Graphics.h"

TMireloDBgrid::TMireloDBgrid(QWidget* parent) : TDBGrid(parent) {
    m_plain = palette();
    applyColors();
}

TMireloDBgrid::~TMireloDBgrid() = default;

void TMireloDBgrid::applyColors() {
    if (!m_active) {
        setAlternatingRowColors(false);
        setPalette(m_plain);
        return;
    }
    QPalette p = m_plain;
    p.setColor(QPalette::Base, ColorToQColor(m_colorA));
    p.setColor(QPalette::AlternateBase, ColorToQColor(m_colorB));
    p.setColor(QPalette::Highlight, ColorToQColor(m_colorFoco));
    setPalette(p);
    setAlternatingRowColors(true);
}

void TMireloDBgrid::SetColorFilaA(TColor c) {
    m_colorA = c;
    applyColors();
}

void TMireloDBgrid::SetColorFilaB(TColor c) {
    m_colorB = c;
    applyColors();
}

void TMireloDBgrid::SetColorFoco(TColor c) {
    m_colorFoco = c;
    applyColors();
}

void TMireloDBgrid::EstablecerColores(bool apagar, QChar letra, const Variant& color) {
    const QChar l = letra.toUpper();
    if (l == QLatin1Char('G')) {
        if (apagar) {
            m_active = false;
        } else {
            m_active = true;
            m_colorA = DefaultColorFilaA;
            m_colorB = DefaultColorFilaB;
            m_colorFoco = DefaultColorFoco;
        }
        applyColors();
        return;
    }
    TColor* target = l == QLatin1Char('A')   ? &m_colorA
                     : l == QLatin1Char('B') ? &m_colorB
                     : l == QLatin1Char('F') ? &m_colorFoco
                                             : nullptr;
    if (!target)
        throw EConvertError(QStringLiteral("Letra de color de la grilla no válida: \"%1\"").arg(letra));
    if (color.IsNull() || color.IsEmpty() || !color.IsNumeric())
        throw EConvertError(QStringLiteral("Color de la grilla no válido"));
    *target = TColor(color.AsInt64());
    m_active = true;
    applyColors();
}

namespace {

// A colour as a form definition writes it: a number, or the name of a standard or system colour.
bool designColor(const QVariant& value, TColor& out) {
    bool ok = false;
    out = TColor(value.toLongLong(&ok));
    return ok || TryStringToColor(value.toString(), out);
}

} // namespace

bool TMireloDBgrid::SetDesignProperty(const QByteArray& name, const QVariant& value) {
    TColor c = 0;
    const bool ok = designColor(value, c);
    if (name == "ColorFilaA" && ok)
        SetColorFilaA(c);
    else if (name == "ColorFilaB" && ok)
        SetColorFilaB(c);
    else if (name == "ColorFoco" && ok)
        SetColorFoco(c);
    else
        return TDBGrid::SetDesignProperty(name, value);
    return true;
}
