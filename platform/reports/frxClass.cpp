#include "frxClass.h"

#include "frxPrepared.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <list>
#include <map>

TfrxPropVisitor::~TfrxPropVisitor() = default;

// ---------------------------------------------------------------------------------------------------------------
// Property text

namespace {

QString colorToText(const QColor& c) {
    if (!c.isValid()) return QStringLiteral("None");
    return c.name(QColor::HexRgb).toUpper();
}

} // namespace

QString frxPropToText(const TfrxPropRef& ref) {
    struct V {
        QString operator()(double* p) const {
            return QString::number(*p, 'g', QLocale::FloatingPointShortest);
        }
        QString operator()(int* p) const { return QString::number(*p); }
        QString operator()(bool* p) const { return *p ? QStringLiteral("True") : QStringLiteral("False"); }
        QString operator()(QString* p) const { return *p; }
        QString operator()(QColor* p) const { return colorToText(*p); }
        QString operator()(QByteArray* p) const { return QString::fromLatin1(p->toBase64()); }
        QString operator()(TfrxEnumRef e) const {
            int i = *e.Value;
            return i >= 0 && i < e.Names->size() ? e.Names->at(i) : QString::number(i);
        }
    };
    return std::visit(V{}, ref);
}

bool frxPropFromText(const TfrxPropRef& ref, const QString& text) {
    struct V {
        const QString& t;
        bool operator()(double* p) const {
            bool ok = false;
            double d = t.toDouble(&ok);
            if (!ok || !std::isfinite(d)) return false;
            *p = d;
            return true;
        }
        bool operator()(int* p) const {
            bool ok = false;
            int i = t.toInt(&ok);
            if (!ok) return false;
            *p = i;
            return true;
        }
        bool operator()(bool* p) const {
            if (t == QLatin1String("True"))
                *p = true;
            else if (t == QLatin1String("False"))
                *p = false;
            else
                return false;
            return true;
        }
        bool operator()(QString* p) const {
            *p = t;
            return true;
        }
        bool operator()(QColor* p) const {
            if (t == QLatin1String("None")) {
                *p = QColor();
                return true;
            }
            static const QRegularExpression re(QStringLiteral("^#[0-9A-F]{6}$"));
            if (!re.match(t).hasMatch()) return false;
            *p = QColor::fromString(t);
            return p->isValid();
        }
        bool operator()(QByteArray* p) const {
            auto r = QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!r) return false;
            // Only the canonical form is accepted, so that what is read is written back unchanged.
            if (QString::fromLatin1(r.decoded.toBase64()) != t) return false;
            *p = r.decoded;
            return true;
        }
        bool operator()(TfrxEnumRef e) const {
            int i = e.Names->indexOf(t);
            if (i < 0) return false;
            *e.Value = i;
            return true;
        }
    };
    return std::visit(V{text}, ref);
}

void TfrxFont::DefineProperties(TfrxPropVisitor& v, const QString& prefix) {
    v.Prop(prefix + QStringLiteral(".Name"), Name);
    v.Prop(prefix + QStringLiteral(".Size"), Size);
    v.Prop(prefix + QStringLiteral(".Style"), Style);
    v.Prop(prefix + QStringLiteral(".Color"), Color);
}

void TfrxFrame::DefineProperties(TfrxPropVisitor& v, const QString& prefix) {
    v.Prop(prefix + QStringLiteral(".Typ"), Typ);
    v.Prop(prefix + QStringLiteral(".Width"), Width);
    v.Prop(prefix + QStringLiteral(".Color"), Color);
}

void TfrxDisplayFormat::DefineProperties(TfrxPropVisitor& v, const QString& prefix) {
    static const QStringList kinds{QStringLiteral("fkText"), QStringLiteral("fkNumeric"),
                                   QStringLiteral("fkDateTime"), QStringLiteral("fkBoolean")};
    v.Enum(prefix + QStringLiteral(".Kind"), Kind, kinds);
    v.Prop(prefix + QStringLiteral(".FormatStr"), FormatStr);
}

// ---------------------------------------------------------------------------------------------------------------
// Components

TfrxComponent::TfrxComponent(TfrxComponent* AParent) {
    if (AParent) {
        FParent = AParent;
        AParent->FObjects.emplace_back(this);
    }
}

