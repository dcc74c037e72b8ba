#pragma once
// Speed buttons (flat tool-bar buttons that take no focus) and bitmap buttons (push buttons with a glyph and
// a kind that sets caption, modal result and default/cancel role).
#include "StdCtrls.h"

#include <QPixmap>
#include <QToolButton>

enum TBitBtnKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A glyph bitmap holds NumGlyphs pictures side by side: up, disabled, clicked, down. The first shows
// normally, the second when the button is disabled.
RT_EXPORT QIcon GlyphIcon(const QPixmap& glyph, int numGlyphs);

class RT_EXPORT TSpeedButton : public QToolButton, public TControlMixin {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& c) override;
    QPixmap Glyph() const { return m_glyph; }
    void SetGlyph(const QPixmap& g);
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int n);
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool f) { setAutoRaise(f); }
    // Buttons of one group index other than 0 act as one set of switches.
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int g);
    bool Down() const { return isChecked(); }
    void SetDown(bool d);
    bool AllowAllUp = false;
    TButtonLayout Layout = blGlyphLeft;
    bool ClickFromMouse() const override { return false; }
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    void updateLook();
    QPixmap m_glyph;
    int m_numGlyphs = 1;
    int m_groupIndex = 0;
};

class RT_EXPORT TBitBtn : public TButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr);
    QPixmap Glyph() const { return m_glyph; }
    void SetGlyph(const QPixmap& g);
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int n);
    TBitBtnKind Kind() const { return m_kind; }
    // Sets the caption, glyph role and modal result of the kind ("Aceptar" mrOk default, "Cancelar" mrCancel
    // cancel, ...); bkClose closes the form.
    void SetKind(TBitBtnKind k);
    TButtonLayout Layout = blGlyphLeft;
    void Click() override;
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    QPixmap m_glyph;
    int m_numGlyphs = 1;
    TBitBtnKind m_kind = bkCustom;
};
