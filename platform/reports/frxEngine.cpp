// Preparing a report: bands laid out on pages, expressions evaluated, aggregates summed.
#include "frxClass.h"
#include "frxExpr.h"
#include "frxPrepared.h"
#include "frxRender.h"

#include "Paths.h"

#include <QFile>
#include <QImage>
#include <algorithm>
#include <set>
#include <unordered_map>

namespace {

constexpr double kEps = 0.01;

struct Aggregate {
    QString function;
    std::shared_ptr<const TfrxExpr> argument;
    QString bandName;
    int flags = 0;
    TfrxBand* container = nullptr; // the band whose memo prints it
    TfrxDataBand* band = nullptr;  // the band whose rows it sums
    QString error;
    double sum = 0;
    bool allOrdinal = true;
    qint64 count = 0;
    Variant min, max;

    void reset() {
        sum = 0;
        allOrdinal = true;
        count = 0;
        min = max = Variant();
    }
};

struct DataGroup {
    TfrxHeader* header = nullptr;
    TfrxDataBand* data = nullptr;
    TfrxFooter* footer = nullptr;
};

struct BuiltBand {
    std::vector<TfrxPreparedObject> objects;
    double height = 0;
};

class Engine : public TfrxExprHost, public TfrxAggregateSink {
public:
    // The datasets opened for the report are shared by both passes and finalized by the caller once.
    Engine(TfrxReport& report, TfrxPreparedPages& out, int pageOffset, int totalPages,
           std::set<TfrxDataSet*>& initialized)
        : R(report), Out(out), FPageOffset(pageOffset), FTotalPages(totalPages), FInitialized(initialized) {}

    // Reads every text once; true when some text needs the page count.
    bool Compile() {
        if (R.PagesCount() == 0) throw EfrxError(QStringLiteral("El reporte no tiene páginas."));
        bool totalPages = false;
        for (int p = 0; p < R.PagesCount(); ++p)
            for (TfrxBand* band : R.Pages(p)->Bands()) {
                FCompiling = band;
                for (int i = 0; i < band->ObjectsCount(); ++i) {
                    auto* memo = dynamic_cast<TfrxMemoView*>(band->Objects(i));
                    if (!memo) continue;
                    FFontIndex[memo] = Out.AddFont(memo->Font);
                    if (!memo->DataField.isEmpty()) continue;
                    TfrxTextTemplate t;
                    if (memo->AllowExpressions)
                        t = TfrxTextTemplate::Parse(memo->Text, this);
                    else
                        t.FParts.push_back({memo->Text, nullptr, {}});
                    totalPages = totalPages || t.UsesTotalPages();
                    FTemplates.emplace(memo, std::move(t));
                }
            }
        FCompiling = nullptr;
        for (Aggregate& a : FAggregates)
            resolveAggregateBand(a);
        collectDataSets();
        return totalPages;
    }

    void Run() {
        FStartDate = Date();
        FStartTime = Now().TimePart();
        for (int p = 0; p < R.PagesCount(); ++p) {
            TfrxReportPage* page = R.Pages(p);
            if (page->Visible) runPage(page);
        }
    }

    int PagesMade() const { return FPageNo; }

    // -- expression host ------------------------------------------------------------------------------------

    Variant GetField(const QString& dataset, const QString& field) override {
        TfrxDataSet* ds = dataSetNamed(dataset);
        if (!ds) throw EfrxExprError(QStringLiteral("conjunto de datos desconocido «%1»").arg(dataset));
        if (!ds->HasField(field))
            throw EfrxExprError(QStringLiteral("el campo «%1» no existe en «%2»").arg(field, dataset));
        return ds->GetValue(field);
    }

    Variant GetIdentifier(const QString& name) override {
        const QString up = name.toUpper();
        if (up == QLatin1String("PAGE#")) return Variant(FPageOffset + FPageNo);
        if (up == QLatin1String("TOTALPAGES#")) return Variant(FTotalPages > 0 ? FTotalPages : 0);
        if (up == QLatin1String("LINE#")) return Variant(FLine);
        if (up == QLatin1String("DATE")) return Variant(FStartDate);
        if (up == QLatin1String("TIME")) return Variant(FStartTime);
        const int i = R.Variables().IndexOf(name);
        const bool declared = i >= 0 && !R.Variables().Items(i).IsCategory();
        if (declared) {
            const Variant& v = R.Variables().Items(i).Value;
            if (!v.IsEmpty() && !v.IsNull() && !(v.IsText() && v.AsString().isEmpty())) return v;
        }
        Variant v;
        if (R.OnGetValue) R.OnGetValue(name, v);
        if (!v.IsEmpty()) return v;
        if (declared) return Variant(QString());
        throw EfrxExprError(QStringLiteral("nombre desconocido «%1»").arg(name));
    }

