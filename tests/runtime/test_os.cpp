// Operating-system services: the suite's folders, INI files, the registry stand-in, the library loader, shell
// and program start, files and folders, and facts about the machine.
#include "OSUtils.h"
#include "StringList.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Suite folders

TEST(SuitePaths, MapsTheFixedFoldersIntoMireloHome) {
    TestSuiteEnvironment env;
    const QString h = env.home();
    struct Row {
        const char* path;
        QString expected;
    };
    const Row rows[] = {
        {"c:\\Mirelo\\Version\\textos.ini", h + "/Version/textos.ini"},
        {"C:\\MIRELO\\Consultas\\TFrmNmTesal\\", h + "/Consultas/TFrmNmTesal/"},
        {"c:/mirelo/mdblocal/errayuda.html", h + "/mdblocal/errayuda.html"},
        {"c:\\Mirelo", h},
        {"c:\\Mirelo\\\\Version\\.\\help.ini", h + "/Version/help.ini"},
        {"c:\\Mirelo\\Version\\..\\Consultas\\x.mqb", h + "/Consultas/x.mqb"},
        // Not the suite's root: returned as given, with '/' for '\'.
        {"c:\\MireloX\\a.txt", "c:/MireloX/a.txt"},
        {"d:\\Mirelo\\a.txt", "d:/Mirelo/a.txt"},
        {"/home/u\\Desktop\\Mirelo Combinacion Word\\", "/home/u/Desktop/Mirelo Combinacion Word/"},
        {"\\\\servidor\\ayudas\\Ayudas", "//servidor/ayudas/Ayudas"},
        {"relativo\\a.txt", "relativo/a.txt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(MapSuitePath(QString::fromUtf8(r.path)), r.expected);
    }
    // Mapping creates nothing.
    EXPECT_FALSE(QFileInfo::exists(h + "/Version"));
}

TEST(SuitePaths, NeverLeavesTheRoot) {
    TestSuiteEnvironment env;
    for (const char* escape : {"c:\\Mirelo\\..\\etc\\passwd", "c:\\Mirelo\\Version\\..\\..\\x",
                               "c:/mirelo/../..", "C:\\MIRELO\\a\\..\\..\\..\\b"}) {
        SCOPED_TRACE(escape);
        QString mapped, error;
        EXPECT_FALSE(TryMapSuitePath(QString::fromUtf8(escape), mapped, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(escape)));
        EXPECT_THROW(MapSuitePath(QString::fromUtf8(escape)), EInOutError);
        // Nothing that takes a path touches a file outside for it.
        EXPECT_FALSE(FileExists(QString::fromUtf8(escape)));
        EXPECT_FALSE(DeleteFile(QString::fromUtf8(escape)));
    }
}

TEST(SuitePaths, DefaultRootIsMireloInTheHomeFolder) {
    TestSuiteEnvironment env;
    qunsetenv("MIRELO_HOME");
    EXPECT_EQ(MireloHome(), QDir::homePath() + "/Mirelo");
    EXPECT_EQ(MapSuitePath("c:\\Mirelo\\Version"), QDir::homePath() + "/Mirelo/Version");
}

// ---------------------------------------------------------------------------------------------------------------
// INI files

const QByteArray kTextos = "; ajustes de la suite\r\n"
                           "[GRILLA]\r\n"
                           "ColorFilaA=clInfoBk\r\n"
                           "  ; comentario dentro\r\n"
                           "ColorFoco = $00FF8000 \r\n"
                           "\r\n"
                           "[MONTO0]\r\n"
                           "Moneda=\"PESOS \"\r\n"
                           "Centavos='CTS'\r\n"
                           "Hex=0x1F\r\n"
                           "Uno=1\r\n"
                           "linea suelta sin igual\r\n";

TEST(IniFile, ReadsTheSuiteSettings) {
    TestSuiteEnvironment env;
    env.writeSuiteFile("Version/textos.ini", kTextos);
    TIniFile ini("c:\\Mirelo\\Version\\textos.ini");
    EXPECT_EQ(ini.Path(), env.suiteFile("Version/textos.ini"));
    EXPECT_EQ(ini.ReadString("grilla", "colorfilaa", "x"), "clInfoBk");
    EXPECT_EQ(ini.ReadString("GRILLA", "ColorFoco", "x"), "$00FF8000");
    EXPECT_EQ(ini.ReadString("GRILLA", "ColorFilaB", "def"), "def");
    EXPECT_EQ(ini.ReadString("MONTO0", "Moneda", ""), "PESOS "); // quotes keep the blank
    EXPECT_EQ(ini.ReadString("MONTO0", "Centavos", ""), "CTS");
    EXPECT_EQ(ini.ReadInteger("MONTO0", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("MONTO0", "Moneda", 7), 7);
    EXPECT_TRUE(ini.ReadBool("MONTO0", "Uno", false));
    EXPECT_TRUE(ini.SectionExists("monto0"));
    EXPECT_FALSE(ini.SectionExists("MONTO"));
    EXPECT_TRUE(ini.ValueExists("GRILLA", "ColorFoco"));
    EXPECT_FALSE(ini.ValueExists("GRILLA", "; comentario dentro"));
    TStringList values;
    ini.ReadSectionValues("MONTO0", values);
    EXPECT_EQ(values.ToQStringList(), QStringList({"Moneda=PESOS ", "Centavos=CTS", "Hex=0x1F", "Uno=1"}));
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.ToQStringList(), QStringList({"GRILLA", "MONTO0"}));
    // A missing file reads as empty.
    TIniFile none("c:\\Mirelo\\Version\\help.ini");
    EXPECT_EQ(none.ReadString("AYUDAS", "ServidorWeb", "ERROR"), "ERROR");
    EXPECT_FALSE(none.SectionExists("AYUDAS"));
}

TEST(IniFile, WritesKeepEveryOtherLine) {
    TestSuiteEnvironment env;
    env.writeSuiteFile("Version/textos.ini", kTextos);
    TIniFile ini("c:\\Mirelo\\Version\\textos.ini");
    ini.WriteString("grilla", "colorfoco", "clRed");      // existing key, other letter case
    ini.WriteString("GRILLA", "ColorFilaB", "$00C0C0C0"); // new key in an existing section
    ini.WriteInteger("NUEVA", "Valor", 42);               // new section
    const QByteArray expected = "; ajustes de la suite\r\n"
                                "[GRILLA]\r\n"
                                "ColorFilaA=clInfoBk\r\n"
                                "  ; comentario dentro\r\n"
                                "ColorFoco=clRed\r\n"
                                "ColorFilaB=$00C0C0C0\r\n"
                                "\r\n"
                                "[MONTO0]\r\n"
                                "Moneda=\"PESOS \"\r\n"
                                "Centavos='CTS'\r\n"
                                "Hex=0x1F\r\n"
                                "Uno=1\r\n"
                                "linea suelta sin igual\r\n"
                                "\r\n"
                                "[NUEVA]\r\n"
                                "Valor=42\r\n";
    EXPECT_EQ(env.readSuiteFile("Version/textos.ini"), expected);
    // Another object sees the writes at once.
    EXPECT_EQ(TIniFile("c:\\Mirelo\\Version\\textos.ini").ReadInteger("NUEVA", "Valor", 0), 42);
    ini.DeleteKey("GRILLA", "ColorFilaA");
    ini.EraseSection("MONTO0");
    EXPECT_FALSE(ini.ValueExists("GRILLA", "ColorFilaA"));
    EXPECT_FALSE(ini.SectionExists("MONTO0"));
    EXPECT_TRUE(
        env.readSuiteFile("Version/textos.ini").startsWith("; ajustes de la suite\r\n[GRILLA]\r\n  ;"));
}

TEST(IniFile, WriteFailuresRaiseAndLoseNothing) {
    TestSuiteEnvironment env;
    TIniFile missingFolder("c:\\Mirelo\\Version\\textos.ini");
    EXPECT_THROW(missingFolder.WriteString("GRILLA", "ColorFoco", "clRed"), EIniFileException);
    EXPECT_FALSE(QFileInfo::exists(env.suiteFile("Version"))); // the folder is not created
    env.writeSuiteFile("Version/textos.ini", kTextos);
    TIniFile ini("c:\\Mirelo\\Version\\textos.ini");
    // Values or names that would become other lines of the file are refused.
    EXPECT_THROW(ini.WriteString("GRILLA", "ColorFoco", "x\r\n[OTRA]\r\nClave=1"), EIniFileException);
    EXPECT_THROW(ini.WriteString("GRILLA", "A=B", "x"), EIniFileException);
    EXPECT_THROW(ini.WriteString("GRI]LLA", "A", "x"), EIniFileException);
    EXPECT_EQ(env.readSuiteFile("Version/textos.ini"), kTextos);
    EXPECT_THROW(TIniFile("c:\\Mirelo\\..\\fuera.ini"), EInOutError);
}

TEST(IniFile, AnsiFilesStayAnsi) {
    TestSuiteEnvironment env;
    env.writeSuiteFile("Version/textos.ini", "[MONTO0]\r\nMoneda=PESO COLOMBIANO A\xd1O\r\n");
    TIniFile ini("c:\\Mirelo\\Version\\textos.ini");
    EXPECT_EQ(ini.ReadString("MONTO0", "Moneda", ""), QString::fromUtf8("PESO COLOMBIANO AÑO"));
    ini.WriteString("MONTO0", "Centavos", QString::fromUtf8("CÉNTIMOS"));
    EXPECT_EQ(env.readSuiteFile("Version/textos.ini"),
              QByteArray("[MONTO0]\r\nMoneda=PESO COLOMBIANO A\xd1O\r\nCentavos=C\xc9NTIMOS\r\n"));
}

// ---------------------------------------------------------------------------------------------------------------
// Registry

TEST(Registry, OpenWithoutCreatingFailsOnAMissingKey) {
    TestSuiteEnvironment env;
    TRegistry reg;
    EXPECT_EQ(reg.RootKey, HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.KeyExists("CoSymUndoAsq"));
    EXPECT_FALSE(reg.OpenKey("CoSymUndoAsq", false));
    EXPECT_FALSE(reg.OpenKeyReadOnly("CoSymUndoAsq"));
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_FALSE(QFileInfo::exists(env.registryFile()));               // looking creates nothing
    EXPECT_THROW(reg.WriteString("CusVerM", "x"), ERegistryException); // no key open
}

TEST(Registry, LaunchTokenReadAndCleared) {
    TestSuiteEnvironment env;
    {
        TRegistry menu;
        ASSERT_TRUE(menu.OpenKey("CoSymUndoAsq", true));
        menu.WriteString("CusVerM", "token-1234");
    }
    TRegistry reg(KEY_ALL_ACCESS);
    ASSERT_TRUE(reg.KeyExists("CoSymUndoAsq"));
    ASSERT_TRUE(reg.OpenKey("CoSymUndoAsq", false));
    EXPECT_EQ(reg.CurrentPath(), "CoSymUndoAsq");
    EXPECT_TRUE(reg.ValueExists("cusverm"));
    EXPECT_EQ(reg.ReadString("CusVerM"), "token-1234");
    reg.WriteString("CusVerM", "");
    reg.CloseKey();
    // Durable: a fresh object reading the file sees the cleared value.
    TRegistry again;
    ASSERT_TRUE(again.OpenKeyReadOnly("\\CoSymUndoAsq"));
    EXPECT_TRUE(again.ValueExists("CusVerM"));
    EXPECT_EQ(again.ReadString("CusVerM"), "");
    EXPECT_EQ(again.ReadString("NoExiste"), "");
    EXPECT_THROW(again.WriteString("CusVerM", "x"), ERegistryException); // read-only
}

TEST(Registry, ValuesTypesAndKeys) {
    TestSuiteEnvironment env;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Mirelo\\QTV", true));
    const QString tricky[] = {"a=b", " lead", "multi\nline", "quote\"s", "ruta\\c:\\x",
                              "[x]", ";c",    "%20",         ""};
    for (const QString& name : tricky) {
        SCOPED_TRACE(name.toStdString());
        reg.WriteString(name, "v:" + name + " \t\r\n\"fin\" ");
    }
    reg.WriteInteger("Cuenta", -5);
    reg.WriteBool("Activo", true);
    TRegistry r2;
    ASSERT_TRUE(r2.OpenKey("\\Software\\Mirelo", false));
    ASSERT_TRUE(r2.OpenKey("QTV", false)); // relative to the open key
    EXPECT_EQ(r2.CurrentPath(), "Software\\Mirelo\\QTV");
    for (const QString& name : tricky) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(r2.ReadString(name), "v:" + name + " \t\r\n\"fin\" ");
    }
    EXPECT_EQ(r2.ReadInteger("Cuenta"), -5);
    EXPECT_TRUE(r2.ReadBool("Activo"));
    EXPECT_EQ(r2.GetDataType("Cuenta"), rdInteger);
    EXPECT_THROW(r2.ReadInteger("a=b"), ERegistryException); // a string value
    EXPECT_THROW(r2.ReadString("Cuenta"), ERegistryException);
    EXPECT_THROW(r2.ReadInteger("Falta"), ERegistryException);
    TStringList names;
    r2.GetValueNames(names);
    EXPECT_EQ(names.Count(), 11);
    EXPECT_TRUE(r2.DeleteValue("Cuenta"));
    EXPECT_FALSE(r2.ValueExists("Cuenta"));
    EXPECT_FALSE(r2.DeleteValue("Cuenta"));
    r2.CloseKey();
    ASSERT_TRUE(r2.OpenKey("Software", false));
    r2.GetKeyNames(names);
    EXPECT_EQ(names.ToQStringList(), QStringList({"Mirelo"}));
    EXPECT_TRUE(r2.KeyExists("Mirelo\\QTV"));
    r2.CloseKey();
    EXPECT_TRUE(r2.DeleteKey("Software\\Mirelo"));
    EXPECT_FALSE(r2.KeyExists("Software\\Mirelo\\QTV"));
    EXPECT_TRUE(r2.KeyExists("Software"));
}

