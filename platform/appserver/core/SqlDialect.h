#pragma once
// The engine-specific SQL, one class per engine: column types, markers, null-safe comparison, DDL details.
#include "Schema.h"

#include <QString>
#include <QStringList>

class TSqlDialect {
public:
    virtual ~TSqlDialect() = default;
    virtual QString Placeholder(int n) const = 0; // 1-based
    virtual QString ColumnType(const TColumnDef& c) const = 0;
    // "a IS ?" style comparison that treats two nulls as equal.
    virtual QString NullSafeEquals(const QString& column, const QString& marker) const = 0;
    virtual QStringList CreateTable(const TTableDef& t) const;
    virtual QStringList CreateIndexes(const TTableDef& t) const;
    // Query answering whether the schema exists already: one row when it does.
    virtual QString SchemaProbe() const = 0;
    // A column check the engine does not do by itself (SQLite ignores VARCHAR sizes).
    virtual QString SizeCheck(const TColumnDef& c) const { return {}; }
    // The real table, past the session's company fence (SQLite's views of the same name).
    virtual QString RealTable(const QString& table) const { return table; }
};

class TSqliteDialect : public TSqlDialect {
public:
    QString Placeholder(int n) const override { return QStringLiteral("?%1").arg(n); }
    QString ColumnType(const TColumnDef& c) const override;
    QString NullSafeEquals(const QString& column, const QString& marker) const override {
        return column + QStringLiteral(" IS ") + marker;
    }
    QString SchemaProbe() const override;
    QString SizeCheck(const TColumnDef& c) const override;
    QString RealTable(const QString& table) const override { return QStringLiteral("main.") + table; }
};

class TPgDialect : public TSqlDialect {
public:
    QString Placeholder(int n) const override { return QStringLiteral("$%1").arg(n); }
    QString ColumnType(const TColumnDef& c) const override;
    QString NullSafeEquals(const QString& column, const QString& marker) const override {
        return column + QStringLiteral(" IS NOT DISTINCT FROM ") + marker;
    }
    QString SchemaProbe() const override;
};
