#include "frxPrepared.h"

#include "frxRender.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <unordered_map>

std::vector<const TfrxPreparedObject*> TfrxPreparedPage::FindText(const QString& text, bool contains) const {
    std::vector<const TfrxPreparedObject*> out;
    for (const auto& o : Objects)
        if (o.Kind == TfrxPreparedObject::okMemo && (contains ? o.Text.contains(text) : o.Text == text))
            out.push_back(&o);
    return out;
}

std::vector<const TfrxPreparedObject*> TfrxPreparedPage::ObjectsNamed(const QString& name) const {
    std::vector<const TfrxPreparedObject*> out;
    for (const auto& o : Objects)
        if (o.Name == name) out.push_back(&o);
    return out;
}

TfrxPreparedPages::TfrxPreparedPages() = default;
TfrxPreparedPages::~TfrxPreparedPages() = default;

void TfrxPreparedPages::Clear() {
    FPages.clear();
    FFonts.clear();
    FPictures.clear();
    FPictureKeys.clear();
}

int TfrxPreparedPages::AddFont(const TfrxFont& font) {
    for (size_t i = 0; i < FFonts.size(); ++i)
        if (FFonts[i] == font) return static_cast<int>(i);
    FFonts.push_back(font);
    return static_cast<int>(FFonts.size()) - 1;
}

int TfrxPreparedPages::AddPicture(const QImage& image, qint64 key) {
    for (size_t i = 0; i < FPictureKeys.size(); ++i)
        if (FPictureKeys[i] == key) return static_cast<int>(i);
    FPictures.push_back(image);
    FPictureKeys.push_back(key);
    return static_cast<int>(FPictures.size()) - 1;
}

void TfrxPreparedPages::Append(TfrxPreparedPages&& other) {
    std::vector<int> fontMap, picMap;
    for (const auto& f : other.FFonts)
        fontMap.push_back(AddFont(f));
    for (size_t i = 0; i < other.FPictures.size(); ++i) {
        FPictures.push_back(other.FPictures[i]);
        FPictureKeys.push_back(-1 - static_cast<qint64>(FPictureKeys.size())); // never matched again
        picMap.push_back(static_cast<int>(FPictures.size()) - 1);
    }
    for (auto& p : other.FPages) {
        for (auto& o : p.Objects) {
            if (o.Font >= 0) o.Font = fontMap[o.Font];
            if (o.Picture >= 0) o.Picture = picMap[o.Picture];
        }
        FPages.push_back(std::move(p));
    }
    other.Clear();
}