    std::optional<Variant> CallFunction(const QString& name, const std::vector<Variant>& args) override {
        const TfrxFunctionInfo* f = R.FindFunction(name);
        if (!f) return std::nullopt;
        if (args.size() != static_cast<size_t>(f->ParamNames.size()))
            throw EfrxExprError(QStringLiteral("número de parámetros incorrecto para %1").arg(f->Name));
        Variant params = Variant::Array(TVariantArray(args.begin(), args.end()));
        // The report's own handler for its own declarations; the process's answer for the rest.
        bool own = false;
        for (const TfrxFunctionInfo& o : R.Functions())
            own = own || &o == f;
        const auto* global = frxGlobalFunctionAnswer(f->Name);
        Variant r;
        if (own && R.OnUserFunction)
            r = R.OnUserFunction(f->Name, params);
        else if (global && *global)
            r = (*global)(params);
        else
            throw EfrxExprError(QStringLiteral("la función %1 no está disponible").arg(f->Name));
        return r.IsEmpty() ? Variant(QString()) : r;
    }

    Variant GetAggregate(int id) override {
        const Aggregate& stored = FAggregates.at(id);
        if (!stored.error.isEmpty()) throw EfrxExprError(stored.error);
        // Inside its own data band an aggregate already counts the row being printed.
        Aggregate running;
        if (FBuilding && FBuilding == stored.band) {
            running = stored;
            addRow(running);
            if (!running.error.isEmpty()) throw EfrxExprError(running.error);
        }
        const Aggregate& a = FBuilding && FBuilding == stored.band ? running : stored;
        const QString& fn = a.function;
        if (fn == QLatin1String("COUNT")) return Variant(static_cast<int>(a.count));
        if (fn == QLatin1String("SUM")) {
            if (a.allOrdinal && a.sum >= INT_MIN && a.sum <= INT_MAX) return Variant(static_cast<int>(a.sum));
            return Variant(a.sum);
        }
        if (fn == QLatin1String("AVG")) return Variant(a.count ? a.sum / a.count : 0.0);
        if (fn == QLatin1String("MIN")) return a.min.IsEmpty() ? Variant::Null() : a.min;
        return a.max.IsEmpty() ? Variant::Null() : a.max;
    }

    int AddAggregate(const QString& function, std::shared_ptr<const TfrxExpr> argument,
                     const QString& bandName, int flags) override {
        Aggregate a;
        a.function = function;
        a.argument = std::move(argument);
        a.bandName = bandName;
        a.flags = flags;
        a.container = FCompiling;
        FAggregates.push_back(std::move(a));
        return static_cast<int>(FAggregates.size()) - 1;
    }

private:
    // -- set-up ---------------------------------------------------------------------------------------------

    void resolveAggregateBand(Aggregate& a) {
        if (a.bandName.isEmpty()) {
            // Without a band name the first data band of the page is meant.
            if (a.container && a.container->Page())
                for (TfrxBand* b : a.container->Page()->Bands())
                    if ((a.band = dynamic_cast<TfrxDataBand*>(b))) return;
            a.error = QStringLiteral("%1 no tiene una banda de datos que sumar").arg(a.function);
            return;
        }
        a.band = dynamic_cast<TfrxDataBand*>(R.FindObject(a.bandName));
        if (!a.band) a.error = QStringLiteral("banda de datos desconocida «%1»").arg(a.bandName);
    }

    // The datasets the report may read: those of its list and those bound in code to its bands and memos.
    void collectDataSets() {
        for (int i = 0; i < R.DataSets().Count(); ++i) {
            const QString& n = R.DataSets().Items(i).DataSetName;
            if (TfrxDataSet* ds = R.GetDataSet(n)) FDataSets[n.toUpper()] = ds;
        }
        for (TfrxComponent* c : R.AllObjects()) {
            TfrxDataSet* ds = nullptr;
            QString name;
            if (auto* b = dynamic_cast<TfrxDataBand*>(c))
                ds = b->DataSet(), name = b->DataSetName;
            else if (auto* v = dynamic_cast<TfrxView*>(c))
                ds = v->DataSet(), name = v->DataSetName;
            if (ds && !name.isEmpty()) FDataSets.emplace(name.toUpper(), ds);
        }
    }