TfrxComponent::~TfrxComponent() {
    auto children = std::move(FObjects);
    for (auto& c : children)
        c->FParent = nullptr;
    children.clear();
    if (FParent) {
        auto& list = FParent->FObjects;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->get() == this) {
                it->release();
                list.erase(it);
                break;
            }
    }
}

void TfrxComponent::DefineProperties(TfrxPropVisitor& v) {
    v.Prop(QStringLiteral("Name"), FName);
    v.Prop(QStringLiteral("Left"), Left);
    v.Prop(QStringLiteral("Top"), Top);
    v.Prop(QStringLiteral("Width"), Width);
    v.Prop(QStringLiteral("Height"), Height);
    v.Prop(QStringLiteral("Visible"), Visible);
}

void TfrxComponent::SetName(const QString& name) {
    if (name == FName) return;
    if (TfrxReport* r = Report()) {
        TfrxComponent* other = r->FindObject(name);
        if (other && other != this)
            throw EfrxError(QStringLiteral("El nombre \"%1\" ya existe en el reporte.").arg(name));
    }
    FName = name;
}

void TfrxComponent::CreateUniqueName() {
    QString prefix = ClassName();
    if (prefix.startsWith(QLatin1String("Tfrx"))) prefix = prefix.mid(4);
    if (prefix.endsWith(QLatin1String("View"))) prefix.chop(4);
    if (prefix == QLatin1String("ReportPage")) prefix = QStringLiteral("Page");
    if (TfrxReport* r = Report()) {
        FName.clear();
        FName = r->MakeUniqueName(prefix);
    } else {
        FName = prefix + QStringLiteral("1");
    }
}

void TfrxComponent::SetParent(TfrxComponent* parent) {
    if (parent == FParent) return;
    if (parent && !parent->AcceptsChild(this))
        throw EfrxError(
            QStringLiteral("Un objeto %1 no puede ir dentro de %2.").arg(ClassName(), parent->ClassName()));
    for (TfrxComponent* p = parent; p; p = p->FParent)
        if (p == this) throw EfrxError(QStringLiteral("Un objeto no puede ir dentro de sí mismo."));
    std::unique_ptr<TfrxComponent> self;
    if (FParent) {
        auto& list = FParent->FObjects;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->get() == this) {
                self = std::move(*it);
                list.erase(it);
                break;
            }
    } else {
        self.reset(this);
    }
    FParent = parent;
    if (parent)
        parent->FObjects.push_back(std::move(self));
    else
        (void)self.release();
}

QList<TfrxComponent*> TfrxComponent::AllObjects() {
    QList<TfrxComponent*> out{this};
    for (auto& c : FObjects)
        out += c->AllObjects();
    return out;
}

TfrxReport* TfrxComponent::Report() const {
    const TfrxComponent* c = this;
    while (c->FParent)
        c = c->FParent;
    return c == this ? nullptr : c->Report();
}

TfrxReportPage* TfrxComponent::Page() const {
    const TfrxComponent* c = this;
    while (c) {
        if (auto* p = dynamic_cast<const TfrxReportPage*>(c)) return const_cast<TfrxReportPage*>(p);
        c = c->FParent;
    }
    return nullptr;
}

void TfrxComponent::SetBounds(double left, double top, double width, double height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}

void TfrxView::DefineProperties(TfrxPropVisitor& v) {
    TfrxComponent::DefineProperties(v);
    v.Prop(QStringLiteral("DataSet"), DataSetName);
    v.Prop(QStringLiteral("DataField"), DataField);
    Frame.DefineProperties(v, QStringLiteral("Frame"));
    v.Prop(QStringLiteral("Color"), Color);
    static const QStringList shifts{QStringLiteral("smDontShift"), QStringLiteral("smAlways"),
                                    QStringLiteral("smWhenOverlapped")};
    v.Enum(QStringLiteral("ShiftMode"), ShiftMode, shifts);
}

TfrxDataSet* TfrxView::DataSet() const {
    return FDataSet;
}
void TfrxView::SetDataSet(TfrxDataSet* ds) {
    FDataSet = ds;
    DataSetName = ds ? ds->UserName : QString();
}

