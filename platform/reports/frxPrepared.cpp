#include "frxPrepared.h"

#include "frxRender.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryFile>
#include <cstring>
#include <deque>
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

// The temporary file of finished pages. Each page is its objects one after another: the fixed part of an
// object as it lies in memory, then its text's UTF-16 characters. The names of design objects and bands,
// which repeat on every page, are kept once in a table here and written as their index.
struct TfrxPreparedPages::Spool {
    struct Fixed {
        double Left, Top, Width, Height, FrameWidth, GapX, GapY;
        qint32 Font, Picture, FrameTyp, Name, BandName;
        quint32 FrameColor, FillColor, TextLength;
        quint8 Kind, HAlign, VAlign, Flags;
    };
    enum : quint8 { fWordWrap = 1, fDiagonal = 2, fCenter = 4, fStretched = 8, fKeepAspectRatio = 16 };

    QTemporaryFile File;
    qint64 End = 0;
    std::vector<std::pair<qint64, qint64>> Where; // offset and size of each spooled page
    std::vector<QString> Names;
    QHash<QString, int> NameIndex;
    QByteArray Buffer;
    std::deque<std::pair<int, std::unique_ptr<TfrxPreparedPage>>> Recent;

    Spool() {
        File.setFileTemplate(QDir::temp().filePath(QStringLiteral("mirelo-paginas-XXXXXX")));
        if (!File.open())
            throw EfrxError(
                QStringLiteral("No se pudo crear el archivo temporal de las páginas preparadas: %1")
                    .arg(File.errorString()));
    }

    int nameIndex(const QString& name) {
        auto it = NameIndex.constFind(name);
        if (it != NameIndex.constEnd()) return *it;
        Names.push_back(name);
        return *NameIndex.insert(name, static_cast<int>(Names.size()) - 1);
    }

    void write(const TfrxPreparedPage& page) {
        Buffer.clear();
        const quint32 count = static_cast<quint32>(page.Objects.size());
        Buffer.append(reinterpret_cast<const char*>(&count), sizeof count);
        for (const TfrxPreparedObject& o : page.Objects) {
            Fixed f{};
            f.Left = o.Rect.left();
            f.Top = o.Rect.top();
            f.Width = o.Rect.width();
            f.Height = o.Rect.height();
            f.FrameWidth = o.FrameWidth;
            f.GapX = o.GapX;
            f.GapY = o.GapY;
            f.Font = o.Font;
            f.Picture = o.Picture;
            f.FrameTyp = o.FrameTyp;
            f.Name = nameIndex(o.Name);
            f.BandName = nameIndex(o.BandName);
            f.FrameColor = o.FrameColor;
            f.FillColor = o.FillColor;
            f.TextLength = static_cast<quint32>(o.Text.size());
            f.Kind = o.Kind;
            f.HAlign = o.HAlign;
            f.VAlign = o.VAlign;
            f.Flags = (o.WordWrap ? fWordWrap : 0) | (o.Diagonal ? fDiagonal : 0) | (o.Center ? fCenter : 0) |
                      (o.Stretched ? fStretched : 0) | (o.KeepAspectRatio ? fKeepAspectRatio : 0);
            Buffer.append(reinterpret_cast<const char*>(&f), sizeof f);
            Buffer.append(reinterpret_cast<const char*>(o.Text.constData()), o.Text.size() * 2);
        }
        if (!File.seek(End) || File.write(Buffer) != Buffer.size() || !File.flush())
            throw EfrxError(
                QStringLiteral("No se pudieron guardar las páginas preparadas en el archivo temporal: %1")
                    .arg(File.errorString()));
        Where.emplace_back(End, Buffer.size());
        End += Buffer.size();
    }