    TfrxDataSet* dataSetNamed(const QString& name) {
        auto it = FDataSets.find(name.toUpper());
        if (it == FDataSets.end()) return nullptr;
        TfrxDataSet* ds = it->second;
        if (!FInitialized.count(ds)) {
            FInitialized.insert(ds);
            ds->Initialize();
        }
        return ds;
    }

    static std::vector<DataGroup> dataGroups(const QList<TfrxBand*>& bands) {
        std::vector<DataGroup> groups;
        TfrxHeader* pendingHeader = nullptr;
        for (TfrxBand* b : bands) {
            if (auto* h = dynamic_cast<TfrxHeader*>(b)) {
                pendingHeader = h;
            } else if (auto* d = dynamic_cast<TfrxDataBand*>(b)) {
                groups.push_back({pendingHeader, d, nullptr});
                pendingHeader = nullptr;
            } else if (auto* f = dynamic_cast<TfrxFooter*>(b)) {
                if (!groups.empty() && !groups.back().footer) groups.back().footer = f;
            }
        }
        return groups;
    }

    template <class T> static T* bandOf(const QList<TfrxBand*>& bands) {
        for (TfrxBand* b : bands)
            if (auto* t = dynamic_cast<T*>(b)) return t;
        return nullptr;
    }

    // -- pages ----------------------------------------------------------------------------------------------

    void runPage(TfrxReportPage* page) {
        QList<TfrxBand*> bands = page->Bands();
        std::stable_sort(bands.begin(), bands.end(),
                         [](TfrxBand* a, TfrxBand* b) { return a->Top < b->Top; });
        FDesignPage = page;
        FTitle = bandOf<TfrxReportTitle>(bands);
        FPageHeader = bandOf<TfrxPageHeader>(bands);
        FPageFooter = bandOf<TfrxPageFooter>(bands);
        FFirstPageOfDesign = true;
        startPage();
        for (const DataGroup& g : dataGroups(bands))
            runGroup(g);
        if (auto* summary = bandOf<TfrxReportSummary>(bands)) printBand(summary);
        endPage(true);
    }

    void startPage() {
        const TfrxReportPage* page = FDesignPage;
        FPage = &Out.AddPage(); // the page before is finished: it may go to the temporary file
        FPage->PaperWidth = page->PaperWidth;
        FPage->PaperHeight = page->PaperHeight;
        FPage->Orientation = page->Orientation();
        FPage->LeftMargin = page->LeftMargin;
        FPage->TopMargin = page->TopMargin;
        FPage->RightMargin = page->RightMargin;
        FPage->BottomMargin = page->BottomMargin;
        ++FPageNo;
        FY = page->TopMargin * fr01cm;
        FBottom = (page->PaperHeight - page->BottomMargin) * fr01cm - (FPageFooter ? FPageFooter->Height : 0);
        FStartingPage = true;
        const bool first = FFirstPageOfDesign;
        if (first && FTitle && page->TitleBeforeHeader) printBand(FTitle);
        if (FPageHeader && (!first || FPageHeader->PrintOnFirstPage)) printBand(FPageHeader);
        if (first && FTitle && !page->TitleBeforeHeader) printBand(FTitle);
        if (FCurrentHeader && FCurrentHeader->ReprintOnNewPage && !first) printBand(FCurrentHeader);
        FStartingPage = false;
        FContentTop = FY;
        FFirstPageOfDesign = false;
    }

    void endPage(bool last) {
        if (FPageFooter && FPageFooter->Visible) {
            const bool firstPage = FPageNo == 1;
            if ((!firstPage || FPageFooter->PrintOnFirstPage) && (!last || FPageFooter->PrintOnLastPage)) {
                BuiltBand b = build(FPageFooter);
                place(FPageFooter, b,
                      (FDesignPage->PaperHeight - FDesignPage->BottomMargin) * fr01cm - b.height);
                afterPrint(FPageFooter);
            }
        }
    }

    void newPage() {
        endPage(false);
        startPage();
    }