void TfrxMemoView::DefineProperties(TfrxPropVisitor& v) {
    TfrxView::DefineProperties(v);
    v.Prop(QStringLiteral("Text"), Text);
    Font.DefineProperties(v, QStringLiteral("Font"));
    static const QStringList h{QStringLiteral("haLeft"), QStringLiteral("haRight"),
                               QStringLiteral("haCenter"), QStringLiteral("haBlock")};
    static const QStringList va{QStringLiteral("vaTop"), QStringLiteral("vaBottom"),
                                QStringLiteral("vaCenter")};
    static const QStringList st{QStringLiteral("smDontStretch"), QStringLiteral("smActualHeight"),
                                QStringLiteral("smMaxHeight")};
    v.Enum(QStringLiteral("HAlign"), HAlign, h);
    v.Enum(QStringLiteral("VAlign"), VAlign, va);
    v.Enum(QStringLiteral("StretchMode"), StretchMode, st);
    DisplayFormat.DefineProperties(v, QStringLiteral("DisplayFormat"));
    v.Prop(QStringLiteral("WordWrap"), WordWrap);
    v.Prop(QStringLiteral("AllowExpressions"), AllowExpressions);
    v.Prop(QStringLiteral("GapX"), GapX);
    v.Prop(QStringLiteral("GapY"), GapY);
}

void TfrxPictureView::DefineProperties(TfrxPropVisitor& v) {
    TfrxView::DefineProperties(v);
    v.Prop(QStringLiteral("Picture"), Picture);
    v.Prop(QStringLiteral("FileLink"), FileLink);
    v.Prop(QStringLiteral("Center"), Center);
    v.Prop(QStringLiteral("Stretched"), Stretched);
    v.Prop(QStringLiteral("KeepAspectRatio"), KeepAspectRatio);
}

bool TfrxBand::AcceptsChild(const TfrxComponent* child) const {
    return dynamic_cast<const TfrxView*>(child) != nullptr;
}

void TfrxBand::DefineProperties(TfrxPropVisitor& v) {
    TfrxComponent::DefineProperties(v);
    v.Prop(QStringLiteral("Stretched"), Stretched);
    v.Prop(QStringLiteral("StartNewPage"), StartNewPage);
}

void TfrxPageHeader::DefineProperties(TfrxPropVisitor& v) {
    TfrxBand::DefineProperties(v);
    v.Prop(QStringLiteral("PrintOnFirstPage"), PrintOnFirstPage);
}

void TfrxPageFooter::DefineProperties(TfrxPropVisitor& v) {
    TfrxBand::DefineProperties(v);
    v.Prop(QStringLiteral("PrintOnFirstPage"), PrintOnFirstPage);
    v.Prop(QStringLiteral("PrintOnLastPage"), PrintOnLastPage);
}

void TfrxHeader::DefineProperties(TfrxPropVisitor& v) {
    TfrxBand::DefineProperties(v);
    v.Prop(QStringLiteral("ReprintOnNewPage"), ReprintOnNewPage);
}

void TfrxDataBand::DefineProperties(TfrxPropVisitor& v) {
    TfrxBand::DefineProperties(v);
    v.Prop(QStringLiteral("DataSet"), DataSetName);
    v.Prop(QStringLiteral("RowCount"), RowCount);
}

TfrxDataSet* TfrxDataBand::DataSet() const {
    return FDataSet;
}
void TfrxDataBand::SetDataSet(TfrxDataSet* ds) {
    FDataSet = ds;
    DataSetName = ds ? ds->UserName : QString();
}

// ---------------------------------------------------------------------------------------------------------------
// Page

TfrxReportPage::TfrxReportPage(TfrxReport* report) : TfrxComponent(nullptr), FReport(report) {
    if (report) report->FPages.emplace_back(this);
}

TfrxReportPage::~TfrxReportPage() {
    if (FReport) {
        auto& list = FReport->FPages;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->get() == this) {
                it->release();
                list.erase(it);
                break;
            }
    }
}

bool TfrxReportPage::AcceptsChild(const TfrxComponent* child) const {
    return dynamic_cast<const TfrxBand*>(child) != nullptr;
}

