#include "frxDOCXExport.h"

#include "FileUtils.h"
#include "Libraries.h"
#include "Shell.h"
#include "frxPrepared.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <map>
#include <zip.h>

namespace {

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString kA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString kPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
const QString kRelTypes =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// Word measures the page in twentieths of a point, drawings in English metric units; a report unit is a pixel
// at 96 per inch.
int twipsFromMm(double mm) {
    return static_cast<int>(std::lround(mm * 1440.0 / 25.4));
}
int twipsFromUnits(double units) {
    return static_cast<int>(std::lround(units * 15.0));
}
qint64 emuFromUnits(double units) {
    return std::llround(units * 9525.0);
}
QString num(qint64 v) {
    return QString::number(v);
}
QString hexColor(QRgb c) {
    return QStringLiteral("%1%2%3")
        .arg(qRed(c), 2, 16, QLatin1Char('0'))
        .arg(qGreen(c), 2, 16, QLatin1Char('0'))
        .arg(qBlue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// XML 1.0 has no place for most control characters; a text holding one would make the part unreadable.
QString xmlSafe(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x20 ? (u != 0xFFFE && u != 0xFFFF) : (u == 0x09 || u == 0x0A)) out += c;
    }
    return out;
}

void writeXmlPart(QIODevice& out, const std::function<void(QXmlStreamWriter&)>& body) {
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    body(x);
    x.writeEndDocument();
}

QByteArray xmlPart(const std::function<void(QXmlStreamWriter&)>& body) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeXmlPart(buffer, body);
    return bytes;
}

struct Picture {
    QString part; // "media/image1.png"
    QString relId;
    QByteArray bytes;
};

class DocumentWriter {
public:
    DocumentWriter(const TfrxPreparedPages& pages, TfrxPictureType pictureType)
        : FPages(pages), FPictureType(pictureType) {}

    // The document part, written to out as it is made: a page is read, written and let go.
    void Document(QIODevice& out) {
        writeXmlPart(out, [this](QXmlStreamWriter& x) {
            x.writeNamespace(kW, QStringLiteral("w"));
            x.writeNamespace(kR, QStringLiteral("r"));
            x.writeNamespace(kWp, QStringLiteral("wp"));
            x.writeNamespace(kA, QStringLiteral("a"));
            x.writeNamespace(kPic, QStringLiteral("pic"));
            x.writeStartElement(kW, QStringLiteral("document"));
            x.writeStartElement(kW, QStringLiteral("body"));
            for (int i = 0; i < FPages.Count(); ++i) {
                const TfrxPreparedPage& page = FPages.Page(i);
                for (const TfrxPreparedObject& o : page.Objects)
                    writeObject(x, o);
                const bool last = i == FPages.Count() - 1;
                // The section's own paragraph carries nothing visible; the frames of the page sit on it.
                x.writeStartElement(kW, QStringLiteral("p"));
                x.writeStartElement(kW, QStringLiteral("pPr"));
                x.writeStartElement(kW, QStringLiteral("spacing"));
                x.writeAttribute(kW, QStringLiteral("before"), QStringLiteral("0"));
                x.writeAttribute(kW, QStringLiteral("after"), QStringLiteral("0"));
                x.writeEndElement();
                x.writeStartElement(kW, QStringLiteral("rPr"));
                sizeElements(x, 2);
                x.writeEndElement();
                if (!last) sectionProperties(x, page);
                x.writeEndElement(); // pPr
                x.writeEndElement(); // p
                if (last) sectionProperties(x, page);
            }
            if (FPages.Count() == 0) {
                x.writeEmptyElement(kW, QStringLiteral("p"));
                sectionProperties(x, TfrxPreparedPage());
            }
            x.writeEndElement(); // body
            x.writeEndElement(); // document
        });
    }

    const std::vector<Picture>& Pictures() const { return FPictureList; }

private:
    void sizeElements(QXmlStreamWriter& x, int halfPoints) {
        x.writeStartElement(kW, QStringLiteral("sz"));
        x.writeAttribute(kW, QStringLiteral("val"), num(halfPoints));
        x.writeEndElement();
        x.writeStartElement(kW, QStringLiteral("szCs"));
        x.writeAttribute(kW, QStringLiteral("val"), num(halfPoints));
        x.writeEndElement();
    }

