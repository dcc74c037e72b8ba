#include "Gauges.h"

#include <QPalette>

TGauge::TGauge(QWidget* parent) : QProgressBar(parent) {
    InitControl();
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    applyColours();
}

void TGauge::SetMinValue(int v) {
    m_min = v;
    m_max = std::max(m_max, m_min);
    SetProgress(m_progress);
}

void TGauge::SetMaxValue(int v) {
    m_max = std::max(v, m_min);
    SetProgress(m_progress);
}

void TGauge::SetProgress(int v) {
    m_progress = std::clamp(v, m_min, m_max);
    applyRange();
}

void TGauge::applyRange() {
    if (m_max > m_min) {
        setRange(m_min, m_max);
        setValue(m_progress);
    } else {
        setRange(0, 1);
        setValue(0);
    }
}

int TGauge::PercentDone() const {
    const int span = m_max - m_min;
    return span <= 0 ? 0 : static_cast<int>((qint64(m_progress - m_min) * 100) / span);
}

void TGauge::SetForeColor(TColor c) {
    m_fore = c;
    applyColours();
}

void TGauge::SetBackColor(TColor c) {
    m_back = c;
    applyColours();
}

void TGauge::SetKind(TGaugeKind k) {
    m_kind = k;
    setOrientation(k == gkVerticalBar ? Qt::Vertical : Qt::Horizontal);
}

void TGauge::applyColours() {
    QPalette p = palette();
    p.setColor(QPalette::Highlight, ColorToQColor(m_fore));
    p.setColor(QPalette::Base, ColorToQColor(m_back));
    setPalette(p);
}

bool TGauge::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "MinValue")
        SetMinValue(v.toInt());
    else if (name == "MaxValue")
        SetMaxValue(v.toInt());
    else if (name == "Progress")
        SetProgress(v.toInt());
    else if (name == "ForeColor")
        SetForeColor(TColor(v.toLongLong()));
    else if (name == "BackColor")
        SetBackColor(TColor(v.toLongLong()));
    else if (name == "ShowText")
        SetShowText(v.toBool());
    else if (name == "Kind") {
        const int k = DesignEnumValue(v, {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie", "gkNeedle"});
        if (k < 0) return false;
        SetKind(TGaugeKind(k));
    } else
        return TControlMixin::SetDesignProperty(name, v);
    return true;
}