// ---------------------------------------------------------------------------------------------------------------
// Libraries

using TSuma = int (*)(int, int);

class LibraryTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetPluginFolder(QString());
        SetLibraryLoader(nullptr);
    }
};

TEST_F(LibraryTest, RefusesNamesOutsideThePluginFolder) {
    SetPluginFolder(MIRELO_TEST_PLUGIN_DIR);
    for (const char* bad : {"../MOpFixture.dll", "test-plugins/MOpFixture.dll", "/tmp/MOpFixture.so",
                            "c:\\Mirelo\\MOpFixture.dll", "..", "", "  ", "MOp..Fixture.dll"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(LoadLibrary(QString::fromUtf8(bad)), 0u);
        EXPECT_FALSE(LibraryLastError().isEmpty());
    }
    EXPECT_EQ(LoadLibrary("MOpNoExiste.dll"), 0u);
    EXPECT_TRUE(LibraryLastError().contains("MOpNoExiste.so"));
}

TEST_F(LibraryTest, LoadsARealPluginAndCallsItsExport) {
    SetPluginFolder(MIRELO_TEST_PLUGIN_DIR);
    const HMODULE h = LoadLibrary("MOpFixture.dll");
    ASSERT_NE(h, 0u) << LibraryLastError().toStdString();
    EXPECT_EQ(GetModuleFileName(h), QString(MIRELO_TEST_PLUGIN_DIR) + "/MOpFixture.so");
    auto suma = GetProcAddressAs<TSuma>(h, "MiFixtureSuma");
    ASSERT_NE(suma, nullptr);
    EXPECT_EQ(suma(2, 3), 5);
    EXPECT_EQ(GetProcAddress(h, "NoExporta"), nullptr);
    // Windows names are not case-sensitive, and a second load shares the handle.
    EXPECT_EQ(LoadLibrary("mopfixture.DLL"), h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(GetProcAddress(h, "MiFixtureSuma"), nullptr);
}

TEST_F(LibraryTest, IgnoresALibraryPlantedInTheWorkingFolder) {
    TestTempDir cwd;
    ASSERT_TRUE(QFile::copy(QString(MIRELO_TEST_PLUGIN_DIR) + "/MOpFixture.so", cwd.file("MOpPlantada.so")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    SetPluginFolder(MIRELO_TEST_PLUGIN_DIR);
    const HMODULE h = LoadLibrary("MOpPlantada.dll");
    QDir::setCurrent(previous);
    EXPECT_EQ(h, 0u);
}

TEST_F(LibraryTest, DefaultFolderIsTheRuntimesOwnAndLoaderCanBeReplaced) {
    qunsetenv("MIRELO_PLUGIN_DIR");
    const QString bin = QFileInfo(QString(MIRELO_TEST_PLUGIN_DIR)).absolutePath();
    EXPECT_EQ(PluginFolder(), bin);
    qputenv("MIRELO_PLUGIN_DIR", MIRELO_TEST_PLUGIN_DIR);
    EXPECT_EQ(PluginFolder(), QString(MIRELO_TEST_PLUGIN_DIR));
    qunsetenv("MIRELO_PLUGIN_DIR");

    struct Fake : TLibraryLoader {
        QStringList opened;
        int closed = 0;
        void* Open(const QString& path, QString& error) override {
            opened << path;
            if (path.endsWith("MOpError.so")) return this;
            error = "no está";
            return nullptr;
        }
        void* Symbol(void*, const char* name, QString& error) override {
            if (QByteArray(name) == "PGnMostrarError") return reinterpret_cast<void*>(&Symbol_);
            error = "sin símbolo";
            return nullptr;
        }
        void Close(void*) override { ++closed; }
        static void Symbol_() {}
    };
    auto fake = std::make_shared<Fake>();
    SetLibraryLoader(fake);
    const HMODULE h = LoadLibrary("MOpError.dll");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(fake->opened, QStringList({bin + "/MOpError.so"}));
    EXPECT_NE(GetProcAddress(h, "PGnMostrarError"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "Otra"), nullptr);
    EXPECT_EQ(LoadLibrary("MOpCorreo.dll"), 0u);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(fake->closed, 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Shell and programs

struct LaunchLog {
    QList<QUrl> opened;
    QList<QStringList> started; // program, then arguments
    QStringList dirs;
    QStringList installed; // programs FindProgram finds
    bool openResult = true;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        TProgramLauncher l;
        l.OpenUrl = [this](const QUrl& u) {
            log.opened << u;
            return log.openResult;
        };
        l.Start = [this](const QString& p, const QStringList& a, const QString& d) {
            log.started << (QStringList{p} + a);
            log.dirs << d;
            return true;
        };
        l.FindProgram = [this](const QString& name) {
            return log.installed.contains(name) ? "/usr/bin/" + name : QString();
        };
        SetProgramLauncher(l);
    }
    void TearDown() override { SetProgramLauncher({}); }
    LaunchLog log;
};

TEST_F(ShellTest, OpensDocumentsWithTheDesktop) {
    TestSuiteEnvironment env;
    env.writeSuiteFile("Ayuda/nomina.pdf", "%PDF");
    EXPECT_EQ(ShellExecute(0, "", "c:\\Mirelo\\Ayuda\\nomina.pdf", "", "", SW_SHOW), SHELL_OK);
    EXPECT_EQ(ShellExecute(0, "open", "nomina.pdf", "", "c:\\Mirelo\\Ayuda", SW_SHOW), SHELL_OK);
    EXPECT_EQ(ShellExecute(0, "open", "https://ayuda.example/nomina", "", "", SW_SHOW), SHELL_OK);
    ASSERT_EQ(log.opened.size(), 3);
    EXPECT_EQ(log.opened[0], QUrl::fromLocalFile(env.suiteFile("Ayuda/nomina.pdf")));
    EXPECT_EQ(log.opened[1], log.opened[0]);
    EXPECT_EQ(log.opened[2], QUrl("https://ayuda.example/nomina"));
    struct Row {
        const char* operation;
        const char* file;
        HINSTANCE code;
    };
    const Row failures[] = {
        {"open", "c:\\Mirelo\\Ayuda\\falta.pdf", ERROR_FILE_NOT_FOUND},
        {"open", "c:\\Mirelo\\NoHay\\falta.pdf", ERROR_PATH_NOT_FOUND},
        {"open", "", ERROR_FILE_NOT_FOUND},
        {"open", "c:\\Mirelo\\..\\secreto.pdf", SE_ERR_ACCESSDENIED},
        {"print", "c:\\Mirelo\\Ayuda\\nomina.pdf", SE_ERR_NOASSOC},
        // A file name from data that names a program is not run.
        {"open", "c:\\Mirelo\\Ayuda\\nomina.exe", ERROR_FILE_NOT_FOUND},
        {"open", "format.com", ERROR_FILE_NOT_FOUND},
    };
    for (const Row& r : failures) {
        SCOPED_TRACE(r.file);
        EXPECT_EQ(ShellExecute(0, r.operation, r.file, "", "", SW_SHOW), r.code);
    }
    EXPECT_EQ(log.opened.size(), 3);
    EXPECT_TRUE(log.started.isEmpty());
    log.openResult = false; // no application for the document
    EXPECT_EQ(ShellExecute(0, "open", "c:\\Mirelo\\Ayuda\\nomina.pdf", "", "", SW_SHOW), SE_ERR_NOASSOC);
}

TEST_F(ShellTest, StartsWordOnTheTemplateWithoutAShell) {
    TestSuiteEnvironment env;
    // No word processor installed: the code the caller tests for "not installed".
    EXPECT_EQ(
        ShellExecute(7, "open", "winword.exe", "\"c:\\Mirelo\\Plantillas\\carta.docx\"", "", SW_SHOWNORMAL),
        ERROR_FILE_NOT_FOUND);
    log.installed << "soffice";
    EXPECT_EQ(ShellExecute(7, "open", "WINWORD.EXE", "\"c:\\Mirelo\\Plantillas\\carta; rm -rf ~.docx\"", "",
                           SW_SHOWNORMAL),
              SHELL_OK);
    ASSERT_EQ(log.started.size(), 1);
    EXPECT_EQ(log.started[0], QStringList({"/usr/bin/soffice", "--writer",
                                           env.suiteFile("Plantillas/carta; rm -rf ~.docx")}));
    EXPECT_EQ(ShellExecute(7, "open", "winword.exe", "\"c:\\Mirelo\\..\\x.docx\"", "", SW_SHOWNORMAL),
              SE_ERR_ACCESSDENIED);
    EXPECT_EQ(log.started.size(), 1);
}

TEST_F(ShellTest, WinExecAndStartProgram) {
    EXPECT_EQ(WinExec("Calc.exe", SW_SHOWNORMAL), 2u);
    log.installed << "galculator"
                  << "lowriter";
    EXPECT_GT(WinExec("Calc.exe", SW_SHOWNORMAL), 31u);
    EXPECT_EQ(log.started.last(), QStringList({"/usr/bin/galculator"}));
    EXPECT_TRUE(StartProgram("lowriter", {"--view", "a b.docx"}));
    EXPECT_EQ(log.started.last(), QStringList({"/usr/bin/lowriter", "--view", "a b.docx"}));
    EXPECT_FALSE(StartProgram("no-instalado", {}));
    const QList<QStringList> saved = ProgramAlias("Calc.exe");
    SetProgramAlias("calc.exe", {{"lowriter", "--calc"}});
    EXPECT_GT(WinExec("calc", SW_SHOWNORMAL), 31u);
    EXPECT_EQ(log.started.last(), QStringList({"/usr/bin/lowriter", "--calc"}));
    SetProgramAlias("calc.exe", saved);
}

TEST(CommandLine, SplitsAsWindowsDoes) {
    struct Row {
        const char* line;
        QStringList args;
    };
    const Row rows[] = {
        {"a b  c", {"a", "b", "c"}},
        {"\"c:\\Mis Documentos\\x.docx\"", {"c:\\Mis Documentos\\x.docx"}},
        {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"c:\\dir\\", {"c:\\dir\\"}},
        {"\"\"", {""}},
        {"", {}},
        {"x;y|z &w", {"x;y|z", "&w"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(SplitCommandLine(QString::fromUtf8(r.line)), r.args);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Files and folders

TEST(FileUtils, NameParts) {
    struct Row {
        const char* name;
        const char* path;
        const char* dir;
        const char* file;
        const char* ext;
    };
    const Row rows[] = {
        {"c:\\Mirelo\\Consultas\\q.mqb", "c:\\Mirelo\\Consultas\\", "c:\\Mirelo\\Consultas", "q.mqb", ".mqb"},
        {"/home/u/carta.v2.docx", "/home/u/", "/home/u", "carta.v2.docx", ".docx"},
        {"c:\\x.txt", "c:\\", "c:\\", "x.txt", ".txt"},
        {"c:x", "c:", "c:", "x", ""},
        {"sin_ruta", "", "", "sin_ruta", ""},
        {"carpeta.d\\archivo", "carpeta.d\\", "carpeta.d", "archivo", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ExtractFilePath(r.name), r.path);
        EXPECT_EQ(ExtractFileDir(r.name), r.dir);
        EXPECT_EQ(ExtractFileName(r.name), r.file);
        EXPECT_EQ(ExtractFileExt(r.name), r.ext);
    }
    EXPECT_EQ(ChangeFileExt("c:\\a\\b.txt", ".html"), "c:\\a\\b.html");
    EXPECT_EQ(ChangeFileExt("c:\\a.d\\b", ".txt"), "c:\\a.d\\b.txt");
    EXPECT_EQ(ChangeFileExt("b.tar.gz", ""), "b.tar");
    EXPECT_EQ(IncludeTrailingPathDelimiter("c:\\Mirelo"), "c:\\Mirelo\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("c:\\Mirelo\\"), "c:\\Mirelo\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/home/u"), "/home/u/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/home/u/"), "/home/u");
}

TEST(FileUtils, FoldersFilesAndSearch) {
    TestSuiteEnvironment env;
    EXPECT_TRUE(ForceDirectories("c:\\Mirelo\\Consultas\\TFrmNmTesal\\"));
    EXPECT_TRUE(DirectoryExists("c:\\Mirelo\\Consultas\\TFrmNmTesal"));
    EXPECT_FALSE(FileExists("c:\\Mirelo\\Consultas\\TFrmNmTesal"));
    EXPECT_THROW(ForceDirectories(""), EInOutError);
    EXPECT_THROW(ForceDirectories("c:\\Mirelo\\..\\fuera"), EInOutError);
    for (const char* name : {"zeta.mqb", "Alfa.mqb", "beta.MQB", "nota.txt", "gamma.mqbx"})
        env.writeSuiteFile(QString("Consultas/TFrmNmTesal/") + name, "[SQL]\r\n");
    ForceDirectories("c:\\Mirelo\\Consultas\\TFrmNmTesal\\sub.mqb");
    EXPECT_EQ(FindFiles("c:\\Mirelo\\Consultas\\TFrmNmTesal\\*.mqb"),
              QStringList({"Alfa.mqb", "beta.MQB", "zeta.mqb"}));
    TSearchRec sr;
    EXPECT_EQ(FindFirst("c:\\Mirelo\\Consultas\\Otra\\*.mqb", faAnyFile, sr), 3);
    EXPECT_EQ(FindFirst("c:\\Mirelo\\Consultas\\TFrmNmTesal\\*.xls", faAnyFile, sr), 2);
    ASSERT_EQ(FindFirst("c:\\Mirelo\\Consultas\\TFrmNmTesal\\a*.mqb", faAnyFile, sr), 0);
    EXPECT_EQ(sr.Name, "Alfa.mqb");
    EXPECT_EQ(sr.Size, 7);
    EXPECT_EQ(FindNext(sr), 18);
    FindClose(sr);
    ASSERT_EQ(FindFirst("c:\\Mirelo\\Consultas\\TFrmNmTesal\\*.mqb", faDirectory, sr), 0);
    QStringList withDirs{sr.Name};
    while (FindNext(sr) == 0)
        withDirs << sr.Name;
    EXPECT_TRUE(withDirs.contains("sub.mqb"));
    EXPECT_TRUE(FileExists("c:\\Mirelo\\Consultas\\TFrmNmTesal\\nota.txt"));
    EXPECT_TRUE(DeleteFile("C:\\MIRELO\\Consultas\\TFrmNmTesal\\nota.txt"));
    EXPECT_FALSE(FileExists("c:\\Mirelo\\Consultas\\TFrmNmTesal\\nota.txt"));
    EXPECT_FALSE(DeleteFile("c:\\Mirelo\\Consultas\\TFrmNmTesal\\nota.txt"));
    EXPECT_FALSE(DeleteFile("c:\\Mirelo\\Consultas\\TFrmNmTesal")); // a folder is not a file
    // Core code writing a suite path lands in MIRELO_HOME too.
    TStringList l;
    l.Add("<html>");
    l.SaveToFile("c:\\mirelo\\Consultas\\pagina.html");
    EXPECT_EQ(env.readSuiteFile("Consultas/pagina.html"), "<html>\r\n");
}

// ---------------------------------------------------------------------------------------------------------------
// The process and the machine

TEST(System, UserAddressesAndClock) {
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(GetUserName(), QString::fromLocal8Bit(pw->pw_name));
    EXPECT_FALSE(GetComputerName().isEmpty());
    const QStringList addresses = GetLocalIPv4Addresses();
    const QRegularExpression dotted("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$");
    bool loopbackSeen = false;
    for (const QString& a : addresses) {
        SCOPED_TRACE(a.toStdString());
        EXPECT_TRUE(dotted.match(a).hasMatch());
        if (a.startsWith("127."))
            loopbackSeen = true;
        else
            EXPECT_FALSE(loopbackSeen) << "loopback addresses come last";
    }
    EXPECT_EQ(LocalIPv4Addresses(), addresses);
    const quint32 t0 = GetTickCount();
    Sleep(20);
    EXPECT_GE(GetTickCount() - t0, 15u);
    qunsetenv("USERPROFILE");
    EXPECT_EQ(GetEnvironmentVariable("USERPROFILE"), QDir::homePath());
}

} // namespace