    void sectionProperties(QXmlStreamWriter& x, const TfrxPreparedPage& page) {
        x.writeStartElement(kW, QStringLiteral("sectPr"));
        x.writeStartElement(kW, QStringLiteral("type"));
        x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("nextPage"));
        x.writeEndElement();
        x.writeStartElement(kW, QStringLiteral("pgSz"));
        x.writeAttribute(kW, QStringLiteral("w"), num(twipsFromMm(page.PaperWidth)));
        x.writeAttribute(kW, QStringLiteral("h"), num(twipsFromMm(page.PaperHeight)));
        if (page.PaperWidth > page.PaperHeight)
            x.writeAttribute(kW, QStringLiteral("orient"), QStringLiteral("landscape"));
        x.writeEndElement();
        const int top = twipsFromMm(page.TopMargin), bottom = twipsFromMm(page.BottomMargin);
        x.writeStartElement(kW, QStringLiteral("pgMar"));
        x.writeAttribute(kW, QStringLiteral("top"), num(top));
        x.writeAttribute(kW, QStringLiteral("right"), num(twipsFromMm(page.RightMargin)));
        x.writeAttribute(kW, QStringLiteral("bottom"), num(bottom));
        x.writeAttribute(kW, QStringLiteral("left"), num(twipsFromMm(page.LeftMargin)));
        // Header and footer, when a user adds them, start halfway into their margin.
        x.writeAttribute(kW, QStringLiteral("header"), num(top / 2));
        x.writeAttribute(kW, QStringLiteral("footer"), num(bottom / 2));
        x.writeAttribute(kW, QStringLiteral("gutter"), QStringLiteral("0"));
        x.writeEndElement();
        x.writeStartElement(kW, QStringLiteral("cols"));
        x.writeAttribute(kW, QStringLiteral("space"), QStringLiteral("708"));
        x.writeEndElement();
        x.writeEndElement(); // sectPr
    }

    // A frame at a fixed place of the page, of the object's size.
    void framePr(QXmlStreamWriter& x, const QRectF& r) {
        x.writeStartElement(kW, QStringLiteral("framePr"));
        x.writeAttribute(kW, QStringLiteral("w"), num(std::max(1, twipsFromUnits(r.width()))));
        x.writeAttribute(kW, QStringLiteral("h"), num(std::max(1, twipsFromUnits(r.height()))));
        x.writeAttribute(kW, QStringLiteral("wrap"), QStringLiteral("around"));
        x.writeAttribute(kW, QStringLiteral("hAnchor"), QStringLiteral("page"));
        x.writeAttribute(kW, QStringLiteral("vAnchor"), QStringLiteral("page"));
        x.writeAttribute(kW, QStringLiteral("x"), num(twipsFromUnits(r.left())));
        x.writeAttribute(kW, QStringLiteral("y"), num(twipsFromUnits(r.top())));
        x.writeAttribute(kW, QStringLiteral("hRule"), QStringLiteral("exact"));
        x.writeEndElement();
    }

    // Border sides in eighths of a point; space in points between border and text.
    void borders(QXmlStreamWriter& x, int sides, double width, QRgb color, double gapX, double gapY) {
        if (!sides) return;
        const int sz = std::clamp(static_cast<int>(std::lround(width * 0.75 * 8)), 2, 96);
        x.writeStartElement(kW, QStringLiteral("pBdr"));
        struct Side {
            int flag;
            const char* name;
            double gap;
        };
        const Side order[] = {{TfrxFrame::ftTop, "top", gapY},
                              {TfrxFrame::ftLeft, "left", gapX},
                              {TfrxFrame::ftBottom, "bottom", gapY},
                              {TfrxFrame::ftRight, "right", gapX}};
        for (const Side& s : order) {
            if (!(sides & s.flag)) continue;
            x.writeStartElement(kW, QLatin1String(s.name));
            x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("single"));
            x.writeAttribute(kW, QStringLiteral("sz"), num(sz));
            x.writeAttribute(kW, QStringLiteral("space"),
                             num(std::clamp(std::lround(s.gap * 0.75), 0L, 31L)));
            x.writeAttribute(kW, QStringLiteral("color"), hexColor(color));
            x.writeEndElement();
        }
        x.writeEndElement();
    }

    void shading(QXmlStreamWriter& x, QRgb fill) {
        if (!qAlpha(fill)) return;
        x.writeStartElement(kW, QStringLiteral("shd"));
        x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("clear"));
        x.writeAttribute(kW, QStringLiteral("color"), QStringLiteral("auto"));
        x.writeAttribute(kW, QStringLiteral("fill"), hexColor(fill));
        x.writeEndElement();
    }

    void runProperties(QXmlStreamWriter& x, const TfrxFont& f) {
        x.writeStartElement(kW, QStringLiteral("rPr"));
        x.writeStartElement(kW, QStringLiteral("rFonts"));
        for (const char* a : {"ascii", "hAnsi", "cs", "eastAsia"})
            x.writeAttribute(kW, QLatin1String(a), f.Name);
        x.writeEndElement();
        if (f.Style & TfrxFont::fsBold) x.writeEmptyElement(kW, QStringLiteral("b"));
        if (f.Style & TfrxFont::fsItalic) x.writeEmptyElement(kW, QStringLiteral("i"));
        if (f.Style & TfrxFont::fsStrikeOut) x.writeEmptyElement(kW, QStringLiteral("strike"));
        x.writeStartElement(kW, QStringLiteral("color"));
        x.writeAttribute(kW, QStringLiteral("val"), hexColor(f.Color.rgb()));
        x.writeEndElement();
        sizeElements(x, std::max(2, static_cast<int>(std::lround(f.Size * 2))));
        if (f.Style & TfrxFont::fsUnderline) {
            x.writeStartElement(kW, QStringLiteral("u"));
            x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("single"));
            x.writeEndElement();
        }
        x.writeEndElement();
    }

    void spacing(QXmlStreamWriter& x, int beforeTwips) {
        x.writeStartElement(kW, QStringLiteral("spacing"));
        x.writeAttribute(kW, QStringLiteral("before"), num(std::max(0, beforeTwips)));
        x.writeAttribute(kW, QStringLiteral("after"), QStringLiteral("0"));
        x.writeEndElement();
    }

    void justification(QXmlStreamWriter& x, int hAlign) {
        const char* jc = hAlign == haRight    ? "right"
                         : hAlign == haCenter ? "center"
                         : hAlign == haBlock  ? "both"
                                              : nullptr;
        if (!jc) return;
        x.writeStartElement(kW, QStringLiteral("jc"));
        x.writeAttribute(kW, QStringLiteral("val"), QLatin1String(jc));
        x.writeEndElement();
    }

    void writeObject(QXmlStreamWriter& x, const TfrxPreparedObject& o) {
        switch (o.Kind) {
        case TfrxPreparedObject::okMemo:
            writeMemo(x, o);
            break;
        case TfrxPreparedObject::okPicture:
            writePicture(x, o);
            break;
        case TfrxPreparedObject::okLine:
            writeLine(x, o);
            break;
        }
    }

    void writeMemo(QXmlStreamWriter& x, const TfrxPreparedObject& o) {
        const QString text = o.Text;
        if (text.isEmpty() && !o.FrameTyp && !qAlpha(o.FillColor)) return;
        const TfrxFont font = o.Font >= 0 ? FPages.Font(o.Font) : TfrxFont();
        const QStringList lines = xmlSafe(QString(text).remove(QLatin1Char('\r'))).split(QLatin1Char('\n'));
        // Frames have no vertical alignment of their own: the text is moved down by the room it leaves.
        int before = twipsFromUnits(o.GapY);
        if (o.VAlign != vaTop) {
            const double lineUnits = font.Pixels() * 1.15;
            const double room = o.Rect.height() - 2 * o.GapY - lines.size() * lineUnits;
            if (room > 0) before += twipsFromUnits(o.VAlign == vaCenter ? room / 2 : room);
        }
        x.writeStartElement(kW, QStringLiteral("p"));
        x.writeStartElement(kW, QStringLiteral("pPr"));
        framePr(x, o.Rect);
        borders(x, o.FrameTyp, o.FrameWidth, o.FrameColor, o.GapX, o.GapY);
        shading(x, o.FillColor);
        spacing(x, o.FrameTyp & TfrxFrame::ftTop ? before - twipsFromUnits(o.GapY) : before);
        if (!(o.FrameTyp & (TfrxFrame::ftLeft | TfrxFrame::ftRight))) {
            x.writeStartElement(kW, QStringLiteral("ind"));
            x.writeAttribute(kW, QStringLiteral("left"), num(twipsFromUnits(o.GapX)));
            x.writeAttribute(kW, QStringLiteral("right"), num(twipsFromUnits(o.GapX)));
            x.writeEndElement();
        }
        justification(x, o.HAlign);
        x.writeEndElement(); // pPr
        if (!text.isEmpty()) {
            x.writeStartElement(kW, QStringLiteral("r"));
            runProperties(x, font);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0) x.writeEmptyElement(kW, QStringLiteral("br"));
                const QStringList pieces = lines[i].split(QLatin1Char('\t'));
                for (qsizetype k = 0; k < pieces.size(); ++k) {
                    if (k > 0) x.writeEmptyElement(kW, QStringLiteral("tab"));
                    if (pieces[k].isEmpty()) continue;
                    x.writeStartElement(kW, QStringLiteral("t"));
                    x.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                    x.writeCharacters(pieces[k]);
                    x.writeEndElement();
                }
            }
            x.writeEndElement(); // r
        }
        x.writeEndElement(); // p
    }

    // Straight lines along a side of an empty frame; a slanting line has no such side and is left out.
    void writeLine(QXmlStreamWriter& x, const TfrxPreparedObject& o) {
        const QRectF r = o.Rect.normalized();
        const bool horizontal = r.height() < 0.5, vertical = r.width() < 0.5;
        if (horizontal == vertical) return;
        const QRectF frame =
            horizontal ? QRectF(r.left(), r.top(), r.width(), 1) : QRectF(r.left(), r.top(), 1, r.height());
        x.writeStartElement(kW, QStringLiteral("p"));
        x.writeStartElement(kW, QStringLiteral("pPr"));
        framePr(x, frame);
        borders(x, horizontal ? TfrxFrame::ftTop : TfrxFrame::ftLeft, o.FrameWidth, o.FrameColor, 0, 0);
        spacing(x, 0);
        x.writeStartElement(kW, QStringLiteral("rPr"));
        sizeElements(x, 2);
        x.writeEndElement();
        x.writeEndElement(); // pPr
        x.writeEndElement(); // p
    }

    const Picture* pictureFor(int index) {
        auto it = FPictureIndex.find(index);
        if (it != FPictureIndex.end()) return &FPictureList[it->second];
        const QImage& img = FPages.Picture(index);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        const bool jpg = FPictureType == gpJPG;
        QImageWriter w(&buf, jpg ? "JPG" : "PNG");
        if (!w.write(jpg ? img.convertToFormat(QImage::Format_RGB32) : img)) return nullptr;
        Picture p;
        const int n = static_cast<int>(FPictureList.size()) + 1;
        p.part = QStringLiteral("media/image%1.%2")
                     .arg(n)
                     .arg(jpg ? QStringLiteral("jpeg") : QStringLiteral("png"));
        p.relId = QStringLiteral("rIdImg%1").arg(n);
        p.bytes = bytes;
        FPictureIndex[index] = FPictureList.size();
        FPictureList.push_back(p);
        return &FPictureList.back();
    }

    void writePicture(QXmlStreamWriter& x, const TfrxPreparedObject& o) {
        const Picture* pic = o.Picture >= 0 ? pictureFor(o.Picture) : nullptr;
        if (!pic && !o.FrameTyp && !qAlpha(o.FillColor)) return;
        x.writeStartElement(kW, QStringLiteral("p"));
        x.writeStartElement(kW, QStringLiteral("pPr"));
        framePr(x, o.Rect);
        borders(x, o.FrameTyp, o.FrameWidth, o.FrameColor, 0, 0);
        shading(x, o.FillColor);
        QSizeF size;
        if (pic) {
            const QImage& img = FPages.Picture(o.Picture);
            size = QSizeF(img.width(), img.height());
            if (o.Stretched)
                size = o.KeepAspectRatio ? size.scaled(o.Rect.size(), Qt::KeepAspectRatio) : o.Rect.size();
            else if (size.width() > o.Rect.width() || size.height() > o.Rect.height())
                size = size.scaled(o.Rect.size(), Qt::KeepAspectRatio); // a frame cannot clip its picture
        }
        spacing(x, o.Center && pic ? twipsFromUnits((o.Rect.height() - size.height()) / 2) : 0);
        if (o.Center) justification(x, haCenter);
        x.writeEndElement(); // pPr
        if (pic) {
            const int id = ++FDrawingId;
            const QString cx = num(std::max<qint64>(1, emuFromUnits(size.width())));
            const QString cy = num(std::max<qint64>(1, emuFromUnits(size.height())));
            x.writeStartElement(kW, QStringLiteral("r"));
            x.writeStartElement(kW, QStringLiteral("drawing"));
            x.writeStartElement(kWp, QStringLiteral("inline"));
            for (const char* d : {"distT", "distB", "distL", "distR"})
                x.writeAttribute(QLatin1String(d), QStringLiteral("0"));
            x.writeStartElement(kWp, QStringLiteral("extent"));
            x.writeAttribute(QStringLiteral("cx"), cx);
            x.writeAttribute(QStringLiteral("cy"), cy);
            x.writeEndElement();
            x.writeStartElement(kWp, QStringLiteral("docPr"));
            x.writeAttribute(QStringLiteral("id"), num(id));
            x.writeAttribute(QStringLiteral("name"), QStringLiteral("Imagen %1").arg(id));
            x.writeEndElement();
            x.writeStartElement(kA, QStringLiteral("graphic"));
            x.writeStartElement(kA, QStringLiteral("graphicData"));
            x.writeAttribute(QStringLiteral("uri"), kPic);
            x.writeStartElement(kPic, QStringLiteral("pic"));
            x.writeStartElement(kPic, QStringLiteral("nvPicPr"));
            x.writeStartElement(kPic, QStringLiteral("cNvPr"));
            x.writeAttribute(QStringLiteral("id"), num(id));
            x.writeAttribute(QStringLiteral("name"), pic->part.section(QLatin1Char('/'), -1));
            x.writeEndElement();
            x.writeEmptyElement(kPic, QStringLiteral("cNvPicPr"));
            x.writeEndElement(); // nvPicPr
            x.writeStartElement(kPic, QStringLiteral("blipFill"));
            x.writeStartElement(kA, QStringLiteral("blip"));
            x.writeAttribute(kR, QStringLiteral("embed"), pic->relId);
            x.writeEndElement();
            x.writeStartElement(kA, QStringLiteral("stretch"));
            x.writeEmptyElement(kA, QStringLiteral("fillRect"));
            x.writeEndElement();
            x.writeEndElement(); // blipFill
            x.writeStartElement(kPic, QStringLiteral("spPr"));
            x.writeStartElement(kA, QStringLiteral("xfrm"));
            x.writeStartElement(kA, QStringLiteral("off"));
            x.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
            x.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
            x.writeEndElement();
            x.writeStartElement(kA, QStringLiteral("ext"));
            x.writeAttribute(QStringLiteral("cx"), cx);
            x.writeAttribute(QStringLiteral("cy"), cy);
            x.writeEndElement();
            x.writeEndElement(); // xfrm
            x.writeStartElement(kA, QStringLiteral("prstGeom"));
            x.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
            x.writeEmptyElement(kA, QStringLiteral("avLst"));
            x.writeEndElement();
            x.writeEndElement(); // spPr
            x.writeEndElement(); // pic
            x.writeEndElement(); // graphicData
            x.writeEndElement(); // graphic
            x.writeEndElement(); // inline
            x.writeEndElement(); // drawing
            x.writeEndElement(); // r
        }
        x.writeEndElement(); // p
    }

    const TfrxPreparedPages& FPages;
    TfrxPictureType FPictureType;
    std::vector<Picture> FPictureList;
    std::map<int, size_t> FPictureIndex;
    int FDrawingId = 0;
};

