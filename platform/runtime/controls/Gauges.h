#pragma once
// The sample gauge: a progress bar between MinValue and MaxValue whose bar colour the code sets.
#include "Controls.h"

#include <QProgressBar>

enum TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };

class RT_EXPORT TGauge : public QProgressBar, public TControlMixin {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    int MinValue() const { return m_min; }
    void SetMinValue(int v);
    int MaxValue() const { return m_max; }
    void SetMaxValue(int v);
    // The progress stays between the minimum and the maximum. A range of no width (minimum = maximum) draws
    // an empty bar, not the progress bar's busy animation.
    int Progress() const { return m_progress; }
    void SetProgress(int v);
    void AddProgress(int v) { SetProgress(Progress() + v); }
    int PercentDone() const;
    TColor ForeColor() const { return m_fore; }
    void SetForeColor(TColor c);
    TColor BackColor() const { return m_back; }
    void SetBackColor(TColor c);
    TGaugeKind Kind() const { return m_kind; }
    void SetKind(TGaugeKind k);
    bool ShowText() const { return isTextVisible(); }
    void SetShowText(bool s) { setTextVisible(s); }
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    void applyColours();
    void applyRange();
    int m_min = 0, m_max = 100, m_progress = 0;
    TColor m_fore = clBlack;
    TColor m_back = clWhite;
    TGaugeKind m_kind = gkHorizontalBar;
};
