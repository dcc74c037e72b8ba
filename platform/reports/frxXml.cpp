// The stored form of a report: XML of our own. One element per object, named by its class, with one attribute
// per property that differs from the class's default; the report's dataset names and variables in their own
// elements. Only the engine's own classes can be read back, so a stored report is data and nothing else.
#include "frxClass.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <map>
#include <set>

namespace {

// Writer and loader share these two constants, and the loader compares both exactly. Changing
// either makes reports stored earlier unreadable.
const QString kRoot = QStringLiteral("MireloReport");
const QString kVersion = QStringLiteral("1");

// -- writing ------------------------------------------------------------------------------------------------

struct Collect : TfrxPropVisitor {
    // A vector and not a map, so that attributes are written in the order in which
    // DefineProperties visits them.
    std::vector<std::pair<QString, QString>> props;
    void Visit(const QString& name, TfrxPropRef ref) override {
        props.emplace_back(name, frxPropToText(ref));
    }
};

// Tells whether XML 1.0 can hold the text. Control characters other than tab, line feed and
// carriage return fail, as do surrogates without their partner; a proper pair, such as an emoji,
// is checked together and skipped as one.
bool validXml(const QString& s) {
    for (int i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !QChar::isLowSurrogate(s[i + 1].unicode())) return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// Refuses text that would make the document unreadable later. The owner serves the error message
// alone.
void writeAttr(QXmlStreamWriter& w, const QString& owner, const QString& name, const QString& value) {
    if (!validXml(value))
        throw EfrxError(QStringLiteral("La propiedad %1 de %2 tiene caracteres que no se pueden guardar.")
                            .arg(name, owner));
    w.writeAttribute(name, value);
}

// Compares objects as text: the properties of obj and of a default object are both collected, and
// a value equal to its default is left out. Without a default object, or with saveDefaults, all
// are written. A template because the report itself and its components both pass through here.
template <class Obj>
void writeProps(QXmlStreamWriter& w, Obj& obj, Obj* defaults, const QString& owner, bool saveDefaults) {
    Collect actual;
    obj.DefineProperties(actual);
    std::map<QString, QString> def;
    if (defaults && !saveDefaults) {
        Collect d;
        defaults->DefineProperties(d);
        def.insert(d.props.begin(), d.props.end());
    }
    for (const auto& [name, text] : actual.props) {
        // The name is written even when it equals the default, since it identifies the object.
        if (name != QLatin1String("Name") && !saveDefaults) {
            auto it = def.find(name);
            if (it != def.end() && it->second == text) continue;
        }
        writeAttr(w, owner, name, text);
    }
}

// Writes the object and then its children inside the same element, depth first, so reading meets
// them in the same order. The map holds one default object per class, made at first use and shared
// by the whole save.
void writeObject(QXmlStreamWriter& w, TfrxComponent& obj, bool saveDefaults,
                 std::map<QString, std::unique_ptr<TfrxComponent>>& defaults) {
    auto& def = defaults[obj.ClassName()];
    if (!def) def = frxCreateObject(obj.ClassName());
    w.writeStartElement(obj.ClassName());
    writeProps(w, obj, def.get(), obj.Name().isEmpty() ? obj.ClassName() : obj.Name(), saveDefaults);
    for (int i = 0; i < obj.ObjectsCount(); ++i)
        writeObject(w, *obj.Objects(i), saveDefaults, defaults);
    w.writeEndElement();
}

// Stores a variable's value as a Type and a Value attribute, the form readValue expects. An empty
// Variant gets neither; an empty string gets Type String and no Value, which keeps the two apart.
void writeValue(QXmlStreamWriter& w, const QString& owner, const Variant& v) {
    QString type, text;
    switch (v.VarType()) {
    case varEmpty:
        type = QStringLiteral("Empty");
        break;
    case varNull:
        type = QStringLiteral("Null");
        break;
    case varSmallint:
        type = QStringLiteral("Smallint"), text = QString::number(v.AsInteger());
        break;
    // A Byte shares the Integer type and so comes back as an Integer.
    case varByte:
    case varInteger:
        type = QStringLiteral("Integer"), text = QString::number(v.AsInteger());
        break;
    case varInt64:
        type = QStringLiteral("Int64"), text = QString::number(v.AsInt64());
        break;
    // The shortest form that reads back to the same number: 0.1 is stored as 0.1, not as a long
    // run of digits.
    case varDouble:
        type = QStringLiteral("Double"),
        text = QString::number(v.AsDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    // Stored as the bare number behind the date, so the file does not depend on regional date
    // formats.
    case varDate:
        type = QStringLiteral("Date");
        text = QString::number(v.AsDateTime().Val, 'g', QLocale::FloatingPointShortest);
        break;
    case varBoolean:
        type = QStringLiteral("Boolean"), text = v.AsBoolean() ? "True" : "False";
        break;
    // Text of every kind becomes String. A value that is neither text nor bytes stops the save,
    // since it could not be read back.
    default:
        if (v.IsText()) {
            type = QStringLiteral("String"), text = v.AsString();
        } else if (v.IsBytes()) {
            type = QStringLiteral("Bytes"), text = QString::fromLatin1(v.AsBytes().toBase64());
        } else {
            throw EfrxError(
                QStringLiteral("La variable %1 tiene un valor que no se puede guardar.").arg(owner));
        }
    }
    if (type != QLatin1String("Empty")) writeAttr(w, owner, QStringLiteral("Type"), type);
    if (!text.isEmpty()) writeAttr(w, owner, QStringLiteral("Value"), text);
}

// -- reading ------------------------------------------------------------------------------------------------

struct LoadError {
    // Already holds the line and column. Thrown from any depth of the reading and turned into an
    // EfrxError at one place, in Load.
    QString message;
};

// Walks the document once with a single cursor. The methods that read an element expect the cursor
// on its start tag; those that read children leave it on the matching end tag, where the caller's
// nextChild goes on.
class Reader {
public:
    explicit Reader(const QByteArray& data) : x(data) {}

    // Never returns, which is why callers go on without a break or return after it.
    [[noreturn]] void fail(const QString& what) {
        throw LoadError{
            QStringLiteral("%1 (línea %2, columna %3)").arg(what).arg(x.lineNumber()).arg(x.columnNumber())};
    }

    // Assigns the element's attributes through the object's properties; every attribute must be one of them.
    template <class Obj> void readProps(Obj& obj, const QString& owner, const QSet<QString>& extra = {}) {
        // The object leads the reading: DefineProperties offers each property in turn, and Visit
        // looks for an attribute of that name. A property without an attribute keeps its present
        // value, which matches the writer's omission of defaults.
        struct Assign : TfrxPropVisitor {
            Reader* r;
            const QXmlStreamAttributes* attrs;
            QString owner;
            std::set<QString> used;
            void Visit(const QString& name, TfrxPropRef ref) override {
                if (!attrs->hasAttribute(name)) return;
                const QString value = attrs->value(name).toString();
                if (!frxPropFromText(ref, value))
                    r->fail(QStringLiteral("valor inválido \"%1\" de la propiedad %2 de %3")
                                .arg(value, name, owner));
                used.insert(name);
            }
        } a;
        a.r = this;
        const QXmlStreamAttributes attrs = x.attributes();
        a.attrs = &attrs;
        a.owner = owner;
        obj.DefineProperties(a);
        // The visit above cannot notice attributes that match no property, so they are looked for
        // here. The extra set lets through those handled elsewhere, such as Version on the root.
        for (const QXmlStreamAttribute& at : attrs) {
            const QString n = at.name().toString();
            if (!a.used.count(n) && !extra.contains(n))
                fail(QStringLiteral("propiedad desconocida %1 en %2").arg(n, owner));
        }
    }

    // Next child element of the current one; false at its end. Text other than blanks is refused.
    bool nextChild() {
        // The caller has to read a child up to its end tag before calling again; otherwise the
        // child's end would be taken for the end of the parent.
        for (;;) {
            auto t = x.readNext();
            if (x.hasError()) fail(x.errorString());
            switch (t) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            // The line breaks and indentation of the saved file arrive as characters too and are
            // skipped when blank.
            case QXmlStreamReader::Characters:
                if (!x.isWhitespace())
                    fail(QStringLiteral("texto inesperado \"%1\"").arg(x.text().toString().trimmed()));
                break;
            case QXmlStreamReader::EndDocument:
            case QXmlStreamReader::Invalid:
                fail(QStringLiteral("el documento termina antes de tiempo"));
            case QXmlStreamReader::DTD:
                fail(QStringLiteral("declaraciones de tipo no permitidas"));
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("entidades no permitidas"));
            default:
                break; // comments, processing instructions
            }
        }
    }

    // Up to the root element; a document type (and with it any entity of its own) is refused.
    void toRoot() {
        // The XML declaration, comments and processing instructions before the root fall to the
        // default case and are passed over.
        for (;;) {
            auto t = x.readNext();
            if (x.hasError()) fail(x.errorString());
            switch (t) {
            case QXmlStreamReader::StartElement:
                return;
            case QXmlStreamReader::DTD:
                fail(QStringLiteral("declaraciones de tipo no permitidas"));
            case QXmlStreamReader::Characters:
                if (!x.isWhitespace()) fail(QStringLiteral("no es un reporte"));
                break;
            case QXmlStreamReader::EndDocument:
            case QXmlStreamReader::Invalid:
                fail(QStringLiteral("no es un reporte"));
            default:
                break;
            }
        }
    }

    void readObject(TfrxComponent& obj) {
        const QString cls = x.name().toString();
        readProps(obj, cls);
        // Names must be unique over all pages and regardless of case, so Memo1 and MEMO1 clash.
        // Objects without a name are not compared.
        if (!obj.Name().isEmpty()) {
            if (names.count(obj.Name().toUpper()))
                fail(QStringLiteral("el nombre %1 está repetido").arg(obj.Name()));
            names.insert(obj.Name().toUpper());
        }
        while (nextChild()) {
            const QString childClass = x.name().toString();
            // A class the engine cannot create gives null. Pages are refused as well, because they
            // belong directly under the root.
            std::unique_ptr<TfrxComponent> child = frxCreateObject(childClass);
            if (!child || dynamic_cast<TfrxReportPage*>(child.get()))
                fail(QStringLiteral("clase de objeto desconocida o no permitida: %1").arg(childClass));
            if (!obj.AcceptsChild(child.get()))
                fail(QStringLiteral("un objeto %1 no puede ir dentro de %2").arg(childClass, cls));
            // The unique_ptr holds the child until both checks have passed; after the release it
            // hangs on its parent alone. It is attached before its own properties and children are
            // read.
            TfrxComponent* raw = child.release();
            raw->SetParent(&obj);
            readObject(*raw);
        }
    }

    // Counterpart of writeValue: reads the two attributes without moving the cursor and accepts no
    // value that does not fit its type. A missing Type means empty, and then a Value is an error.
    Variant readValue(const QString& owner) {
        const QString type = x.attributes().value(QLatin1String("Type")).toString();
        const QString text = x.attributes().value(QLatin1String("Value")).toString();
        bool ok = true;
        auto bad = [&] { fail(QStringLiteral("valor inválido \"%1\" de la variable %2").arg(text, owner)); };
        if (type.isEmpty() || type == QLatin1String("Empty")) {
            if (!text.isEmpty()) bad();
            return {};
        }
        if (type == QLatin1String("Null")) {
            if (!text.isEmpty()) bad();
            return Variant::Null();
        }
        if (type == QLatin1String("String")) return Variant(text);
        if (type == QLatin1String("Smallint") || type == QLatin1String("Integer")) {
            // Parsed as an int and then checked against the 16-bit range, because the cast alone
            // would turn 40000 into -25536.
            int i = text.toInt(&ok);
            if (!ok || (type == QLatin1String("Smallint") && (i < -32768 || i > 32767))) bad();
            return type == QLatin1String("Smallint") ? Variant(static_cast<short>(i)) : Variant(i);
        }
        if (type == QLatin1String("Int64")) {
            qint64 i = text.toLongLong(&ok);
            if (!ok) bad();
            return Variant(i);
        }
        if (type == QLatin1String("Double") || type == QLatin1String("Date")) {
            double d = text.toDouble(&ok);
            if (!ok || !std::isfinite(d)) bad();
            return type == QLatin1String("Date") ? Variant(TDateTime(d)) : Variant(d);
        }
        if (type == QLatin1String("Boolean")) {
            if (text != QLatin1String("True") && text != QLatin1String("False")) bad();
            return Variant(text == QLatin1String("True"));
        }
        if (type == QLatin1String("Bytes")) {
            auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            // Encoding the result again must give the very same text, so there is one accepted
            // spelling for each value: QQ== is read as the byte A, while QQ without its padding is
            // refused.
            if (!r || QString::fromLatin1(r.decoded.toBase64()) != text) bad();
            return Variant::FromBytes(r.decoded);
        }
        fail(QStringLiteral("tipo de valor desconocido \"%1\" de la variable %2").arg(type, owner));
    }

    // For elements with a fixed set of attributes and no property object behind them, where
    // readProps cannot do the check.
    void checkOnly(const QStringList& allowed, const QString& owner) {
        for (const QXmlStreamAttribute& at : x.attributes())
            if (!allowed.contains(at.name().toString()))
                fail(QStringLiteral("propiedad desconocida %1 en %2").arg(at.name().toString(), owner));
    }

    void readDataSets(TfrxReportDataSets& out) {
        checkOnly({}, QStringLiteral("DataSets"));
        while (nextChild()) {
            if (x.name() != QLatin1String("DataSet"))
                fail(QStringLiteral("elemento inesperado %1").arg(x.name()));
            checkOnly({QStringLiteral("Name")}, QStringLiteral("DataSet"));
            const QString name = x.attributes().value(QLatin1String("Name")).toString();
            if (name.isEmpty()) fail(QStringLiteral("conjunto de datos sin nombre"));
            if (out.Find(name)) fail(QStringLiteral("el conjunto de datos %1 está repetido").arg(name));
            // Just the name is stored; Load connects it to a live data set at the end.
            out.AddName(name);
            // Also moves the cursor to this element's end tag. Without the call the loop would
            // meet that tag next and stop after the first data set.
            if (nextChild()) fail(QStringLiteral("elemento inesperado %1").arg(x.name()));
        }
    }

    void readVariables(TfrxVariables& out) {
        checkOnly({}, QStringLiteral("Variables"));
        while (nextChild()) {
            if (x.name() != QLatin1String("Variable"))
                fail(QStringLiteral("elemento inesperado %1").arg(x.name()));
            // Read before the attributes are checked so that the error can name the variable.
            const QString name = x.attributes().value(QLatin1String("Name")).toString();
            checkOnly({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Value")}, name);
            if (name.trimmed().isEmpty()) fail(QStringLiteral("variable sin nombre"));
            if (out.IndexOf(name) >= 0) fail(QStringLiteral("la variable %1 está repetida").arg(name));
            TfrxVariable v{name, readValue(name)};
            // A category only groups variables, so it may carry no Type, or Type Empty, but no
            // value.
            if (v.IsCategory() && !v.Value.IsEmpty())
                fail(QStringLiteral("la categoría %1 tiene valor").arg(name));
            out.FItems.push_back(v);
            if (nextChild()) fail(QStringLiteral("elemento inesperado %1").arg(x.name()));
        }
    }

    QXmlStreamReader x;
    // In upper case; filled across all pages, since one Reader serves the whole load.
    std::set<QString> names;
};

} // namespace

// Builds a whole report apart from the target and hands it over only when everything was read.
class TfrxReportLoader {
public:
    static void Load(TfrxReport& target, const QByteArray& data) {
        if (data.trimmed().isEmpty())
            throw EfrxError(QStringLiteral("El reporte no se pudo cargar: la definición está vacía."));
        // Receives the root's attributes in place of the target, so a setting missing from the
        // file takes its default and not what the target held before.
        TfrxReport settings;
        TfrxReportDataSets dataSets;
        TfrxVariables variables;
        std::vector<std::unique_ptr<TfrxReportPage>> pages;
        Reader r(data);
        try {
            r.toRoot();
            if (r.x.name() != kRoot)
                r.fail(QStringLiteral("no es un reporte de Mirelo (%1)").arg(r.x.name()));
            const QString version = r.x.attributes().value(QLatin1String("Version")).toString();
            if (version != kVersion)
                r.fail(QStringLiteral("versión de reporte no admitida \"%1\"").arg(version));
            r.readProps(settings, kRoot, {QStringLiteral("Version")});
            bool sawDataSets = false, sawVariables = false;
            while (r.nextChild()) {
                const QString n = r.x.name().toString();
                // Each of the two lists may appear once, in either order, and before the first
                // page. A second or late one ends in the unexpected element error below.
                if (n == QLatin1String("DataSets") && !sawDataSets && pages.empty()) {
                    sawDataSets = true;
                    r.readDataSets(dataSets);
                } else if (n == QLatin1String("Variables") && !sawVariables && pages.empty()) {
                    sawVariables = true;
                    r.readVariables(variables);
                } else if (n == QLatin1String("TfrxReportPage")) {
                    auto page = std::make_unique<TfrxReportPage>(nullptr);
                    r.readObject(*page);
                    pages.push_back(std::move(page));
                } else {
                    r.fail(QStringLiteral("elemento inesperado %1").arg(n));
                }
            }
            // The loop above stops at the root's end tag. Reading on to the end of the document
            // catches broken or additional content before the target is touched.
            while (!r.x.atEnd()) {
                r.x.readNext();
                if (r.x.hasError()) r.fail(r.x.errorString());
                if (r.x.isStartElement()) r.fail(QStringLiteral("contenido después del reporte"));
            }
        } catch (const LoadError& e) {
            throw EfrxError(QStringLiteral("El reporte no se pudo cargar: %1.").arg(e.message));
        }

        // Nothing below can fail.
        for (TfrxDataSetItem& item : dataSets.FItems)
            if (const TfrxDataSetItem* old = target.FDataSets.Find(item.DataSetName))
                item.DataSet = old->DataSet;
        // Has to come after the links above are copied: they are looked up by name in the target's
        // old list, which lets data sets already connected survive the load.
        target.Clear();
        target.ScriptLanguage = settings.ScriptLanguage;
        target.PrintOptions = settings.PrintOptions;
        target.PreviewOptions = settings.PreviewOptions;
        target.EngineOptions = settings.EngineOptions;
        target.ReportOptions = settings.ReportOptions;
        target.FDataSets = std::move(dataSets);
        target.FVariables = std::move(variables);
        for (auto& p : pages) {
            // The pages were built without a report, so each one learns its owner here. They keep
            // the order of the document.
            p->FReport = &target;
            target.FPages.push_back(std::move(p));
        }
    }
};

void TfrxReport::SaveToStream(QIODevice& stream, bool SaveChildren, bool SaveDefaultValues) const {
    // The document is completed in memory first, so a value that cannot be stored raises its error
    // before anything reaches the stream.
    QByteArray out;
    {
        QXmlStreamWriter w(&out);
        w.setAutoFormatting(true);
        w.setAutoFormattingIndent(1);
        w.writeStartDocument();
        w.writeStartElement(kRoot);
        w.writeAttribute(QStringLiteral("Version"), kVersion);
        TfrxReport defaults;
        // DefineProperties is not const, as the same visit also serves reading. The visitor used
        // for saving just turns values into text, so the report is not changed.
        auto* self = const_cast<TfrxReport*>(this);
        writeProps(w, *self, &defaults, kRoot, SaveDefaultValues);
        // Empty lists get no element, which the loader reads as an empty list. Both lists must
        // stand before the pages, or the loader refuses the document.
        if (FDataSets.Count()) {
            w.writeStartElement(QStringLiteral("DataSets"));
            for (const TfrxDataSetItem& d : FDataSets.FItems) {
                w.writeStartElement(QStringLiteral("DataSet"));
                writeAttr(w, QStringLiteral("DataSet"), QStringLiteral("Name"), d.DataSetName);
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        if (FVariables.Count()) {
            w.writeStartElement(QStringLiteral("Variables"));
            for (const TfrxVariable& v : FVariables.FItems) {
                w.writeStartElement(QStringLiteral("Variable"));
                writeAttr(w, QStringLiteral("Variable"), QStringLiteral("Name"), v.Name);
                writeValue(w, v.Name, v.Value);
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        // Without children the pages are left out, while settings, data set names and variables
        // are still saved.
        if (SaveChildren) {
            std::map<QString, std::unique_ptr<TfrxComponent>> defaultsByClass;
            for (const auto& p : FPages)
                writeObject(w, *p, SaveDefaultValues, defaultsByClass);
        }
        w.writeEndElement();
        w.writeEndDocument();
    }
    // A partial write counts as a failure too.
    if (stream.write(out) != out.size())
        throw EfrxError(QStringLiteral("No se pudo guardar el reporte: %1").arg(stream.errorString()));
}

// Takes everything from the stream's current position to its end, so nothing else may follow the
// report there.
void TfrxReport::LoadFromStream(QIODevice& stream) {
    TfrxReportLoader::Load(*this, stream.readAll());
}

QByteArray TfrxReport::SaveToBytes(bool SaveChildren, bool SaveDefaultValues) const {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    SaveToStream(buf, SaveChildren, SaveDefaultValues);
    return bytes;
}

void TfrxReport::LoadFromBytes(const QByteArray& bytes) {
    TfrxReportLoader::Load(*this, bytes);
}

// The bytes are made before the file is opened. QSaveFile writes to a temporary file and replaces
// the target at commit, so a failure at any of the three steps leaves the earlier file as it was.
void TfrxReport::SaveToFile(const QString& fileName) const {
    const QByteArray bytes = SaveToBytes();
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EfrxError(
            QStringLiteral("No se pudo guardar el reporte en \"%1\": %2").arg(fileName, f.errorString()));
}

// Failing to open the file is reported with its name; errors in the content come from the loader
// with line and column.
void TfrxReport::LoadFromFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EfrxError(
            QStringLiteral("No se pudo abrir el reporte \"%1\": %2").arg(fileName, f.errorString()));
    TfrxReportLoader::Load(*this, f.readAll());
}