    // Reads the objects of spooled page i into page.
    void read(int i, TfrxPreparedPage& page) {
        const auto [offset, size] = Where.at(i);
        Buffer.resize(size);
        if (!File.seek(offset) || File.read(Buffer.data(), size) != size)
            throw EfrxError(QStringLiteral("No se pudo leer la página %1 de las páginas preparadas: %2")
                                .arg(i + 1)
                                .arg(File.errorString()));
        const char* p = Buffer.constData();
        const char* const end = p + size;
        auto fail = [&] {
            throw EfrxError(
                QStringLiteral("La página %1 de las páginas preparadas está dañada en el archivo temporal.")
                    .arg(i + 1));
        };
        quint32 count = 0;
        if (end - p < static_cast<qint64>(sizeof count)) fail();
        std::memcpy(&count, p, sizeof count);
        p += sizeof count;
        page.Objects.clear();
        page.Objects.reserve(count);
        for (quint32 k = 0; k < count; ++k) {
            Fixed f;
            if (end - p < static_cast<qint64>(sizeof f)) fail();
            std::memcpy(&f, p, sizeof f);
            p += sizeof f;
            if (static_cast<quint64>(end - p) < quint64(f.TextLength) * 2 || f.Name < 0 ||
                f.Name >= static_cast<qint32>(Names.size()) || f.BandName < 0 ||
                f.BandName >= static_cast<qint32>(Names.size()))
                fail();
            TfrxPreparedObject& o = page.Objects.emplace_back();
            o.Kind = static_cast<TfrxPreparedObject::TKind>(f.Kind);
            o.Rect = QRectF(f.Left, f.Top, f.Width, f.Height);
            o.Name = Names[f.Name];
            o.BandName = Names[f.BandName];
            o.Text = QString(reinterpret_cast<const QChar*>(p), f.TextLength);
            p += qint64(f.TextLength) * 2;
            o.Font = f.Font;
            o.HAlign = f.HAlign;
            o.VAlign = f.VAlign;
            o.WordWrap = f.Flags & fWordWrap;
            o.Diagonal = f.Flags & fDiagonal;
            o.Center = f.Flags & fCenter;
            o.Stretched = f.Flags & fStretched;
            o.KeepAspectRatio = f.Flags & fKeepAspectRatio;
            o.FrameTyp = f.FrameTyp;
            o.FrameWidth = f.FrameWidth;
            o.FrameColor = f.FrameColor;
            o.FillColor = f.FillColor;
            o.GapX = f.GapX;
            o.GapY = f.GapY;
            o.Picture = f.Picture;
        }
        if (p != end) fail();
    }
};

namespace {

// What a page's objects take in memory, near enough to decide when to spool.
qint64 bytesOf(const TfrxPreparedPage& page) {
    qint64 n = static_cast<qint64>(page.Objects.capacity() * sizeof(TfrxPreparedObject));
    for (const TfrxPreparedObject& o : page.Objects)
        n += o.Text.size() * 2 + 16;
    return n;
}

} // namespace

TfrxPreparedPages::TfrxPreparedPages() = default;
TfrxPreparedPages::~TfrxPreparedPages() = default;

void TfrxPreparedPages::Clear() {
    FPages.clear();
    FFonts.clear();
    FPictures.clear();
    FPictureKeys.clear();
    FSpool.reset();
    FResidentBytes = 0;
    FFirstResident = 0;
    FSpooledPages = 0;
}

const TfrxPreparedPage& TfrxPreparedPages::Page(int index) const {
    const TfrxPreparedPage& page = FPages.at(index);
    if (index >= FFirstResident) return page;
    auto& recent = FSpool->Recent;
    for (auto& [i, p] : recent)
        if (i == index) return *p;
    auto copy = std::make_unique<TfrxPreparedPage>(page); // paper and margins; its objects are in the file
    FSpool->read(index, *copy);
    if (recent.size() >= static_cast<size_t>(kRecentPages)) recent.pop_front();
    recent.emplace_back(index, std::move(copy));
    return *recent.back().second;
}

TfrxPreparedPage& TfrxPreparedPages::AddPage() {
    finishLastPage();
    return FPages.emplace_back();
}

void TfrxPreparedPages::finishLastPage() {
    if (FPages.empty()) return;
    FResidentBytes += bytesOf(FPages.back());
    if (FResidentBytes > FLimit) spoolResident();
}

void TfrxPreparedPages::spoolResident() {
    if (!FSpool) FSpool = std::make_unique<Spool>();
    for (int i = FFirstResident; i < Count(); ++i) {
        FSpool->write(FPages[i]);
        std::vector<TfrxPreparedObject>().swap(FPages[i].Objects);
    }
    FSpooledPages = Count();
    FFirstResident = Count();
    FResidentBytes = 0;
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
    for (int i = 0; i < other.Count(); ++i) {
        TfrxPreparedPage& to = AddPage();
        const TfrxPreparedPage& from = other.Page(i);
        to = from;
        for (auto& o : to.Objects) {
            if (o.Font >= 0) o.Font = fontMap[o.Font];
            if (o.Picture >= 0) o.Picture = picMap[o.Picture];
        }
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
