// The launch-parameter library as the sign-on uses it: a token left once is read once.
#include "TestSupport.h"
#include "WideStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using TGetParams = void (*)(BSTR*);
using TSetParams = void (*)(BSTR);

class TokenLibreriaTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString ruta = QStringLiteral(MOPPARAMS_FILE);
        lib = dlopen(QFile::encodeName(ruta).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        get = reinterpret_cast<TGetParams>(dlsym(lib, "GetParams"));
        set = reinterpret_cast<TSetParams>(dlsym(lib, "SetParams"));
        ASSERT_TRUE(get && set);
    }
    void TearDown() override {
        if (lib) dlclose(lib);
    }
    QString Leer() {
        BSTR v = nullptr;
        get(&v);
        QString s = BstrToQString(v);
        SysFreeString(v);
        return s;
    }
    void Dejar(const QString& s) {
        BSTR v = QStringToBstr(s);
        set(v);
        SysFreeString(v);
    }
    QString Archivo() const { return entorno.suiteFile(QStringLiteral("Run/launch-token")); }

    TestSuiteEnvironment entorno;
    void* lib = nullptr;
    TGetParams get = nullptr;
    TSetParams set = nullptr;
};

TEST_F(TokenLibreriaTest, TokenLeftIsReadUntilClearedAndKeptPrivate) {
    EXPECT_EQ(Leer(), QString());
    Dejar(QStringLiteral("a1b2c3"));
    EXPECT_EQ(Leer(), QStringLiteral("a1b2c3"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Archivo()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    set(nullptr);
    EXPECT_EQ(Leer(), QString());
    EXPECT_FALSE(QFileInfo::exists(Archivo()));
}

TEST_F(TokenLibreriaTest, ExpiredOrForeignWritableTokenIsNoToken) {
    QDir().mkpath(entorno.suiteFile(QStringLiteral("Run")));
    auto escribir = [&](const QByteArray& datos, QFile::Permissions permisos) {
        QFile f(Archivo());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(datos);
        f.close();
        f.setPermissions(permisos);
    };
    escribir("1000\nviejo", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(Leer(), QString());
    EXPECT_FALSE(QFileInfo::exists(Archivo())) << "an expired token is removed";

    escribir("99999999999\nplantado",
             QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther | QFile::ReadOther);
    EXPECT_EQ(Leer(), QString()) << "a file others may write is not trusted";
}

TEST_F(TokenLibreriaTest, NullResultVariableIsHarmless) {
    Dejar(QStringLiteral("x"));
    get(nullptr);
    EXPECT_EQ(Leer(), QStringLiteral("x"));
}

} // namespace
