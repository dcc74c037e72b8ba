#pragma once
// A report dataset over a runtime dataset: the report reads its current row and moves it through its rows.
#include "frxClass.h"

#include <QPointer>

class TDataSet;
class TDataSource;
class TField;

class FRX_EXPORT TfrxDBDataset : public TfrxDataSet {
    Q_OBJECT
public:
    explicit TfrxDBDataset(QObject* owner = nullptr);
    ~TfrxDBDataset() override;

    TDataSet* DataSet() const;
    void SetDataSet(TDataSet* ds);
    // Binding through a data source reads the source's dataset at the moment the report asks for it.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* ds);

    // Opened for the report when it is closed; closed afterwards only when this is set.
    bool CloseDataSource = false;
    // When set, the fields it refuses are not there for the report: not listed, not read, unknown to its
    // expressions (the screen keeps its audit columns from who may not see them).
    std::function<bool(const QString& field)> FieldAllowed;

    void Initialize() override;
    void Finalize() override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    QStringList GetFieldList() const override;
    Variant GetValue(const QString& field) const override;
    bool HasField(const QString& field) const override;
    QString GetDisplayLabel(const QString& field) const override;
    bool IsBlobField(const QString& field) const override;
    QByteArray GetBlob(const QString& field) const override;

private:
    TDataSet* source() const;
    TField* field(const QString& name) const;
    QPointer<TDataSet> FDataSet;
    QPointer<TDataSource> FDataSource;
};
