#include "frxExpr.h"

#include <cmath>

TfrxExprHost::~TfrxExprHost() = default;
TfrxAggregateSink::~TfrxAggregateSink() = default;

QString frxErrorMarker(const QString& detail) {
    return QStringLiteral("[Error: %1]").arg(detail);
}

QString frxValueToText(const Variant& v) {
    switch (v.VarType()) {
    case varEmpty:
    case varNull:
        return {};
    case varDouble:
        return FloatToStr(v.AsDouble());
    case varDate: {
        TDateTime d = v.AsDateTime();
        if (d.TimePart().Val == 0) return DateToStr(d);
        if (d.DatePart().Val == 0) return TimeToStr(d);
        return DateTimeToStr(d);
    }
    case varBoolean:
        return v.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        if (v.IsBytes()) return {};
        return v.AsString();
    }
}

QString frxFormatValue(const Variant& v, const TfrxDisplayFormat& format) {
    if (v.IsNull() || v.IsEmpty()) return {};
    try {
        switch (format.Kind) {
        case fkNumeric:
            if (format.FormatStr.isEmpty()) break;
            if (v.IsNumeric() || v.IsText()) return FormatFloat(format.FormatStr, v.AsDouble());
            break;
        case fkDateTime:
            if (format.FormatStr.isEmpty()) break;
            return FormatDateTime(format.FormatStr, v.AsDateTime());
        case fkBoolean: {
            // "Sí,No": the text for true, then for false.
            QStringList parts = format.FormatStr.split(QLatin1Char(','));
            if (parts.size() == 2) return v.AsBoolean() ? parts[0] : parts[1];
            break;
        }
        case fkText:
            break;
        }
    } catch (const Exception&) {
        // A value the format does not fit prints as it is.
    }
    return frxValueToText(v);
}

// ---------------------------------------------------------------------------------------------------------------
// Syntax tree

struct TfrxExpr::Node {
    enum Op {
        Literal,
        Field,
        Ident,
        Call,
        Aggregate,
        Neg,
        Not,
        Add,
        Sub,
        Mul,
        Div,
        IntDiv,
        Mod,
        Eq,
        Ne,
        Lt,
        Le,
        Gt,
        Ge,
        And,
        Or
    };
    Op op = Literal;
    Variant value;
    QString name, name2;
    int aggregate = -1;
    std::vector<std::unique_ptr<Node>> kids;
};

TfrxExpr::TfrxExpr() = default;
TfrxExpr::~TfrxExpr() = default;

namespace {

using Node = TfrxExpr::Node;

enum TokKind { tEnd, tNumber, tString, tQuoted, tIdent, tOp };

struct Token {
    TokKind kind = tEnd;
    QString text;
    Variant value;
    int pos = 0;
};

class Lexer {
public:
    explicit Lexer(const QString& s) : s(s) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            while (i < s.size() && s[i].isSpace())
                ++i;
            Token t;
            t.pos = i;
            if (i >= s.size()) {
                out.push_back(t);
                return out;
            }
            QChar c = s[i];
            if (c.isDigit())
                number(t);
            else if (c == QLatin1Char('\''))
                quoted(t, QLatin1Char('\''), tString);
            else if (c == QLatin1Char('"'))
                quoted(t, QLatin1Char('"'), tQuoted);
            else if (c.isLetter() || c == QLatin1Char('_'))
                ident(t);
            else
                op(t);
            out.push_back(t);
        }
    }