namespace {

int alignFlags(const TfrxPreparedObject& o) {
    int f = 0;
    switch (o.HAlign) {
    case haRight:
        f |= Qt::AlignRight;
        break;
    case haCenter:
        f |= Qt::AlignHCenter;
        break;
    case haBlock:
        f |= Qt::AlignJustify;
        break;
    default:
        f |= Qt::AlignLeft;
        break;
    }
    switch (o.VAlign) {
    case vaBottom:
        f |= Qt::AlignBottom;
        break;
    case vaCenter:
        f |= Qt::AlignVCenter;
        break;
    default:
        f |= Qt::AlignTop;
        break;
    }
    if (o.WordWrap) f |= Qt::TextWordWrap;
    return f;
}

void drawFrame(QPainter& p, const TfrxPreparedObject& o) {
    if (!o.FrameTyp) return;
    QPen pen(QColor::fromRgba(o.FrameColor));
    pen.setWidthF(o.FrameWidth);
    p.setPen(pen);
    const QRectF& r = o.Rect;
    if (o.FrameTyp & TfrxFrame::ftLeft) p.drawLine(r.topLeft(), r.bottomLeft());
    if (o.FrameTyp & TfrxFrame::ftRight) p.drawLine(r.topRight(), r.bottomRight());
    if (o.FrameTyp & TfrxFrame::ftTop) p.drawLine(r.topLeft(), r.topRight());
    if (o.FrameTyp & TfrxFrame::ftBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

QRectF pictureRect(const TfrxPreparedObject& o, const QImage& img) {
    QSizeF size(img.width(), img.height()); // a picture's pixel is a report unit when not stretched
    if (o.Stretched)
        size = o.KeepAspectRatio ? size.scaled(o.Rect.size(), Qt::KeepAspectRatio) : o.Rect.size();
    QPointF at = o.Rect.topLeft();
    if (o.Center) at += QPointF((o.Rect.width() - size.width()) / 2, (o.Rect.height() - size.height()) / 2);
    return QRectF(at, size);
}

QPageLayout layoutOf(const TfrxPreparedPage& page) {
    double w = std::min(page.PaperWidth, page.PaperHeight), h = std::max(page.PaperWidth, page.PaperHeight);
    QPageSize size(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    auto orient = page.PaperWidth > page.PaperHeight ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(size, orient, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

void TfrxPreparedPages::RenderPage(int index, QPainter& p, double dpi) const {
    const TfrxPreparedPage& page = Page(index);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double scale = dpi / 96.0;
    p.scale(scale, scale);
    const double deviceDpi = p.device() ? p.device()->logicalDpiY() : 96.0;
    std::unordered_map<int, QFont> fonts;
    for (const TfrxPreparedObject& o : page.Objects) {
        switch (o.Kind) {
        case TfrxPreparedObject::okMemo: {
            if (qAlpha(o.FillColor)) p.fillRect(o.Rect, QColor::fromRgba(o.FillColor));
            if (!o.Text.isEmpty() && o.Font >= 0) {
                auto it = fonts.find(o.Font);
                if (it == fonts.end()) it = fonts.emplace(o.Font, frxQFont(Font(o.Font), deviceDpi)).first;
                p.setFont(it->second);
                p.setPen(Font(o.Font).Color);
                QRectF r = o.Rect.adjusted(o.GapX, o.GapY, -o.GapX, -o.GapY);
                frxDrawText(p, r, alignFlags(o), o.Text);
            }
            drawFrame(p, o);
            break;
        }
        case TfrxPreparedObject::okPicture:
            if (qAlpha(o.FillColor)) p.fillRect(o.Rect, QColor::fromRgba(o.FillColor));
            if (o.Picture >= 0) {
                const QImage& img = Picture(o.Picture);
                p.save();
                p.setClipRect(o.Rect);
                p.drawImage(pictureRect(o, img), img);
                p.restore();
            }
            drawFrame(p, o);
            break;
        case TfrxPreparedObject::okLine: {
            QPen pen(QColor::fromRgba(o.FrameColor));
            pen.setWidthF(o.FrameWidth);
            p.setPen(pen);
            p.drawLine(o.Rect.topLeft(), o.Rect.bottomRight());
            break;
        }
        }
    }
    p.restore();
}

QImage TfrxPreparedPages::RenderToImage(int index, double dpi) const {
    const TfrxPreparedPage& page = Page(index);
    const double scale = dpi / 96.0;
    QImage img(qMax(1, qRound(page.WidthUnits() * scale)), qMax(1, qRound(page.HeightUnits() * scale)),
               QImage::Format_ARGB32_Premultiplied);
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    RenderPage(index, p, dpi);
    p.end();
    return img;
}

void TfrxPreparedPages::SaveToPdf(const QString& fileName, const QString& title,
                                  const QString& creator) const {
    if (FPages.empty()) throw EfrxError(QStringLiteral("No hay páginas preparadas para exportar."));
    {
        // QPdfWriter reports an unwritable file only through a painter that does not start; find out first,
        // with the system's reason.
        QFile probe(fileName);
        if (!probe.open(QIODevice::WriteOnly))
            throw EfrxError(
                QStringLiteral("No se pudo crear el archivo \"%1\": %2").arg(fileName, probe.errorString()));
    }
    const int dpi = 600;
    QPdfWriter writer(fileName);
    writer.setResolution(dpi);
    writer.setTitle(title);
    writer.setCreator(creator.isEmpty() ? QStringLiteral("Mirelo") : creator);
    writer.setPageLayout(layoutOf(FPages.front()));
    QPainter p;
    if (!p.begin(&writer))
        throw EfrxError(QStringLiteral("No se pudo crear el archivo \"%1\".").arg(fileName));
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutOf(FPages[i]));
            writer.newPage();
        }
        RenderPage(i, p, dpi);
    }
    if (!p.end()) throw EfrxError(QStringLiteral("No se pudo terminar el archivo \"%1\".").arg(fileName));
}

void TfrxPreparedPages::Print(QPrinter& printer, int from, int to, int copies) const {
    if (FPages.empty()) throw EfrxError(QStringLiteral("No hay páginas preparadas para imprimir."));
    if (to < 0 || to >= Count()) to = Count() - 1;
    from = std::clamp(from, 0, to);
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(FPages[from]));
    QPainter p;
    if (!p.begin(&printer))
        throw EfrxError(
            QStringLiteral("No se pudo iniciar la impresión en \"%1\".").arg(printer.printerName()));
    bool first = true;
    for (int c = 0; c < std::max(1, copies); ++c)
        for (int i = from; i <= to; ++i) {
            if (!first) {
                printer.setPageLayout(layoutOf(FPages[i]));
                printer.newPage();
            }
            first = false;
            RenderPage(i, p, printer.resolution());
        }
    p.end();
}
