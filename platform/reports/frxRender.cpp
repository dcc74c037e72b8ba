#include "frxRender.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <map>
#include <memory>

// At 600 dots per inch a 10-point font is created with 1.6 points, which the painter's scale of
// 6.25 brings back to 10. A resolution of zero or less counts as 96.
QFont frxQFont(const TfrxFont& font, double deviceDpi) {
    QFont f(font.Name);
    // The painter already scales report units to the device, so the size is given as if the device had the
    // report's 96 dots per inch.
    f.setPointSizeF(font.Size * 96.0 / (deviceDpi > 0 ? deviceDpi : 96.0));
    f.setBold(font.Style & TfrxFont::fsBold);
    f.setItalic(font.Style & TfrxFont::fsItalic);
    f.setUnderline(font.Style & TfrxFont::fsUnderline);
    f.setStrikeOut(font.Style & TfrxFont::fsStrikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

namespace {

struct FontKey {
    QString name;
    double size;
    int style;
    bool operator<(const FontKey& o) const {
        return std::tie(name, size, style) < std::tie(o.name, o.size, o.style);
    }
};

const QPaintDevice* measureDevice() {
    static QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 3780 dots per metre is about 96 per inch, so measured pixels equal report units.
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return &img;
}

} // namespace

double frxTextHeight(const TfrxFont& font, const QString& text, double width, bool wordWrap) {
    static std::map<FontKey, std::unique_ptr<QFontMetricsF>> cache;
    FontKey key{font.Name, font.Size, font.Style};
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, std::make_unique<QFontMetricsF>(frxQFont(font, 96), measureDevice())).first;
    const QFontMetricsF& fm = *it->second;
    // An empty text still takes the height of one line.
    if (text.isEmpty()) return fm.height();
    int flags = Qt::AlignLeft | Qt::AlignTop | (wordWrap ? Qt::TextWordWrap : 0);
    return fm.boundingRect(QRectF(0, 0, qMax(1.0, width), 1e6), flags, text).height();
}

void frxDrawText(QPainter& painter, const QRectF& rect, int flags, const QString& text) {
    if (!(flags & Qt::AlignJustify) || !(flags & Qt::TextWordWrap)) {
        painter.drawText(rect, flags, text);
        return;
    }
    // The lines as drawText breaks them; a line without a space ends in a line separator, which the
    // justification treats as the end of a paragraph and leaves alone.
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines, painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<int> ends;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        const int end = line.textStart() + line.textLength();
        if (end >= lines.size()) continue;
        const QString words = lines.mid(line.textStart(), line.textLength()).trimmed();
        if (!words.contains(QLatin1Char(' ')) && lines[end - 1] != QChar::LineSeparator) ends << end;
    }
    layout.endLayout();
    for (int i = ends.size() - 1; i >= 0; --i) {
        const int end = ends[i];
        if (lines[end - 1] == QLatin1Char(' '))
            lines[end - 1] = QChar::LineSeparator;
        else
            lines.insert(end, QChar::LineSeparator);
    }
    painter.drawText(rect, flags, lines);
}