private:
    [[noreturn]] void fail(const QString& what) const { throw EfrxExprError(what); }

    void number(Token& t) {
        int start = i;
        while (i < s.size() && s[i].isDigit())
            ++i;
        bool real = false;
        if (i + 1 < s.size() && s[i] == QLatin1Char('.') && s[i + 1].isDigit()) {
            real = true;
            ++i;
            while (i < s.size() && s[i].isDigit())
                ++i;
        }
        if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
            int save = i++;
            if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
            if (i < s.size() && s[i].isDigit()) {
                real = true;
                while (i < s.size() && s[i].isDigit())
                    ++i;
            } else {
                i = save;
            }
        }
        QString text = s.mid(start, i - start);
        if (i < s.size() && (s[i].isLetter() || s[i] == QLatin1Char('_')))
            fail(QStringLiteral("número mal formado «%1»").arg(text + s[i]));
        t.kind = tNumber;
        t.text = text;
        bool ok = false;
        if (!real) {
            qint64 v = text.toLongLong(&ok);
            if (ok) {
                t.value = v >= INT_MIN && v <= INT_MAX ? Variant(static_cast<int>(v)) : Variant(v);
                return;
            }
        }
        t.value = Variant(text.toDouble(&ok));
        if (!ok) fail(QStringLiteral("número mal formado «%1»").arg(text));
    }

    void quoted(Token& t, QChar q, TokKind kind) {
        ++i;
        QString v;
        for (;;) {
            if (i >= s.size())
                fail(kind == tString ? QStringLiteral("falta cerrar el texto con '")
                                     : QStringLiteral("falta cerrar el nombre con \""));
            if (s[i] == q) {
                if (i + 1 < s.size() && s[i + 1] == q) {
                    v += q;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            v += s[i++];
        }
        t.kind = kind;
        t.text = v;
        t.value = Variant(v);
    }

    void ident(Token& t) {
        int start = i;
        while (i < s.size() &&
               (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_') || s[i] == QLatin1Char('#')))
            ++i;
        t.kind = tIdent;
        t.text = s.mid(start, i - start);
    }

    void op(Token& t) {
        static const QStringList two{QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
        QString pair = s.mid(i, 2);
        if (two.contains(pair)) {
            t.kind = tOp;
            t.text = pair;
            i += 2;
            return;
        }
        static const QString one = QStringLiteral("()+-*/=<>,.");
        if (!one.contains(s[i])) fail(QStringLiteral("carácter inesperado «%1»").arg(s[i]));
        t.kind = tOp;
        t.text = s[i++];
    }

    const QString& s;
    int i = 0;
};

bool isKeyword(const Token& t, const char* kw) {
    return t.kind == tIdent && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
}

bool isAggregate(const QString& name) {
    static const QStringList names{QStringLiteral("SUM"), QStringLiteral("COUNT"), QStringLiteral("AVG"),
                                   QStringLiteral("MIN"), QStringLiteral("MAX")};
    return names.contains(name.toUpper());
}

class Parser {
public:
    Parser(const QString& src, TfrxAggregateSink* sink) : src(src), toks(Lexer(src).run()), sink(sink) {}

    std::unique_ptr<Node> parseAll(bool& usesTotalPages) {
        if (peek().kind == tEnd) fail(QStringLiteral("expresión vacía"));
        auto n = parseOr();
        if (peek().kind != tEnd) fail(QStringLiteral("sobra «%1»").arg(peek().text));
        usesTotalPages = totalPages;
        return n;
    }

private:
    [[noreturn]] void fail(const QString& what) const { throw EfrxExprError(what); }
    const Token& peek() const { return toks[pos]; }
    const Token& take() { return toks[pos < toks.size() - 1 ? pos++ : pos]; }
    bool isOp(const char* op) const { return peek().kind == tOp && peek().text == QLatin1String(op); }
    void expect(const char* op) {
        if (!isOp(op)) {
            if (peek().kind == tEnd) fail(QStringLiteral("falta «%1»").arg(QLatin1String(op)));
            fail(QStringLiteral("se esperaba «%1» y se encontró «%2»").arg(QLatin1String(op), peek().text));
        }
        take();
    }

    static std::unique_ptr<Node> binary(Node::Op op, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->kids.push_back(std::move(a));
        n->kids.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<Node> parseOr() {
        auto a = parseAnd();
        while (isKeyword(peek(), "or")) {
            take();
            a = binary(Node::Or, std::move(a), parseAnd());
        }
        return a;
    }

    std::unique_ptr<Node> parseAnd() {
        auto a = parseCmp();
        while (isKeyword(peek(), "and")) {
            take();
            a = binary(Node::And, std::move(a), parseCmp());
        }
        return a;
    }

    std::unique_ptr<Node> parseCmp() {
        auto a = parseAdd();
        static const std::pair<const char*, Node::Op> ops[] = {{"=", Node::Eq}, {"<>", Node::Ne},
                                                               {"<", Node::Lt}, {"<=", Node::Le},
                                                               {">", Node::Gt}, {">=", Node::Ge}};
        for (auto [text, op] : ops)
            if (isOp(text)) {
                take();
                return binary(op, std::move(a), parseAdd());
            }
        return a;
    }

    std::unique_ptr<Node> parseAdd() {
        auto a = parseMul();
        for (;;) {
            if (isOp("+")) {
                take();
                a = binary(Node::Add, std::move(a), parseMul());
            } else if (isOp("-")) {
                take();
                a = binary(Node::Sub, std::move(a), parseMul());
            } else {
                return a;
            }
        }
    }

    std::unique_ptr<Node> parseMul() {
        auto a = parseUnary();
        for (;;) {
            Node::Op op;
            if (isOp("*"))
                op = Node::Mul;
            else if (isOp("/"))
                op = Node::Div;
            else if (isKeyword(peek(), "div"))
                op = Node::IntDiv;
            else if (isKeyword(peek(), "mod"))
                op = Node::Mod;
            else
                return a;
            take();
            a = binary(op, std::move(a), parseUnary());
        }
    }

    std::unique_ptr<Node> parseUnary() {
        if (isOp("-") || isKeyword(peek(), "not")) {
            bool neg = isOp("-");
            take();
            auto n = std::make_unique<Node>();
            n->op = neg ? Node::Neg : Node::Not;
            n->kids.push_back(parseUnary());
            return n;
        }
        if (isOp("+")) {
            take();
            return parseUnary();
        }
        return parsePrimary();
    }

    std::unique_ptr<Node> parsePrimary() {
        const Token t = take();
        auto n = std::make_unique<Node>();
        switch (t.kind) {
        case tNumber:
        case tString:
            n->op = Node::Literal;
            n->value = t.value;
            return n;
        case tQuoted:
            fail(QStringLiteral("falta el conjunto de datos antes de \"%1\"").arg(t.text));
        case tEnd:
            fail(QStringLiteral("expresión incompleta"));
        case tOp:
            if (t.text == QLatin1String("(")) {
                auto inner = parseOr();
                expect(")");
                return inner;
            }
            // <DataSet."Field">: a field written inside an expression as the designer's field list writes it.
            if (t.text == QLatin1String("<") && peek().kind == tIdent) {
                const Token ds = take();
                expect(".");
                const Token f = take();
                if (f.kind != tQuoted && f.kind != tIdent)
                    fail(QStringLiteral("falta el nombre del campo después de «%1.»").arg(ds.text));
                expect(">");
                n->op = Node::Field;
                n->name = ds.text;
                n->name2 = f.text;
                return n;
            }
            fail(QStringLiteral("operador inesperado «%1»").arg(t.text));
        case tIdent:
            break;
        }
        if (isKeyword(t, "true") || isKeyword(t, "false")) {
            n->op = Node::Literal;
            n->value = Variant(isKeyword(t, "true"));
            return n;
        }
        if (isOp(".")) {
            take();
            const Token f = take();
            if (f.kind != tQuoted && f.kind != tIdent)
                fail(QStringLiteral("falta el nombre del campo después de «%1.»").arg(t.text));
            n->op = Node::Field;
            n->name = t.text;
            n->name2 = f.text;
            return n;
        }
        if (isOp("(")) {
            take();
            if (isAggregate(t.text)) return parseAggregate(t.text.toUpper());
            n->op = Node::Call;
            n->name = t.text;
            if (!isOp(")")) {
                for (;;) {
                    n->kids.push_back(parseOr());
                    if (isOp(",")) {
                        take();
                        continue;
                    }
                    break;
                }
            }
            expect(")");
            return n;
        }
        n->op = Node::Ident;
        n->name = t.text;
        if (t.text.compare(QLatin1String("TOTALPAGES#"), Qt::CaseInsensitive) == 0) totalPages = true;
        return n;
    }

    // COUNT(Band[, flags]) and SUM|AVG|MIN|MAX(expr[, Band[, flags]]); flags 1 counts invisible bands, 2
    // keeps a running total.
    std::unique_ptr<Node> parseAggregate(const QString& fn) {
        if (!sink) fail(QStringLiteral("%1 no se puede usar aquí").arg(fn));
        std::shared_ptr<TfrxExpr> arg;
        QString band;
        int flags = 0;
        auto readBand = [&] {
            const Token b = take();
            if (b.kind != tIdent) fail(QStringLiteral("%1 necesita el nombre de una banda").arg(fn));
            band = b.text;
        };
        auto readFlags = [&] {
            const Token f = take();
            if (f.kind != tNumber || f.value.VarType() != varInteger)
                fail(QStringLiteral("las opciones de %1 deben ser un número entero").arg(fn));
            flags = f.value.AsInteger();
        };
        if (fn == QLatin1String("COUNT")) {
            readBand();
        } else {
            arg = TfrxExpr::Make(parseOr(), false);
            if (isOp(",")) {
                take();
                readBand();
            }
        }
        if (isOp(",")) {
            take();
            readFlags();
        }
        expect(")");
        auto n = std::make_unique<Node>();
        n->op = Node::Aggregate;
        n->name = fn;
        n->aggregate = sink->AddAggregate(fn, arg, band, flags);
        return n;
    }

    const QString& src;
    std::vector<Token> toks;
    size_t pos = 0;
    TfrxAggregateSink* sink;
    bool totalPages = false;
};

// ---------------------------------------------------------------------------------------------------------------
// Evaluation

double num(const Variant& v) {
    if (v.IsEmpty()) return 0;
    return v.AsDouble();
}

bool bothOrdinal(const Variant& a, const Variant& b) {
    auto ord = [](const Variant& v) { return v.IsOrdinal() && v.VarType() != varBoolean; };
    return ord(a) && ord(b);
}

Variant arith(Node::Op op, const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    if (op == Node::Add && (a.IsText() || b.IsText())) return Variant(frxValueToText(a) + frxValueToText(b));
    if (op == Node::Add && (a.VarType() == varDate || b.VarType() == varDate))
        return Variant(TDateTime(num(a) + num(b)));
    switch (op) {
    case Node::Add:
        if (bothOrdinal(a, b)) return Variant(a.AsInt64() + b.AsInt64());
        return Variant(num(a) + num(b));
    case Node::Sub:
        if (bothOrdinal(a, b)) return Variant(a.AsInt64() - b.AsInt64());
        return Variant(num(a) - num(b));
    case Node::Mul:
        if (bothOrdinal(a, b)) return Variant(a.AsInt64() * b.AsInt64());
        return Variant(num(a) * num(b));
    case Node::Div: {
        double d = num(b);
        if (d == 0) throw EfrxExprError(QStringLiteral("división por cero"));
        return Variant(num(a) / d);
    }
    case Node::IntDiv:
    case Node::Mod: {
        qint64 d = b.AsInt64();
        if (d == 0) throw EfrxExprError(QStringLiteral("división por cero"));
        return Variant(op == Node::IntDiv ? a.AsInt64() / d : a.AsInt64() % d);
    }
    default:
        return {};
    }
}

Variant normalize(Variant v) {
    // Integer results that fit are kept as integers, as the rest of the system expects them.
    if (v.VarType() == varInt64) {
        qint64 i = v.AsInt64();
        if (i >= INT_MIN && i <= INT_MAX) return Variant(static_cast<int>(i));
    }
    return v;
}

void checkArgs(const QString& name, const std::vector<Variant>& a, size_t min, size_t max) {
    if (a.size() < min || a.size() > max)
        throw EfrxExprError(QStringLiteral("número de parámetros incorrecto para %1").arg(name));
}

std::optional<Variant> builtin(const QString& fname, const std::vector<Variant>& a) {
    const QString n = fname.toUpper();
    auto s = [&](size_t i) { return frxValueToText(a[i]); };
    if (n == QLatin1String("FORMATFLOAT")) {
        checkArgs(fname, a, 2, 2);
        return a[1].IsNull() ? Variant(QString()) : Variant(FormatFloat(s(0), num(a[1])));
    }
    if (n == QLatin1String("FORMATDATETIME")) {
        checkArgs(fname, a, 2, 2);
        return a[1].IsNull() ? Variant(QString()) : Variant(FormatDateTime(s(0), a[1].AsDateTime()));
    }
    if (n == QLatin1String("UPPERCASE")) return checkArgs(fname, a, 1, 1), Variant(s(0).toUpper());
    if (n == QLatin1String("LOWERCASE")) return checkArgs(fname, a, 1, 1), Variant(s(0).toLower());
    if (n == QLatin1String("TRIM")) return checkArgs(fname, a, 1, 1), Variant(s(0).trimmed());
    if (n == QLatin1String("LENGTH"))
        return checkArgs(fname, a, 1, 1), Variant(static_cast<int>(s(0).size()));
    if (n == QLatin1String("COPY")) {
        checkArgs(fname, a, 3, 3);
        int from = a[1].AsInteger(), count = a[2].AsInteger();
        if (from < 1) from = 1;
        return Variant(count <= 0 ? QString() : s(0).mid(from - 1, count));
    }
    if (n == QLatin1String("INTTOSTR")) return checkArgs(fname, a, 1, 1), Variant(IntToStr(a[0].AsInt64()));
    if (n == QLatin1String("FLOATTOSTR")) return checkArgs(fname, a, 1, 1), Variant(FloatToStr(num(a[0])));
    if (n == QLatin1String("DATETOSTR"))
        return checkArgs(fname, a, 1, 1), Variant(DateToStr(a[0].AsDateTime()));
    if (n == QLatin1String("TIMETOSTR"))
        return checkArgs(fname, a, 1, 1), Variant(TimeToStr(a[0].AsDateTime()));
    if (n == QLatin1String("IIF")) return checkArgs(fname, a, 3, 3), a[0].AsBoolean() ? a[1] : a[2];
    if (n == QLatin1String("ROUND"))
        return checkArgs(fname, a, 1, 1), Variant(qint64(std::llround(num(a[0]))));
    if (n == QLatin1String("ABS")) {
        checkArgs(fname, a, 1, 1);
        if (bothOrdinal(a[0], a[0])) return Variant(std::llabs(a[0].AsInt64()));
        return Variant(std::fabs(num(a[0])));
    }
    return std::nullopt;
}

Variant eval(const Node& n, TfrxExprHost& host) {
    switch (n.op) {
    case Node::Literal:
        return n.value;
    case Node::Field:
        return host.GetField(n.name, n.name2);
    case Node::Ident:
        return host.GetIdentifier(n.name);
    case Node::Aggregate:
        return host.GetAggregate(n.aggregate);
    case Node::Call: {
        std::vector<Variant> args;
        for (const auto& k : n.kids)
            args.push_back(eval(*k, host));
        if (auto r = host.CallFunction(n.name, args)) return *r;
        if (auto r = builtin(n.name, args)) return normalize(*r);
        throw EfrxExprError(QStringLiteral("función desconocida «%1»").arg(n.name));
    }
    case Node::Neg: {
        Variant v = eval(*n.kids[0], host);
        if (v.IsNull()) return v;
        if (bothOrdinal(v, v)) return normalize(Variant(-v.AsInt64()));
        return Variant(-num(v));
    }
    case Node::Not:
        return Variant(!eval(*n.kids[0], host).AsBoolean());
    case Node::And:
        return Variant(eval(*n.kids[0], host).AsBoolean() && eval(*n.kids[1], host).AsBoolean());
    case Node::Or:
        return Variant(eval(*n.kids[0], host).AsBoolean() || eval(*n.kids[1], host).AsBoolean());
    case Node::Eq:
    case Node::Ne:
    case Node::Lt:
    case Node::Le:
    case Node::Gt:
    case Node::Ge: {
        Variant a = eval(*n.kids[0], host), b = eval(*n.kids[1], host);
        if (n.op == Node::Eq) return Variant(a.Equals(b));
        if (n.op == Node::Ne) return Variant(!a.Equals(b));
        int c = a.Compare(b);
        switch (n.op) {
        case Node::Lt:
            return Variant(c < 0);
        case Node::Le:
            return Variant(c <= 0);
        case Node::Gt:
            return Variant(c > 0);
        default:
            return Variant(c >= 0);
        }
    }
    default:
        return normalize(arith(n.op, eval(*n.kids[0], host), eval(*n.kids[1], host)));
    }
}

} // namespace

std::shared_ptr<TfrxExpr> TfrxExpr::Make(std::unique_ptr<Node> root, bool usesTotalPages) {
    auto e = std::make_shared<TfrxExpr>();
    e->FRoot = std::move(root);
    e->FUsesTotalPages = usesTotalPages;
    return e;
}

std::shared_ptr<const TfrxExpr> TfrxExpr::Parse(const QString& text, TfrxAggregateSink* sink) {
    auto e = std::make_shared<TfrxExpr>();
    Parser p(text, sink);
    e->FRoot = p.parseAll(e->FUsesTotalPages);
    return e;
}

Variant TfrxExpr::Evaluate(TfrxExprHost& host) const {
    try {
        return eval(*FRoot, host);
    } catch (const EfrxExprError&) {
        throw;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw EfrxExprError(e.Message);
    } catch (const std::exception& e) {
        throw EfrxExprError(QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Memo texts

TfrxTextTemplate TfrxTextTemplate::Parse(const QString& text, TfrxAggregateSink* sink) {
    TfrxTextTemplate t;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) t.FParts.push_back({literal, nullptr, {}});
        literal.clear();
    };
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n) {
        QChar c = text[i];
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching bracket, skipping brackets inside quoted texts and names.
        int depth = 0, j = i;
        QChar quote;
        for (; j < n; ++j) {
            QChar d = text[j];
            if (!quote.isNull()) {
                if (d == quote) quote = QChar();
                continue;
            }
            if (d == QLatin1Char('\'') || d == QLatin1Char('"'))
                quote = d;
            else if (d == QLatin1Char('['))
                ++depth;
            else if (d == QLatin1Char(']') && --depth == 0)
                break;
        }
        flush();
        if (j >= n) {
            Part p{text.mid(i), nullptr, QStringLiteral("falta «]» en «%1»").arg(text.mid(i))};
            t.FParts.push_back(p);
            break;
        }
        QString src = text.mid(i + 1, j - i - 1);
        Part p{src, nullptr, {}};
        try {
            p.Expr = TfrxExpr::Parse(src, sink);
            t.FUsesTotalPages = t.FUsesTotalPages || p.Expr->UsesTotalPages();
        } catch (const EfrxExprError& e) {
            p.Error = QStringLiteral("%1 en «%2»").arg(e.Message, src);
        }
        t.FParts.push_back(p);
        i = j + 1;
    }
    flush();
    return t;
}

QString TfrxTextTemplate::Evaluate(TfrxExprHost& host,
                                   const std::function<QString(const Variant&)>& format) const {
    QString out;
    for (const Part& p : FParts) {
        if (!p.Error.isEmpty()) {
            out += frxErrorMarker(p.Error);
        } else if (!p.Expr) {
            out += p.Literal;
        } else {
            try {
                out += format(p.Expr->Evaluate(host));
            } catch (const EfrxExprError& e) {
                out += frxErrorMarker(QStringLiteral("%1 en «%2»").arg(e.Message, p.Literal));
            }
        }
    }
    return out;
}
