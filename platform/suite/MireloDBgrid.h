#pragma once
// The suite's striped grid: rows painted alternately in ColorFilaA and ColorFilaB, the current cell in
// ColorFoco. EstablecerColores changes one colour ("A", "B", "F"), or all of them ("G"): switched off, the
// grid paints as a plain grid (the three properties keep their values); switched back on, the defaults
// return.
#include "DBGrids.h"
#include "Variant.h"

class RT_EXPORT TMireloDBgrid : public TDBGrid {
    Q_OBJECT
public:
    explicit TMireloDBgrid(QWidget* parent = nullptr);
    ~TMireloDBgrid() override;

    static constexpr TColor DefaultColorFilaA = 16514043; // red, green and blue 251
    static constexpr TColor DefaultColorFilaB = clInfoBk;
    static constexpr TColor DefaultColorFoco = 16744448; // red 0, green 128, blue 255

    TColor ColorFilaA() const { return m_colorA; }
    TColor ColorFilaB() const { return m_colorB; }
    TColor ColorFoco() const { return m_colorFoco; }
    void SetColorFilaA(TColor c);
    void SetColorFilaB(TColor c);
    void SetColorFoco(TColor c);
    bool ColoresActivos() const { return m_active; }

    // letter "A", "B" or "F": that colour becomes colour (a colour value as a number) and the colours are on;
    // "G": apagar true switches the grid's own colours off, false restores the defaults. EConvertError for
    // any other letter or a colour that is no number.
    void EstablecerColores(bool apagar, QChar letra, const Variant& color);

    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    void applyColors();
    TColor m_colorA = DefaultColorFilaA;
    TColor m_colorB = DefaultColorFilaB;
    TColor m_colorFoco = DefaultColorFoco;
    bool m_active = true;
    QPalette m_plain;
};
