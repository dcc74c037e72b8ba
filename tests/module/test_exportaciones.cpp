// CNmTesal.pvml as the host sees it: a library with thirteen C exports, loaded with dlopen.
#include "ModuleLibraryTest.h"

#include "DemoDatabase.h"
#include "Dialogs.h"
#include "Forms.h"
#include "WideStrings.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using TLoad = uint32_t (*)(BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR);
using TTamano = void (*)(int32_t, int32_t);
using TTamanoW = void (*)(PWideChar, PWideChar);
using TIdentidad = void (*)(BSTR*);
using TIdentidadW = void (*)(PCWideChar*);

const QStringList kExportaciones = {
    "PFormCreate",       "CambiarTamanoW",    "CambiarTamano", "CambiarAltura",    "getServerPublicTW",
    "getServerNameNetW", "getServerGuidNetW", "MOpLoadDllW",   "getServerPublicT", "getServerNameNet",
    "getServerGuidNet",  "MOpUnLoadDll",      "MOpLoadDll"};

class ExportacionesTest : public ModuleLibraryTest {
protected:
    static TForm* Forma(uint32_t h) { return dynamic_cast<TForm*>(FindControl(h)); }
};

TEST_F(ExportacionesTest, ExportsExactlyTheThirteenNames) {
    QProcess nm;
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), QString::fromLocal8Bit(LibraryFile())});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QSet<QString> nombres;
    for (const QString& linea : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList partes = linea.simplified().split(QLatin1Char(' '));
        if (partes.size() == 3 && partes[1] == QLatin1String("T")) nombres << partes[2];
        // A lower-case letter is a local symbol: the linker may keep one in the dynamic table (a unique
        // type-information object it localised), but nothing outside can bind to it.
        else if (partes.size() == 3 && partes[1] != partes[1].toLower())
            ADD_FAILURE() << "unexpected exported symbol: " << linea.toStdString();
    }
    EXPECT_EQ(nombres, QSet<QString>(kExportaciones.begin(), kExportaciones.end()));
}

TEST_F(ExportacionesTest, UnloadWithoutLoadAndResizeBeforeLoadDoNothing) {
    Sym<TVoid>("MOpUnLoadDll")();
    Sym<TTamano>("CambiarTamano")(600, 800);
    Sym<void (*)(int32_t)>("CambiarAltura")(300);
    Sym<TVoid>("MOpUnLoadDll")();
    EXPECT_EQ(dialogos.Count(), 0);
}

TEST_F(ExportacionesTest, IdentityExportsInBothForms) {
    BSTR s = nullptr;
    Sym<TIdentidad>("getServerGuidNet")(&s);
    EXPECT_EQ(BstrToQString(s), QStringLiteral("{F425D874-DA20-47CF-BF9C-CB4B81F28723}"));
    Sym<TIdentidad>("getServerNameNet")(&s); // the variable's old string is freed, not leaked
    EXPECT_EQ(BstrToQString(s), QStringLiteral("MNmTesalBD.MNmTesal"));
    Sym<TIdentidad>("getServerPublicT")(&s);
    const QString token = BstrToQString(s);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(token).hasMatch())
        << token.toStdString();
    SysFreeString(s);

    struct {
        const char* nombre;
        QString texto;
    } casos[] = {{"getServerGuidNetW", QStringLiteral("{F425D874-DA20-47CF-BF9C-CB4B81F28723}")},
                 {"getServerNameNetW", QStringLiteral("MNmTesalBD.MNmTesal")},
                 {"getServerPublicTW", token}};
    for (const auto& c : casos) {
        PCWideChar a = nullptr, b = nullptr;
        Sym<TIdentidadW>(c.nombre)(&a);
        Sym<TIdentidadW>(c.nombre)(&b);
        ASSERT_NE(a, nullptr) << c.nombre;
        EXPECT_EQ(a, b) << c.nombre << " must hand out the module's own text";
        EXPECT_EQ(WideToQString(a), c.texto) << c.nombre;
    }
}