    void runGroup(const DataGroup& g) {
        TfrxDataBand* band = g.data;
        if (!band->Visible) return;
        TfrxDataSet* ds = nullptr;
        if (!band->DataSetName.isEmpty()) {
            ds = dataSetNamed(band->DataSetName);
            if (!ds)
                throw EfrxError(
                    QStringLiteral("La banda %1 usa el conjunto de datos \"%2\", que el reporte no tiene.")
                        .arg(band->Name(), band->DataSetName));
        }
        FLine = 0;
        auto row = [&](bool firstRow) {
            if (firstRow && g.header) {
                printBand(g.header);
                FCurrentHeader = g.header;
            }
            ++FLine;
            printBand(band);
        };
        if (ds) {
            ds->First();
            for (bool first = true; !ds->Eof(); first = false) {
                row(first);
                ds->Next();
            }
        } else {
            for (int i = 0; i < band->RowCount; ++i)
                row(i == 0);
        }
        FCurrentHeader = nullptr;
        if (FLine > 0 && g.footer) printBand(g.footer);
    }

    // -- bands ----------------------------------------------------------------------------------------------

    void printBand(TfrxBand* band) {
        if (!band->Visible) return;
        if (!FStartingPage && band->StartNewPage && FY > FContentTop + kEps) newPage();
        BuiltBand b = build(band);
        if (!FStartingPage && FY + b.height > FBottom + kEps && FY > FContentTop + kEps) {
            newPage();
            b = build(band); // texts such as [PAGE#] now read the new page
        }
        place(band, b, FY);
        FY += b.height;
        afterPrint(band);
    }

    void place(TfrxBand* band, BuiltBand& b, double top) {
        const double left = FDesignPage->LeftMargin * fr01cm + band->Left;
        for (TfrxPreparedObject& o : b.objects) {
            o.Rect.translate(left, top);
            FPage->Objects.push_back(std::move(o));
        }
    }

    void afterPrint(TfrxBand* band) {
        if (auto* data = dynamic_cast<TfrxDataBand*>(band)) accumulate(data);
        for (Aggregate& a : FAggregates)
            if (a.container == band && !(a.flags & 2)) a.reset();
    }

    void accumulate(TfrxDataBand* band) {
        for (Aggregate& a : FAggregates)
            if (a.band == band && a.error.isEmpty()) addRow(a);
    }

    void addRow(Aggregate& a) {
        {
            if (a.function == QLatin1String("COUNT")) {
                ++a.count;
                return;
            }
            Variant v;
            try {
                v = a.argument->Evaluate(*this);
            } catch (const EfrxExprError& e) {
                a.error = e.Message;
                return;
            }
            if (v.IsNull() || v.IsEmpty()) return;
            try {
                if (a.function == QLatin1String("MIN")) {
                    if (a.min.IsEmpty() || v.Compare(a.min) < 0) a.min = v;
                } else if (a.function == QLatin1String("MAX")) {
                    if (a.max.IsEmpty() || v.Compare(a.max) > 0) a.max = v;
                } else {
                    a.sum += v.AsDouble();
                    a.allOrdinal = a.allOrdinal && v.IsOrdinal();
                }
                ++a.count;
            } catch (const Exception& e) {
                a.error = QStringLiteral("%1 no puede sumar «%2»: %3")
                              .arg(a.function, frxValueToText(v), e.Message);
            }
        }
    }

    QString memoText(TfrxMemoView* memo) {
        auto format = [memo](const Variant& v) { return frxFormatValue(v, memo->DisplayFormat); };
        if (!memo->DataField.isEmpty()) {
            try {
                return format(GetField(memo->DataSetName, memo->DataField));
            } catch (const EfrxExprError& e) {
                return frxErrorMarker(e.Message);
            } catch (const Exception& e) {
                return frxErrorMarker(e.Message);
            }
        }
        auto it = FTemplates.find(memo);
        if (it == FTemplates.end()) return memo->Text;
        return it->second.Evaluate(*this, format);
    }

