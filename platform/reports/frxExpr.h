#pragma once
// Expressions inside "[...]" of a memo text: dataset fields (QryDatos."FIELD"), variables, the system values
// PAGE#, TOTALPAGES#, LINE#, DATE and TIME, aggregates over a data band (SUM, COUNT, AVG, MIN, MAX), calls of
// built-in and registered functions, literals and the usual operators. An expression only reads values: it
// can neither assign nor reach anything but what its host answers.
#include "frxClass.h"

#include <memory>
#include <optional>
#include <vector>

// A malformed or failing expression; the message says what is wrong, in words a user can read.
RT_DECLARE_EXCEPTION(EfrxExprError, EfrxError)

class TfrxExpr;

// What an expression reaches while it is evaluated.
class FRX_EXPORT TfrxExprHost {
public:
    virtual ~TfrxExprHost();
    virtual Variant GetField(const QString& dataset, const QString& field) = 0;
    // Variables and system names; raise EfrxExprError for a name nobody knows.
    virtual Variant GetIdentifier(const QString& name) = 0;
    // Registered functions; nullopt when the name is none of them (the built-ins are tried next).
    virtual std::optional<Variant> CallFunction(const QString& name, const std::vector<Variant>& args) = 0;
    virtual Variant GetAggregate(int id) = 0;
};

// Told about each aggregate while an expression is parsed; returns the id the expression will ask for.
class FRX_EXPORT TfrxAggregateSink {
public:
    virtual ~TfrxAggregateSink();
    virtual int AddAggregate(const QString& function, std::shared_ptr<const TfrxExpr> argument,
                             const QString& bandName, int flags) = 0;
};

class FRX_EXPORT TfrxExpr {
public:
    // EfrxExprError on a syntax error. Without a sink, aggregates are refused.
    static std::shared_ptr<const TfrxExpr> Parse(const QString& text, TfrxAggregateSink* sink = nullptr);
    // EfrxExprError on a failure (unknown name, wrong types, division by zero, a function that raised).
    Variant Evaluate(TfrxExprHost& host) const;
    bool UsesTotalPages() const { return FUsesTotalPages; }

    struct Node;
    ~TfrxExpr();
    TfrxExpr();
    static std::shared_ptr<TfrxExpr> Make(std::unique_ptr<Node> root, bool usesTotalPages);

private:
    std::unique_ptr<Node> FRoot;
    bool FUsesTotalPages = false;
};

// A memo text cut into literal pieces and "[...]" expressions.
class FRX_EXPORT TfrxTextTemplate {
public:
    struct Part {
        QString Literal;                      // text, or the source of the expression
        std::shared_ptr<const TfrxExpr> Expr; // null for a literal or a malformed expression
        QString Error;                        // why the expression could not be read
    };
    static TfrxTextTemplate Parse(const QString& text, TfrxAggregateSink* sink = nullptr);
    // Each expression's value goes through format; a failing one prints its error marker.
    QString Evaluate(TfrxExprHost& host, const std::function<QString(const Variant&)>& format) const;
    bool UsesTotalPages() const { return FUsesTotalPages; }
    bool IsLiteral() const {
        return FParts.empty() || (FParts.size() == 1 && !FParts[0].Expr && FParts[0].Error.isEmpty());
    }

    std::vector<Part> FParts;

private:
    bool FUsesTotalPages = false;
};

// The marker printed in place of an expression that cannot be read or evaluated.
FRX_EXPORT QString frxErrorMarker(const QString& detail);
// A value as a memo prints it without a display format.
FRX_EXPORT QString frxValueToText(const Variant& v);
// A value through a display format.
FRX_EXPORT QString frxFormatValue(const Variant& v, const TfrxDisplayFormat& format);
