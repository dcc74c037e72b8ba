#include "frxDBSet.h"

#include "DB.h"

TfrxDBDataset::TfrxDBDataset(QObject* owner) : TfrxDataSet(owner) {}
TfrxDBDataset::~TfrxDBDataset() = default;

TDataSet* TfrxDBDataset::DataSet() const {
    return FDataSet;
}
void TfrxDBDataset::SetDataSet(TDataSet* ds) {
    FDataSet = ds;
}
TDataSource* TfrxDBDataset::DataSource() const {
    return FDataSource;
}
void TfrxDBDataset::SetDataSource(TDataSource* ds) {
    FDataSource = ds;
}

TDataSet* TfrxDBDataset::source() const {
    if (FDataSet) return FDataSet;
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TfrxDBDataset::Initialize() {
    TDataSet* ds = source();
    if (!ds)
        throw EfrxError(
            QStringLiteral("El conjunto de datos del reporte \"%1\" no está enlazado a ningún dataset.")
                .arg(UserName));
    if (!ds->Active()) ds->Open();
}

void TfrxDBDataset::Finalize() {
    if (TDataSet* ds = source(); ds && CloseDataSource) ds->Close();
}

void TfrxDBDataset::First() {
    FRecNo = 0;
    if (TDataSet* ds = source()) ds->First();
}

void TfrxDBDataset::Next() {
    ++FRecNo;
    if (TDataSet* ds = source()) ds->Next();
}

bool TfrxDBDataset::Eof() const {
    TDataSet* ds = source();
    return !ds || !ds->Active() || ds->Eof();
}

TField* TfrxDBDataset::field(const QString& name) const {
    TDataSet* ds = source();
    TField* f = ds ? ds->FindField(name) : nullptr;
    return f && (!FieldAllowed || FieldAllowed(f->FieldName())) ? f : nullptr;
}

QStringList TfrxDBDataset::GetFieldList() const {
    QStringList names;
    if (TDataSet* ds = source()) ds->GetFieldNames(names);
    if (FieldAllowed) names.removeIf([this](const QString& n) { return !FieldAllowed(n); });
    return names;
}

bool TfrxDBDataset::HasField(const QString& name) const {
    return field(name) != nullptr;
}

Variant TfrxDBDataset::GetValue(const QString& name) const {
    TDataSet* ds = source();
    if (!ds || !ds->Active()) return {};
    TField* f = field(name);
    return f ? f->Value() : Variant();
}

QString TfrxDBDataset::GetDisplayLabel(const QString& name) const {
    TField* f = field(name);
    return f ? f->DisplayLabel() : name;
}

bool TfrxDBDataset::IsBlobField(const QString& name) const {
    TField* f = field(name);
    return f && dynamic_cast<TBlobField*>(f) && !dynamic_cast<TMemoField*>(f);
}

QByteArray TfrxDBDataset::GetBlob(const QString& name) const {
    TDataSet* ds = source();
    if (!ds || !ds->Active()) return {};
    TField* f = field(name);
    if (!f || f->IsNull()) return {};
    return f->GetAsBytes();
}