    int pictureOf(TfrxPictureView* pic) {
        QByteArray bytes;
        if (!pic->DataField.isEmpty()) {
            if (TfrxDataSet* ds = dataSetNamed(pic->DataSetName); ds && ds->HasField(pic->DataField))
                bytes = ds->GetBlob(pic->DataField);
        } else if (!pic->Picture.isEmpty()) {
            bytes = pic->Picture;
        } else if (!pic->FileLink.isEmpty()) {
            auto it = FFileCache.find(pic->FileLink);
            if (it == FFileCache.end()) {
                // The suite's folders ("c:\Mirelo\...") map as everywhere else; an image that cannot be
                // read leaves the picture empty.
                QString path;
                QByteArray read;
                if (TryMapSuitePath(pic->FileLink, path)) {
                    QFile f(path);
                    if (f.open(QIODevice::ReadOnly)) read = f.readAll();
                }
                it = FFileCache.emplace(pic->FileLink, read).first;
            }
            bytes = it->second;
        }
        if (bytes.isEmpty()) return -1;
        const qint64 key = static_cast<qint64>(qHash(bytes)) ^ (static_cast<qint64>(bytes.size()) << 32);
        auto it = FPictureIndex.find(key);
        if (it != FPictureIndex.end()) return it->second;
        QImage img;
        int index = -1;
        if (img.loadFromData(bytes)) index = Out.AddPicture(img, key);
        FPictureIndex.emplace(key, index);
        return index;
    }

    BuiltBand build(TfrxBand* band) {
        struct Building {
            TfrxDataBand*& slot;
            ~Building() { slot = nullptr; }
        } building{FBuilding};
        FBuilding = dynamic_cast<TfrxDataBand*>(band);
        BuiltBand b;
        b.height = band->Height;
        struct Item {
            TfrxView* view;
            size_t index;
        };
        std::vector<Item> items;
        for (int i = 0; i < band->ObjectsCount(); ++i) {
            auto* view = dynamic_cast<TfrxView*>(band->Objects(i));
            if (!view || !view->Visible) continue;
            TfrxPreparedObject o;
            o.Name = view->Name();
            o.BandName = band->Name();
            o.Rect = QRectF(view->Left, view->Top, view->Width, view->Height);
            o.FrameTyp = view->Frame.Typ;
            o.FrameWidth = view->Frame.Width;
            o.FrameColor = view->Frame.Color.rgba();
            o.FillColor = view->Color.isValid() ? view->Color.rgba() : 0;
            if (auto* memo = dynamic_cast<TfrxMemoView*>(view)) {
                o.Kind = TfrxPreparedObject::okMemo;
                o.Text = memoText(memo);
                o.Font = FFontIndex.at(memo);
                o.HAlign = memo->HAlign;
                o.VAlign = memo->VAlign;
                o.WordWrap = memo->WordWrap;
                o.GapX = memo->GapX;
                o.GapY = memo->GapY;
            } else if (auto* pic = dynamic_cast<TfrxPictureView*>(view)) {
                o.Kind = TfrxPreparedObject::okPicture;
                o.Picture = pictureOf(pic);
                o.Center = pic->Center;
                o.Stretched = pic->Stretched;
                o.KeepAspectRatio = pic->KeepAspectRatio;
            } else {
                o.Kind = TfrxPreparedObject::okLine;
                if (!o.FrameColor) o.FrameColor = 0xFF000000;
            }
            items.push_back({view, b.objects.size()});
            b.objects.push_back(std::move(o));
        }
        if (band->Stretched) stretch(band, items, b);
        return b;
    }

    template <class Items> void stretch(TfrxBand* band, const Items& items, BuiltBand& b) {
        bool grew = false;
        for (const auto& it : items) {
            auto* memo = dynamic_cast<TfrxMemoView*>(it.view);
            if (!memo || memo->StretchMode == smDontStretch) continue;
            TfrxPreparedObject& o = b.objects[it.index];
            const double content =
                frxTextHeight(memo->Font, o.Text, memo->Width - 2 * memo->GapX, memo->WordWrap) +
                2 * memo->GapY;
            if (content > o.Rect.height() + kEps) {
                o.Rect.setHeight(content);
                grew = true;
            }
        }
        if (grew) shift(items, b);
        double height = band->Height;
        for (const TfrxPreparedObject& o : b.objects)
            height = std::max(height, o.Rect.bottom());
        for (const auto& it : items) {
            auto* memo = dynamic_cast<TfrxMemoView*>(it.view);
            if (memo && memo->StretchMode == smMaxHeight) {
                QRectF& r = b.objects[it.index].Rect;
                r.setHeight(std::max(r.height(), height - r.top()));
            }
        }
        b.height = height;
    }

