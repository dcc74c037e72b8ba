#include "Buttons.h"

#include "Forms.h"
#include "Graphics.h"

QIcon GlyphIcon(const QPixmap& glyph, int numGlyphs) {
    if (glyph.isNull()) return {};
    const int n = std::max(1, numGlyphs);
    const int w = glyph.width() / n;
    if (n == 1 || w <= 0) return QIcon(glyph);
    QIcon icon(glyph.copy(0, 0, w, glyph.height()));
    icon.addPixmap(glyph.copy(w, 0, w, glyph.height()), QIcon::Disabled);
    return icon;
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    InitControl();
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_groupIndex != 0 && !AllowAllUp && !isChecked()) setChecked(true);
        RtDispatch([this] { Click(); });
    });
    connect(this, &QToolButton::toggled, this, [this](bool on) {
        if (!on || m_groupIndex == 0 || !parentWidget()) return;
        for (QObject* o : parentWidget()->children())
            if (auto* b = qobject_cast<TSpeedButton*>(o); b && b != this && b->m_groupIndex == m_groupIndex)
                b->setChecked(false);
    });
}

void TSpeedButton::SetCaption(const QString& c) {
    setText(c);
    updateLook();
}

void TSpeedButton::SetGlyph(const QPixmap& g) {
    m_glyph = g;
    updateLook();
}

void TSpeedButton::SetNumGlyphs(int n) {
    m_numGlyphs = std::clamp(n, 1, 4);
    updateLook();
}

void TSpeedButton::updateLook() {
    setIcon(GlyphIcon(m_glyph, m_numGlyphs));
    if (!m_glyph.isNull()) setIconSize(QSize(m_glyph.width() / m_numGlyphs, m_glyph.height()));
    setToolButtonStyle(m_glyph.isNull()   ? Qt::ToolButtonTextOnly
                       : text().isEmpty() ? Qt::ToolButtonIconOnly
                                          : Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::SetGroupIndex(int g) {
    m_groupIndex = g;
    setCheckable(g != 0);
}

void TSpeedButton::SetDown(bool d) {
    if (m_groupIndex == 0) return;
    setChecked(d);
}

bool TSpeedButton::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Glyph") {
        SetGlyph(LoadResourceBitmap(v.toString()));
    } else if (name == "NumGlyphs") {
        SetNumGlyphs(v.toInt());
    } else if (name == "Flat") {
        SetFlat(v.toBool());
    } else if (name == "GroupIndex") {
        SetGroupIndex(v.toInt());
    } else if (name == "Down") {
        SetDown(v.toBool());
    } else if (name == "AllowAllUp") {
        AllowAllUp = v.toBool();
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

TBitBtn::TBitBtn(QWidget* parent) : TButton(parent) {}

void TBitBtn::SetGlyph(const QPixmap& g) {
    m_glyph = g;
    setIcon(GlyphIcon(m_glyph, m_numGlyphs));
}

void TBitBtn::SetNumGlyphs(int n) {
    m_numGlyphs = std::clamp(n, 1, 4);
    setIcon(GlyphIcon(m_glyph, m_numGlyphs));
}

void TBitBtn::SetKind(TBitBtnKind k) {
    m_kind = k;
    struct KindInfo {
        const char* caption;
        TModalResult result;
    };
    static const KindInfo info[] = {{"", mrNone},          {"Aceptar", mrOk},   {"Cancelar", mrCancel},
                                    {"A&yuda", mrNone},    {"&Sí", mrYes},      {"&No", mrNo},
                                    {"&Cerrar", mrNone},   {"Anular", mrAbort}, {"&Reintentar", mrRetry},
                                    {"&Omitir", mrIgnore}, {"&Todos", mrAll}};
    if (k == bkCustom) return;
    if (text().isEmpty()) setText(QString::fromUtf8(info[k].caption));
    ModalResult = info[k].result;
    if (k == bkOK || k == bkYes) SetDefault(true);
    if (k == bkCancel || k == bkNo) SetCancel(true);
}

void TBitBtn::Click() {
    // The close kind closes its form after its own command.
    TButton::Click();
    if (m_kind == bkClose)
        if (TForm* f = ParentForm()) f->Close();
}

bool TBitBtn::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Kind") {
        const int k = DesignEnumValue(v, {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo",
                                          "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"});
        if (k < 0) return false;
        SetKind(TBitBtnKind(k));
    } else if (name == "Glyph") {
        SetGlyph(LoadResourceBitmap(v.toString()));
    } else if (name == "NumGlyphs") {
        SetNumGlyphs(v.toInt());
    } else {
        return TButton::SetDesignProperty(name, v);
    }
    return true;
}