QByteArray contentTypes() {
    return xmlPart([](QXmlStreamWriter& x) {
        const QString ns = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
        x.writeDefaultNamespace(ns);
        x.writeStartElement(ns, QStringLiteral("Types"));
        const std::pair<const char*, const char*> defaults[] = {
            {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
            {"xml", "application/xml"},
            {"png", "image/png"},
            {"jpeg", "image/jpeg"}};
        for (const auto& [ext, type] : defaults) {
            x.writeStartElement(ns, QStringLiteral("Default"));
            x.writeAttribute(QStringLiteral("Extension"), QLatin1String(ext));
            x.writeAttribute(QStringLiteral("ContentType"), QLatin1String(type));
            x.writeEndElement();
        }
        const std::pair<const char*, const char*> overrides[] = {
            {"/word/document.xml",
             "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
            {"/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
            {"/word/settings.xml",
             "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
            {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
            {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"}};
        for (const auto& [part, type] : overrides) {
            x.writeStartElement(ns, QStringLiteral("Override"));
            x.writeAttribute(QStringLiteral("PartName"), QLatin1String(part));
            x.writeAttribute(QStringLiteral("ContentType"), QLatin1String(type));
            x.writeEndElement();
        }
        x.writeEndElement();
    });
}

struct Relationship {
    QString id, type, target;
};

QByteArray relationships(const std::vector<Relationship>& rels) {
    return xmlPart([&](QXmlStreamWriter& x) {
        const QString ns = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
        x.writeDefaultNamespace(ns);
        x.writeStartElement(ns, QStringLiteral("Relationships"));
        for (const Relationship& r : rels) {
            x.writeStartElement(ns, QStringLiteral("Relationship"));
            x.writeAttribute(QStringLiteral("Id"), r.id);
            x.writeAttribute(QStringLiteral("Type"), r.type);
            x.writeAttribute(QStringLiteral("Target"), r.target);
            x.writeEndElement();
        }
        x.writeEndElement();
    });
}

QByteArray styles() {
    return xmlPart([](QXmlStreamWriter& x) {
        x.writeNamespace(kW, QStringLiteral("w"));
        x.writeStartElement(kW, QStringLiteral("styles"));
        x.writeStartElement(kW, QStringLiteral("docDefaults"));
        x.writeStartElement(kW, QStringLiteral("rPrDefault"));
        x.writeStartElement(kW, QStringLiteral("rPr"));
        x.writeStartElement(kW, QStringLiteral("rFonts"));
        for (const char* a : {"ascii", "hAnsi", "cs", "eastAsia"})
            x.writeAttribute(kW, QLatin1String(a), QStringLiteral("Arial"));
        x.writeEndElement();
        x.writeStartElement(kW, QStringLiteral("sz"));
        x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("20"));
        x.writeEndElement();
        x.writeStartElement(kW, QStringLiteral("szCs"));
        x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("20"));
        x.writeEndElement();
        x.writeStartElement(kW, QStringLiteral("lang"));
        x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("es-ES"));
        x.writeEndElement();
        x.writeEndElement(); // rPr
        x.writeEndElement(); // rPrDefault
        x.writeStartElement(kW, QStringLiteral("pPrDefault"));
        x.writeStartElement(kW, QStringLiteral("pPr"));
        x.writeStartElement(kW, QStringLiteral("spacing"));
        x.writeAttribute(kW, QStringLiteral("after"), QStringLiteral("0"));
        x.writeAttribute(kW, QStringLiteral("line"), QStringLiteral("240"));
        x.writeAttribute(kW, QStringLiteral("lineRule"), QStringLiteral("auto"));
        x.writeEndElement();
        x.writeEndElement(); // pPr
        x.writeEndElement(); // pPrDefault
        x.writeEndElement(); // docDefaults
        x.writeStartElement(kW, QStringLiteral("style"));
        x.writeAttribute(kW, QStringLiteral("type"), QStringLiteral("paragraph"));
        x.writeAttribute(kW, QStringLiteral("default"), QStringLiteral("1"));
        x.writeAttribute(kW, QStringLiteral("styleId"), QStringLiteral("Normal"));
        x.writeStartElement(kW, QStringLiteral("name"));
        x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("Normal"));
        x.writeEndElement();
        x.writeEmptyElement(kW, QStringLiteral("qFormat"));
        x.writeEndElement(); // style
        x.writeEndElement(); // styles
    });
}

QByteArray settings() {
    return xmlPart([](QXmlStreamWriter& x) {
        x.writeNamespace(kW, QStringLiteral("w"));
        x.writeStartElement(kW, QStringLiteral("settings"));
        x.writeStartElement(kW, QStringLiteral("defaultTabStop"));
        x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("708"));
        x.writeEndElement();
        x.writeStartElement(kW, QStringLiteral("compat"));
        x.writeStartElement(kW, QStringLiteral("compatSetting"));
        x.writeAttribute(kW, QStringLiteral("name"), QStringLiteral("compatibilityMode"));
        x.writeAttribute(kW, QStringLiteral("uri"),
                         QStringLiteral("http://schemas.microsoft.com/office/word"));
        x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("15"));
        x.writeEndElement();
        x.writeEndElement(); // compat
        x.writeEndElement(); // settings
    });
}

QByteArray coreProperties(const QString& title, const QString& creator) {
    return xmlPart([&](QXmlStreamWriter& x) {
        const QString cp =
            QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
        const QString dc = QStringLiteral("http://purl.org/dc/elements/1.1/");
        const QString dcterms = QStringLiteral("http://purl.org/dc/terms/");
        const QString xsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
        x.writeNamespace(cp, QStringLiteral("cp"));
        x.writeNamespace(dc, QStringLiteral("dc"));
        x.writeNamespace(dcterms, QStringLiteral("dcterms"));
        x.writeNamespace(xsi, QStringLiteral("xsi"));
        x.writeStartElement(cp, QStringLiteral("coreProperties"));
        if (!title.isEmpty()) x.writeTextElement(dc, QStringLiteral("title"), xmlSafe(title));
        x.writeTextElement(dc, QStringLiteral("creator"), xmlSafe(creator));
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        for (const char* e : {"created", "modified"}) {
            x.writeStartElement(dcterms, QLatin1String(e));
            x.writeAttribute(xsi, QStringLiteral("type"), QStringLiteral("dcterms:W3CDTF"));
            x.writeCharacters(now);
            x.writeEndElement();
        }
        x.writeEndElement();
    });
}

QByteArray appProperties(int pages) {
    return xmlPart([&](QXmlStreamWriter& x) {
        const QString ns =
            QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
        x.writeDefaultNamespace(ns);
        x.writeStartElement(ns, QStringLiteral("Properties"));
        x.writeTextElement(ns, QStringLiteral("Application"), QStringLiteral("Mirelo"));
        x.writeTextElement(ns, QStringLiteral("Pages"), num(std::max(1, pages)));
        x.writeEndElement();
    });
}

// The functions of libzip the export calls, found when the first document is written: the library is not
// loaded by a program that never writes one.
#define ZIP_FUNCIONES(X)                                                                                     \
    X(zip_open)                                                                                              \
    X(zip_error_init_with_code)                                                                              \
    X(zip_error_strerror)                                                                                    \
    X(zip_error_fini)                                                                                        \
    X(zip_discard)                                                                                           \
    X(zip_source_buffer)                                                                                     \
    X(zip_source_file)                                                                                       \
    X(zip_file_add)                                                                                          \
    X(zip_source_free)                                                                                       \
    X(zip_strerror)                                                                                          \
    X(zip_close)

struct TZip {
#define ZIP_MIEMBRO(n) decltype(&::n) n = nullptr;
    ZIP_FUNCIONES(ZIP_MIEMBRO)
#undef ZIP_MIEMBRO
    bool Completa = false;
};

const TZip& Zip() {
    static const TZip z = [] {
        TZip f;
#define ZIP_PAR(n) {#n, reinterpret_cast<void**>(&f.n)},
        f.Completa =
            FuncionesDeBiblioteca(dlopen(MIRELO_LIBZIP, RTLD_LAZY | RTLD_LOCAL), {ZIP_FUNCIONES(ZIP_PAR)});
#undef ZIP_PAR
        return f;
    }();
    return z;
}

#undef ZIP_FUNCIONES

// A part of the archive: its bytes, or the file that holds them.
struct Part {
    QString Name;
    QByteArray Bytes;
    QString File;
};

// The archive is written to archive (a scratch file), parts held in files read from there; the caller copies
// it over the target once complete.
void zipParts(const std::vector<Part>& parts, const QString& archive) {
    const TZip& z = Zip();
    if (!z.Completa)
        throw EfrxError(QStringLiteral("No se pudo preparar el documento de Word: no se pudo cargar la "
                                       "biblioteca %1.")
                            .arg(QStringLiteral(MIRELO_LIBZIP)));
    int code = 0;
    const QByteArray path = QFile::encodeName(archive);
    zip_t* za = z.zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        zip_error_t error;
        z.zip_error_init_with_code(&error, code);
        const QString why = QString::fromUtf8(z.zip_error_strerror(&error));
        z.zip_error_fini(&error);
        throw EfrxError(QStringLiteral("No se pudo preparar el documento de Word: %1").arg(why));
    }
    auto fail = [&](const QString& why) {
        z.zip_discard(za);
        throw EfrxError(QStringLiteral("No se pudo preparar el documento de Word: %1").arg(why));
    };
    for (const Part& p : parts) {
        const QByteArray file = QFile::encodeName(p.File);
        zip_source_t* part =
            p.File.isEmpty()
                ? z.zip_source_buffer(za, p.Bytes.constData(), static_cast<zip_uint64_t>(p.Bytes.size()), 0)
                : z.zip_source_file(za, file.constData(), 0, -1);
        const QByteArray utf8 = p.Name.toUtf8();
        if (!part || z.zip_file_add(za, utf8.constData(), part, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (part) z.zip_source_free(part);
            fail(QString::fromUtf8(z.zip_strerror(za)));
        }
    }
    if (z.zip_close(za) < 0) fail(QString::fromUtf8(z.zip_strerror(za)));
}

} // namespace

