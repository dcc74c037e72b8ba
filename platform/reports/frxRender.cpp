/*
 * Turns a report font into a Qt font for a given device and measures text heights with that same
 * font at 96 dots per inch. Measuring goes through a cache of font metrics keyed by name, size and
 * style, so each distinct font is built once.
 */
#include "frxRender.h"

#include <QFontMetricsF>
#include <QImage>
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
