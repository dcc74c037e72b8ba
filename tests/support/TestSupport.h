#pragma once
// Helpers shared by the tests of every folder.
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Whether a missing outside tool (PostgreSQL, pdftotext, python-docx, openssl) fails the test rather than
// skipping it: on CI (CI=true) or with MIRELO_REQUIRE_TOOLS=1, so that a gate cannot pass quietly there.
bool OutsideToolsRequired();

// Skips the current test because an outside tool is missing, or fails it where tools are required.
#define SKIP_WITHOUT_TOOL(why)                                                                               \
    do {                                                                                                     \
        if (OutsideToolsRequired())                                                                          \
            GTEST_FAIL() << "outside tool required here: " << (why);                                         \
        else                                                                                                 \
            GTEST_SKIP() << (why);                                                                           \
    } while (0)

// A temporary folder that lives as long as the object; its path is valid at once.
class TestTempDir {
public:
    TestTempDir() : m_dir() { m_dir.setAutoRemove(true); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QUrl>

// Stands in for the desktop while it lives: every document or address the code asks to open is recorded in
// `abiertos` and reported opened, nothing is shown; the desktop's launcher comes back when it goes.
class TestAperturas {
public:
    TestAperturas();
    ~TestAperturas();
    TestAperturas(const TestAperturas&) = delete;
    TestAperturas& operator=(const TestAperturas&) = delete;

    QList<QUrl> abiertos;
};

// A temporary MIRELO_HOME (the suite's "c:\Mirelo") and registry file for one test. The folder exists, the
// registry file does not until something writes it; the previous environment comes back on destruction.
class TestSuiteEnvironment {
public:
    TestSuiteEnvironment()
        : m_oldHome(qgetenv("MIRELO_HOME")), m_oldRegistry(qgetenv("MIRELO_REGISTRY")),
          m_hadHome(qEnvironmentVariableIsSet("MIRELO_HOME")),
          m_hadRegistry(qEnvironmentVariableIsSet("MIRELO_REGISTRY")) {
        QDir().mkpath(home());
        qputenv("MIRELO_HOME", home().toLocal8Bit());
        qputenv("MIRELO_REGISTRY", registryFile().toLocal8Bit());
    }
    ~TestSuiteEnvironment() {
        restore("MIRELO_HOME", m_hadHome, m_oldHome);
        restore("MIRELO_REGISTRY", m_hadRegistry, m_oldRegistry);
    }
    TestSuiteEnvironment(const TestSuiteEnvironment&) = delete;
    TestSuiteEnvironment& operator=(const TestSuiteEnvironment&) = delete;

    QString home() const { return m_dir.file(QStringLiteral("Mirelo")); }
    QString registryFile() const { return m_dir.file(QStringLiteral("config/registry.ini")); }
    // A file below MIRELO_HOME ("Version/textos.ini").
    QString suiteFile(const QString& relative) const { return home() + QLatin1Char('/') + relative; }
    // Writes a file below MIRELO_HOME, creating its folders.
    void writeSuiteFile(const QString& relative, const QByteArray& content) const {
        const QString path = suiteFile(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(content);
    }
    QByteArray readSuiteFile(const QString& relative) const {
        QFile f(suiteFile(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A scratch folder beside MIRELO_HOME, outside the suite's root.
    QString outside() const {
        const QString p = m_dir.file(QStringLiteral("outside"));
        QDir().mkpath(p);
        return p;
    }

private:
    static void restore(const char* name, bool had, const QByteArray& value) {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    TestTempDir m_dir;
    QByteArray m_oldHome, m_oldRegistry;
    bool m_hadHome, m_hadRegistry;
};