    // Objects below one that grew move down by as much as it grew (smWhenOverlapped: only those it covers
    // horizontally).
    template <class Items> void shift(const Items& items, BuiltBand& b) {
        std::vector<size_t> order(items.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t x, size_t y) { return items[x].view->Top < items[y].view->Top; });
        for (size_t oi = 0; oi < order.size(); ++oi) {
            const auto& it = items[order[oi]];
            TfrxView* v = it.view;
            if (v->ShiftMode == smDontShift) continue;
            double by = 0;
            for (size_t gi = 0; gi < oi; ++gi) {
                const auto& g = items[order[gi]];
                const double designBottom = g.view->Top + g.view->Height;
                if (designBottom > v->Top + kEps) continue;
                if (v->ShiftMode == smWhenOverlapped &&
                    (g.view->Left >= v->Left + v->Width || v->Left >= g.view->Left + g.view->Width))
                    continue;
                by = std::max(by, b.objects[g.index].Rect.bottom() - designBottom);
            }
            if (by > kEps) b.objects[it.index].Rect.translate(0, by);
        }
    }

    TfrxReport& R;
    TfrxPreparedPages& Out;
    const int FPageOffset;
    const int FTotalPages;

    std::unordered_map<const TfrxMemoView*, TfrxTextTemplate> FTemplates;
    std::unordered_map<const TfrxMemoView*, int> FFontIndex;
    std::vector<Aggregate> FAggregates;
    TfrxBand* FCompiling = nullptr;
    TfrxDataBand* FBuilding = nullptr;
    std::unordered_map<QString, TfrxDataSet*> FDataSets;
    std::set<TfrxDataSet*>& FInitialized;
    std::unordered_map<qint64, int> FPictureIndex;
    std::unordered_map<QString, QByteArray> FFileCache;

    TfrxReportPage* FDesignPage = nullptr;
    TfrxReportTitle* FTitle = nullptr;
    TfrxPageHeader* FPageHeader = nullptr;
    TfrxPageFooter* FPageFooter = nullptr;
    TfrxHeader* FCurrentHeader = nullptr;
    TfrxPreparedPage* FPage = nullptr;
    bool FFirstPageOfDesign = true;
    bool FStartingPage = false;
    int FPageNo = 0;
    int FLine = 0;
    double FY = 0, FBottom = 0, FContentTop = 0;
    TDateTime FStartDate, FStartTime;
};

} // namespace

bool TfrxReport::PrepareReport(bool ClearLastReport) {
    Errors.clear();
    const int offset = ClearLastReport ? 0 : FPreparedPages->Count();
    auto fresh = std::make_unique<TfrxPreparedPages>();
    fresh->SetMemoryLimit(EngineOptions.MaxMemoryBytes);
    std::set<TfrxDataSet*> initialized;
    struct Finalize {
        std::set<TfrxDataSet*>& sets;
        ~Finalize() {
            for (TfrxDataSet* ds : sets)
                try {
                    ds->Finalize();
                } catch (...) {
                    // Closing after a report never hides the report's own outcome.
                }
        }
    } finalize{initialized};
    try {
        CallEvent(OnBeginDoc, this);
        int total = -1;
        {
            Engine first(*this, *fresh, offset, -1, initialized);
            const bool needsTotal = first.Compile() || EngineOptions.DoublePass;
            first.Run();
            total = offset + first.PagesMade();
            if (!needsTotal) total = -1;
        }
        if (total >= 0) {
            fresh = std::make_unique<TfrxPreparedPages>();
            fresh->SetMemoryLimit(EngineOptions.MaxMemoryBytes);
            Engine second(*this, *fresh, offset, total, initialized);
            second.Compile();
            second.Run();
        }
        CallEvent(OnEndDoc, this);
    } catch (const Exception& e) {
        Errors << e.Message;
        return false;
    } catch (const std::exception& e) {
        Errors << QString::fromUtf8(e.what());
        return false;
    }
    if (ClearLastReport) {
        FPreparedPages = std::move(fresh);
        return true;
    }
    try {
        FPreparedPages->SetMemoryLimit(EngineOptions.MaxMemoryBytes);
        FPreparedPages->Append(std::move(*fresh));
    } catch (const Exception& e) {
        Errors << e.Message;
        return false;
    }
    return true;
}