void TfrxReportPage::DefineProperties(TfrxPropVisitor& v) {
    v.Prop(QStringLiteral("Name"), FName);
    v.Prop(QStringLiteral("Visible"), Visible);
    v.Prop(QStringLiteral("PaperSize"), PaperSize);
    v.Prop(QStringLiteral("PaperWidth"), PaperWidth);
    v.Prop(QStringLiteral("PaperHeight"), PaperHeight);
    static const QStringList o{QStringLiteral("poPortrait"), QStringLiteral("poLandscape")};
    v.Enum(QStringLiteral("Orientation"), FOrientation, o);
    v.Prop(QStringLiteral("LeftMargin"), LeftMargin);
    v.Prop(QStringLiteral("RightMargin"), RightMargin);
    v.Prop(QStringLiteral("TopMargin"), TopMargin);
    v.Prop(QStringLiteral("BottomMargin"), BottomMargin);
    v.Prop(QStringLiteral("TitleBeforeHeader"), TitleBeforeHeader);
}

void TfrxReportPage::SetPaperSize(int code) {
    double w = 0, h = 0;
    switch (code) {
    case 1:
        w = 215.9;
        h = 279.4;
        break; // Letter
    case 5:
        w = 215.9;
        h = 355.6;
        break; // Legal
    case 8:
        w = 297;
        h = 420;
        break; // A3
    case 9:
        w = 210;
        h = 297;
        break; // A4
    case 11:
        w = 148;
        h = 210;
        break; // A5
    default:
        PaperSize = 256;
        return; // custom: width and height stay as they are
    }
    PaperSize = code;
    if (FOrientation == poLandscape) std::swap(w, h);
    PaperWidth = w;
    PaperHeight = h;
}

void TfrxReportPage::SetOrientation(TPrinterOrientation o) {
    if (o == FOrientation) return;
    FOrientation = o;
    std::swap(PaperWidth, PaperHeight);
}

QList<TfrxBand*> TfrxReportPage::Bands() const {
    QList<TfrxBand*> out;
    for (int i = 0; i < ObjectsCount(); ++i)
        if (auto* b = dynamic_cast<TfrxBand*>(Objects(i))) out << b;
    return out;
}