TfrxDOCXExport::TfrxDOCXExport(QObject* owner) : TfrxCustomExportFilter(owner) {}
TfrxDOCXExport::~TfrxDOCXExport() = default;

QString TfrxDOCXExport::TargetFile() const {
    const QString file = FileName.trimmed();
    if (file.isEmpty() || DefaultPath.trimmed().isEmpty()) return file;
    const QString mapped = LocalPath(file);
    if (!QDir::isRelativePath(mapped) || mapped.contains(QLatin1Char('/'))) return file;
    return IncludeTrailingPathDelimiter(DefaultPath.trimmed()) + file;
}

void TfrxDOCXExport::DoExport(const TfrxPreparedPages& pages) {
    const QString target = TargetFile();
    if (target.isEmpty()) throw EfrxError(QStringLiteral("No se indicó el documento de Word a crear."));
    const QString path = LocalPath(target);

    // Scratch files of their own: the document part as it is written, then the archive.
    QTemporaryDir scratch(QDir::temp().filePath(QStringLiteral("mirelo-docx-XXXXXX")));
    if (!scratch.isValid())
        throw EfrxError(
            QStringLiteral("No se pudo preparar el documento de Word: %1").arg(scratch.errorString()));
    const QString documentFile = scratch.filePath(QStringLiteral("document.xml"));
    DocumentWriter writer(pages, PictureType);
    {
        QFile document(documentFile);
        if (!document.open(QIODevice::WriteOnly))
            throw EfrxError(
                QStringLiteral("No se pudo preparar el documento de Word: %1").arg(document.errorString()));
        writer.Document(document);
        if (!document.flush() || document.error() != QFileDevice::NoError)
            throw EfrxError(
                QStringLiteral("No se pudo preparar el documento de Word: %1").arg(document.errorString()));
    }
    std::vector<Part> parts;
    parts.push_back({QStringLiteral("[Content_Types].xml"), contentTypes(), {}});
    const QString coreType = QStringLiteral(
        "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties");
    parts.push_back(
        {QStringLiteral("_rels/.rels"),
         relationships({{QStringLiteral("rId1"), kRelTypes + QStringLiteral("officeDocument"),
                         QStringLiteral("word/document.xml")},
                        {QStringLiteral("rId2"), coreType, QStringLiteral("docProps/core.xml")},
                        {QStringLiteral("rId3"), kRelTypes + QStringLiteral("extended-properties"),
                         QStringLiteral("docProps/app.xml")}}),
         {}});
    parts.push_back({QStringLiteral("word/document.xml"), {}, documentFile});
    std::vector<Relationship> docRels = {
        {QStringLiteral("rId1"), kRelTypes + QStringLiteral("styles"), QStringLiteral("styles.xml")},
        {QStringLiteral("rId2"), kRelTypes + QStringLiteral("settings"), QStringLiteral("settings.xml")}};
    for (const Picture& p : writer.Pictures())
        docRels.push_back({p.relId, kRelTypes + QStringLiteral("image"), p.part});
    parts.push_back({QStringLiteral("word/_rels/document.xml.rels"), relationships(docRels), {}});
    parts.push_back({QStringLiteral("word/styles.xml"), styles(), {}});
    parts.push_back({QStringLiteral("word/settings.xml"), settings(), {}});
    for (const Picture& p : writer.Pictures())
        parts.push_back({QStringLiteral("word/") + p.part, p.bytes, {}});
    parts.push_back({QStringLiteral("docProps/core.xml"), coreProperties(Title, Creator), {}});
    parts.push_back({QStringLiteral("docProps/app.xml"), appProperties(pages.Count()), {}});
    const QString archive = scratch.filePath(QStringLiteral("documento.docx"));
    zipParts(parts, archive);

    // Written beside the target and renamed over it at the end, so a failure never leaves half a document.
    QFile in(archive);
    QSaveFile out(path);
    bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
    QByteArray chunk;
    while (ok && !in.atEnd()) {
        chunk = in.read(1 << 20);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    if (!ok || !out.commit())
        throw EfrxError(QStringLiteral("No se pudo crear el archivo \"%1\": %2")
                            .arg(target, out.errorString().isEmpty() ? in.errorString() : out.errorString()));
    if (OpenAfterExport) ShellExecute(0, QStringLiteral("open"), path, QString(), QString(), SW_SHOWNORMAL);
}
