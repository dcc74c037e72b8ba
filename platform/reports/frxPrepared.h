#pragma once
// Prepared pages: what a report produced, as positioned page objects independent of any device, and their
// rendering to a painter, an image, a PDF file or a printer.
#include "frxClass.h"

#include <QImage>
#include <QRectF>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

struct FRX_EXPORT TfrxPreparedObject {
    enum TKind : quint8 { okMemo, okPicture, okLine };
    TKind Kind = okMemo;
    QRectF Rect;      // page units, from the paper's top-left corner
    QString Name;     // the design object it came from
    QString BandName; // the band that printed it
    QString Text;     // memo text as printed
    int Font = -1;    // index into the pages' font table
    quint8 HAlign = haLeft, VAlign = vaTop;
    bool WordWrap = true;
    bool Diagonal = false;
    bool Center = false, Stretched = true, KeepAspectRatio = true;
    int FrameTyp = 0;
    double FrameWidth = 1;
    QRgb FrameColor = 0xFF000000;
    QRgb FillColor = 0; // alpha 0: no fill
    double GapX = 2, GapY = 1;
    int Picture = -1; // index into the pages' picture table
};

struct FRX_EXPORT TfrxPreparedPage {
    double PaperWidth = 210, PaperHeight = 297; // mm, as oriented
    TPrinterOrientation Orientation = poPortrait;
    double LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0; // mm, of the design page
    std::vector<TfrxPreparedObject> Objects;

    double WidthUnits() const { return PaperWidth * fr01cm; }
    double HeightUnits() const { return PaperHeight * fr01cm; }
    // The memo objects whose text equals, or, with contains, holds the given text.
    std::vector<const TfrxPreparedObject*> FindText(const QString& text, bool contains = false) const;
    std::vector<const TfrxPreparedObject*> ObjectsNamed(const QString& name) const;
};

class FRX_EXPORT TfrxPreparedPages {
public:
    TfrxPreparedPages();
    ~TfrxPreparedPages();
    TfrxPreparedPages(const TfrxPreparedPages&) = delete;
    TfrxPreparedPages& operator=(const TfrxPreparedPages&) = delete;

    int Count() const { return static_cast<int>(FPages.size()); }
    // A page with its objects. A page kept in the temporary file is read back into a small set of recent
    // pages: the reference stays good until kRecentPages other such pages have been read.
    const TfrxPreparedPage& Page(int index) const;
    void Clear();

    // Starts a new page and gives it to be filled; the page before is finished, and goes to the temporary
    // file once the pages in memory pass the limit. The reference is good until the next AddPage.
    TfrxPreparedPage& AddPage();
    // Bytes of finished pages kept in memory before they go to the temporary file (0: every finished page).
    void SetMemoryLimit(qint64 bytes) { FLimit = bytes; }
    // How many pages wait in the temporary file.
    int SpooledCount() const { return FSpooledPages; }
    static constexpr int kRecentPages = 4;

    int AddFont(const TfrxFont& font);
    const TfrxFont& Font(int index) const { return FFonts.at(index); }
    int AddPicture(const QImage& image, qint64 key);
    const QImage& Picture(int index) const { return FPictures.at(index); }

    // Draws one page with the painter's coordinate system in device pixels at the given dots per inch.
    void RenderPage(int index, QPainter& painter, double dpi) const;
    // The page as an image (white paper) at the given resolution.
    QImage RenderToImage(int index, double dpi = 96) const;
    // Pages from..to (zero-based, inclusive; -1 = last) to a PDF file; EfrxError when it cannot be written.
    void SaveToPdf(const QString& fileName, const QString& title = {}, const QString& creator = {}) const;
    // To a printer already set up; each page keeps its own paper size and orientation.
    void Print(QPrinter& printer, int from = 0, int to = -1, int copies = 1) const;

    // Appends the pages of another preparation (fonts and pictures re-indexed).
    void Append(TfrxPreparedPages&& other);

private:
    struct Spool;
    void finishLastPage();
    void spoolResident();

    // Every page's paper and margins; the objects only of the pages in memory.
    std::vector<TfrxPreparedPage> FPages;
    std::vector<TfrxFont> FFonts;
    std::vector<QImage> FPictures;
    std::vector<qint64> FPictureKeys;
    std::unique_ptr<Spool> FSpool;
    qint64 FLimit = qint64(32) << 20;
    qint64 FResidentBytes = 0;
    int FFirstResident = 0; // pages before it are in the temporary file
    int FSpooledPages = 0;
};