TfrxBand* TfrxReportPage::FindBand(const QString& className) const {
    for (TfrxBand* b : Bands())
        if (b->ClassName() == className) return b;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Datasets

namespace {
QList<TfrxDataSet*>& liveDataSets() {
    static QList<TfrxDataSet*> list;
    return list;
}
} // namespace

TfrxDataSet::TfrxDataSet(QObject* owner) : TComponent(owner) {
    liveDataSets() << this;
}
TfrxDataSet::~TfrxDataSet() {
    liveDataSets().removeAll(this);
}
QList<TfrxDataSet*> TfrxDataSet::AllDataSets() {
    return liveDataSets();
}

bool TfrxDataSet::HasField(const QString& field) const {
    return GetFieldList().contains(field, Qt::CaseInsensitive);
}

bool TfrxDataSet::IsBlobField(const QString& field) const {
    return GetValue(field).IsBytes();
}

QByteArray TfrxDataSet::GetBlob(const QString& field) const {
    Variant v = GetValue(field);
    if (v.IsBytes()) return v.AsBytes();
    if (v.IsText()) return v.AsString().toUtf8();
    return {};
}

TfrxUserDataSet::TfrxUserDataSet(QObject* owner) : TfrxDataSet(owner) {}
TfrxUserDataSet::~TfrxUserDataSet() = default;

void TfrxUserDataSet::First() {
    FRecNo = 0;
    CallEvent(OnFirst, this);
}

void TfrxUserDataSet::Next() {
    ++FRecNo;
    CallEvent(OnNext, this);
}

bool TfrxUserDataSet::Eof() const {
    if (RangeEnd == reCount) return FRecNo >= RangeEndCount;
    bool eof = false;
    if (OnCheckEOF) OnCheckEOF(const_cast<TfrxUserDataSet*>(this), eof);
    return eof;
}

Variant TfrxUserDataSet::GetValue(const QString& field) const {
    Variant v;
    QString name = field;
    for (const QString& f : Fields)
        if (f.compare(field, Qt::CaseInsensitive) == 0) name = f;
    if (OnGetValue) OnGetValue(name, v);
    return v;
}

// ---------------------------------------------------------------------------------------------------------------
// Variables and the dataset list

int TfrxVariables::IndexOf(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TfrxVariables::AddVariable(const QString& category, const QString& name, const Variant& value) {
    QString cat = category;
    if (!cat.isEmpty() && !cat.startsWith(QLatin1Char(' '))) cat.prepend(QLatin1Char(' '));
    int existing = IndexOf(name);
    if (existing >= 0) {
        FItems[existing].Value = value;
        return;
    }
    if (cat.isEmpty()) {
        FItems.push_back({name, value});
        return;
    }
    int c = IndexOf(cat);
    if (c < 0) {
        FItems.push_back({cat, Variant()});
        FItems.push_back({name, value});
        return;
    }
    int at = c + 1;
    while (at < Count() && !FItems[at].IsCategory())
        ++at;
    FItems.insert(FItems.begin() + at, TfrxVariable{name, value});
}

Variant TfrxVariables::Get(const QString& name) const {
    int i = IndexOf(name);
    return i >= 0 ? FItems[i].Value : Variant();
}

void TfrxVariables::Set(const QString& name, const Variant& value) {
    (*this)[name] = value;
}

Variant& TfrxVariables::operator[](const QString& name) {
    int i = IndexOf(name);
    if (i < 0) {
        // A variable outside any category goes before the first category, so it is not taken for one of its.
        auto it = FItems.begin();
        while (it != FItems.end() && !it->IsCategory())
            ++it;
        it = FItems.insert(it, TfrxVariable{name, Variant()});
        return it->Value;
    }
    return FItems[i].Value;
}

void TfrxVariables::DeleteVariable(const QString& name) {
    int i = IndexOf(name);
    if (i >= 0 && !FItems[i].IsCategory()) FItems.erase(FItems.begin() + i);
}

void TfrxVariables::DeleteCategory(const QString& category) {
    QString cat = category.startsWith(QLatin1Char(' ')) ? category : QLatin1Char(' ') + category;
    int i = IndexOf(cat);
    if (i < 0) return;
    int end = i + 1;
    while (end < Count() && !FItems[end].IsCategory())
        ++end;
    FItems.erase(FItems.begin() + i, FItems.begin() + end);
}

QStringList TfrxVariables::Categories() const {
    QStringList out;
    for (const auto& v : FItems)
        if (v.IsCategory()) out << v.Name;
    return out;
}

QStringList TfrxVariables::VariablesOf(const QString& category) const {
    QStringList out;
    int i = category.isEmpty() ? 0 : IndexOf(category) + 1;
    if (!category.isEmpty() && i == 0) return out;
    for (; i < Count() && !FItems[i].IsCategory(); ++i)
        out << FItems[i].Name;
    return out;
}

void TfrxReportDataSets::Add(TfrxDataSet* ds) {
    if (!ds) return;
    for (auto& it : FItems)
        if (it.DataSet == ds || it.DataSetName.compare(ds->UserName, Qt::CaseInsensitive) == 0) {
            it.DataSet = ds;
            it.DataSetName = ds->UserName;
            return;
        }
    FItems.push_back({ds, ds->UserName});
}

void TfrxReportDataSets::AddName(const QString& userName) {
    if (!Find(userName)) FItems.push_back({nullptr, userName});
}

void TfrxReportDataSets::Remove(const QString& userName) {
    std::erase_if(FItems, [&](const TfrxDataSetItem& i) {
        return i.DataSetName.compare(userName, Qt::CaseInsensitive) == 0;
    });
}

const TfrxDataSetItem* TfrxReportDataSets::Find(const QString& userName) const {
    for (const auto& it : FItems)
        if (it.DataSetName.compare(userName, Qt::CaseInsensitive) == 0) return &it;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Report

TfrxReport::TfrxReport(QObject* owner)
    : TComponent(owner), FPreparedPages(std::make_unique<TfrxPreparedPages>()) {}

TfrxReport::~TfrxReport() {
    auto pages = std::move(FPages);
    for (auto& p : pages)
        p->FReport = nullptr;
}

TfrxComponent* TfrxReport::FindObject(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (const auto& p : FPages)
        for (TfrxComponent* c : p->AllObjects())
            if (c->Name().compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

QList<TfrxComponent*> TfrxReport::AllObjects() const {
    QList<TfrxComponent*> out;
    for (const auto& p : FPages)
        out += p->AllObjects();
    return out;
}

QString TfrxReport::MakeUniqueName(const QString& prefix) const {
    // The names in use gathered once: a report built in code names each of its many objects this way.
    QSet<QString> taken;
    for (TfrxComponent* c : AllObjects())
        if (!c->Name().isEmpty()) taken.insert(c->Name().toCaseFolded());
    for (int n = 1;; ++n) {
        QString name = prefix + QString::number(n);
        if (!taken.contains(name.toCaseFolded())) return name;
    }
}

void TfrxReport::Clear() {
    auto pages = std::move(FPages);
    for (auto& p : pages)
        p->FReport = nullptr;
    pages.clear();
    FDataSets.Clear();
    FVariables.Clear();
}

TfrxDataSet* TfrxReport::GetDataSet(const QString& userName) const {
    if (userName.isEmpty()) return nullptr;
    auto same = [&](const TfrxDataSet* d) { return d->UserName.compare(userName, Qt::CaseInsensitive) == 0; };
    if (const TfrxDataSetItem* it = FDataSets.Find(userName); it && it->DataSet) return it->DataSet;
    if (QObject* o = Owner())
        for (TfrxDataSet* d : ComponentsOfType<TfrxDataSet>(o))
            if (same(d)) return d;
    for (TfrxDataSet* d : TfrxDataSet::AllDataSets())
        if (same(d)) return d;
    return nullptr;
}

namespace {

// "function Name(a: Type; b, c: Type): Result;" or "procedure Name(...)"; the parameter list is optional.
TfrxFunctionInfo ReadDeclaration(const QString& declaration, const QString& category,
                                 const QString& description) {
    static const QRegularExpression re(
        QStringLiteral(
            R"(^\s*(function|procedure)\s+([A-Za-z_]\w*)\s*(?:\(([^)]*)\))?\s*(?::\s*(\w+))?\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = re.match(declaration);
    if (!m.hasMatch())
        throw EfrxError(QStringLiteral("Declaración de función inválida: %1").arg(declaration));
    TfrxFunctionInfo f;
    f.Declaration = declaration;
    f.Category = category;
    f.Description = description;
    f.Name = m.captured(2);
    f.ResultType = m.captured(4);
    const QString params = m.captured(3).trimmed();
    if (!params.isEmpty())
        for (const QString& group : params.split(QLatin1Char(';'))) {
            QStringList parts = group.split(QLatin1Char(':'));
            QString type = parts.size() > 1 ? parts[1].trimmed() : QString();
            QString names = parts[0];
            names.remove(QRegularExpression(QStringLiteral(R"(\b(const|var|out)\b)"),
                                            QRegularExpression::CaseInsensitiveOption));
            for (const QString& n : names.split(QLatin1Char(','))) {
                if (n.trimmed().isEmpty()) continue;
                f.ParamNames << n.trimmed();
                f.ParamTypes << type;
            }
        }
    return f;
}

struct TGlobalFunction {
    TfrxFunctionInfo Info;
    std::function<Variant(Variant&)> Answer;
};

// A list, so that the addresses FindFunction hands out stay valid.
std::list<TGlobalFunction>& GlobalFunctions() {
    static std::list<TGlobalFunction> functions;
    return functions;
}

TGlobalFunction* FindGlobal(const QString& name) {
    for (TGlobalFunction& g : GlobalFunctions())
        if (g.Info.Name.compare(name, Qt::CaseInsensitive) == 0) return &g;
    return nullptr;
}

} // namespace

void frxAddGlobalFunction(const QString& declaration, const QString& category, const QString& description,
                          std::function<Variant(Variant& Params)> answer) {
    TfrxFunctionInfo f = ReadDeclaration(declaration, category, description);
    if (TGlobalFunction* old = FindGlobal(f.Name)) {
        old->Info = std::move(f);
        old->Answer = std::move(answer);
        return;
    }
    GlobalFunctions().push_back({std::move(f), std::move(answer)});
}

const std::function<Variant(Variant& Params)>* frxGlobalFunctionAnswer(const QString& name) {
    TGlobalFunction* g = FindGlobal(name);
    return g ? &g->Answer : nullptr;
}

void TfrxReport::AddFunction(const QString& declaration, const QString& category,
                             const QString& description) {
    TfrxFunctionInfo f = ReadDeclaration(declaration, category, description);
    for (auto& old : FFunctions)
        if (old.Name.compare(f.Name, Qt::CaseInsensitive) == 0) {
            old = f;
            return;
        }
    FFunctions << f;
}

QList<TfrxFunctionInfo> TfrxReport::AllFunctions() const {
    QList<TfrxFunctionInfo> out = FFunctions;
    for (const TGlobalFunction& g : GlobalFunctions()) {
        bool own = false;
        for (const auto& f : FFunctions)
            own = own || f.Name.compare(g.Info.Name, Qt::CaseInsensitive) == 0;
        if (!own) out << g.Info;
    }
    return out;
}

const TfrxFunctionInfo* TfrxReport::FindFunction(const QString& name) const {
    for (const auto& f : FFunctions)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0) return &f;
    const TGlobalFunction* g = FindGlobal(name);
    return g ? &g->Info : nullptr;
}

void TfrxReport::DefineProperties(TfrxPropVisitor& v) {
    v.Prop(QStringLiteral("ScriptLanguage"), ScriptLanguage);
    v.Prop(QStringLiteral("PrintOptions.Printer"), PrintOptions.Printer);
    v.Prop(QStringLiteral("PrintOptions.Copies"), PrintOptions.Copies);
    v.Prop(QStringLiteral("PrintOptions.ShowDialog"), PrintOptions.ShowDialog);
    v.Prop(QStringLiteral("PreviewOptions.Buttons"), PreviewOptions.Buttons);
    v.Prop(QStringLiteral("PreviewOptions.AllowEdit"), PreviewOptions.AllowEdit);
    v.Prop(QStringLiteral("PreviewOptions.Modal"), PreviewOptions.Modal);
    v.Prop(QStringLiteral("PreviewOptions.Zoom"), PreviewOptions.Zoom);
    v.Prop(QStringLiteral("EngineOptions.DoublePass"), EngineOptions.DoublePass);
    v.Prop(QStringLiteral("ReportOptions.Name"), ReportOptions.Name);
    v.Prop(QStringLiteral("ReportOptions.Description"), ReportOptions.Description);
    v.Prop(QStringLiteral("ReportOptions.Author"), ReportOptions.Author);
}

// ---------------------------------------------------------------------------------------------------------------
// Factory

namespace {
using Maker = std::unique_ptr<TfrxComponent> (*)();
template <class T> std::unique_ptr<TfrxComponent> make() {
    return std::make_unique<T>();
}
const std::map<QString, Maker>& makers() {
    static const std::map<QString, Maker> m{
        {QStringLiteral("TfrxReportPage"),
         [] { return std::unique_ptr<TfrxComponent>(new TfrxReportPage()); }},
        {QStringLiteral("TfrxReportTitle"), make<TfrxReportTitle>},
        {QStringLiteral("TfrxReportSummary"), make<TfrxReportSummary>},
        {QStringLiteral("TfrxPageHeader"), make<TfrxPageHeader>},
        {QStringLiteral("TfrxPageFooter"), make<TfrxPageFooter>},
        {QStringLiteral("TfrxHeader"), make<TfrxHeader>},
        {QStringLiteral("TfrxFooter"), make<TfrxFooter>},
        {QStringLiteral("TfrxMasterData"), make<TfrxMasterData>},
        {QStringLiteral("TfrxMemoView"), make<TfrxMemoView>},
        {QStringLiteral("TfrxPictureView"), make<TfrxPictureView>},
        {QStringLiteral("TfrxLineView"), make<TfrxLineView>},
    };
    return m;
}
} // namespace

std::unique_ptr<TfrxComponent> frxCreateObject(const QString& className) {
    auto it = makers().find(className);
    return it == makers().end() ? nullptr : it->second();
}

QStringList frxObjectClasses() {
    QStringList out;
    for (const auto& [name, maker] : makers())
        out << name;
    return out;
}