TEST_F(ExportacionesTest, LoadSignsOnAndReturnsTheScreenThatResizesAndUnloadsTwice) {
    const uint32_t h = CargarW(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    ASSERT_NE(h, 0u);
    TForm* f = Forma(h);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(),
              QStringLiteral("GESTIÓN Y ADMÓN. DE REC. HUMANOS - Nómina - Parámetros Disponibles"));
    EXPECT_EQ(dialogos.Count(), 0) << (dialogos.Count() ? dialogos.Last().Text.toStdString() : "");
    EXPECT_EQ(Application->Title(), QStringLiteral("Maestro Parametros Disponibilidad"));
    EXPECT_EQ(Application->Tag, 1);

    Sym<TTamano>("CambiarTamano")(700, 900);
    EXPECT_EQ(f->Constraints().MaxHeight(), 682);
    EXPECT_EQ(f->Constraints().MaxWidth(), 898);
    Sym<void (*)(int32_t)>("CambiarAltura")(18);
    EXPECT_EQ(f->Constraints().MaxHeight(), 0) << "no height limit";

    UnicodeString alto(QStringLiteral("600")), ancho(QStringLiteral("800"));
    Sym<TTamanoW>("CambiarTamanoW")(alto.c_str(), ancho.c_str());
    EXPECT_EQ(f->Constraints().MaxHeight(), 582);
    EXPECT_EQ(f->Constraints().MaxWidth(), 798);
    EXPECT_EQ(UStrRefCount(alto.c_str()), 1) << "the reference taken for the call is given back";

    UnicodeString malo(QStringLiteral("8O0"));
    EXPECT_THROW(Sym<TTamanoW>("CambiarTamanoW")(alto.c_str(), malo.c_str()), EConvertError);
    EXPECT_THROW(Sym<TTamanoW>("CambiarTamanoW")(nullptr, ancho.c_str()), EConvertError);
    EXPECT_EQ(f->Constraints().MaxHeight(), 582) << "nothing changes when either text is not a number";
    EXPECT_EQ(f->Constraints().MaxWidth(), 798);

    QPointer<TForm> pantalla(f);
    Sym<TVoid>("MOpUnLoadDll")();
    EXPECT_TRUE(pantalla.isNull());
    EXPECT_EQ(FindControl(h), nullptr);
    Sym<TVoid>("MOpUnLoadDll")();
    Sym<TTamano>("CambiarTamano")(600, 800); // after the unload: nothing
}

TEST_F(ExportacionesTest, FailedSignOnStillReturnsTheScreenAndUnloadsCleanly) {
    const uint32_t h = CargarW(QStringLiteral("ADMIN"), QStringLiteral("equivocada"));
    ASSERT_NE(h, 0u);
    ASSERT_EQ(dialogos.Count(), 1);
    EXPECT_TRUE(dialogos.Last().Text.startsWith(QStringLiteral("Error al iniciar sesión: ")));
    Sym<TVoid>("MOpUnLoadDll")();
    EXPECT_EQ(FindControl(h), nullptr);
}

TEST_F(ExportacionesTest, WideStringLoadDoesTheSame) {
    auto b = [](const QString& s) { return QStringToBstr(s); };
    BSTR p[9] = {nullptr,    b("SQLITE"),     nullptr,          b(SharedDemo().Path()),
                 b("ADMIN"), b("Admin.2025"), b("1CSSSSSSSSS"), b("x \"AND COD_GRUT = 5\""),
                 b("1.0.0")};
    const uint32_t h = Sym<TLoad>("MOpLoadDll")(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    for (BSTR s : p)
        SysFreeString(s);
    ASSERT_NE(h, 0u);
    EXPECT_NE(Forma(h), nullptr);
    EXPECT_EQ(dialogos.Count(), 0) << (dialogos.Count() ? dialogos.Last().Text.toStdString() : "");
}

} // namespace
