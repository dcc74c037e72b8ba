// The in-process class registry: an object is created only when class GUID, name and key token all match.
#include "LocalServerRegistry.h"
#include "NetTestSupport.h"

#include <gtest/gtest.h>

namespace {
const QString kGuid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
const QString kName = QStringLiteral("Prueba.Servidor");
const QString kToken = QStringLiteral("0123456789abcdef");
} // namespace

TEST(Registry, CreatesOnlyWhenGuidNameAndTokenMatch) {
    RegisterLocalServer(kGuid, kName, kToken, [] { return std::make_unique<TEchoSession>(); });
    auto obj = CreateLocalServer(kGuid.toLower(), kName.toUpper(), kToken.toUpper());
    ASSERT_TRUE(obj);
    TVariantArray args{Variant(4)};
    EXPECT_EQ(obj->Invoke("Echo", args).AsInteger(), 4);

    const struct {
        const char* name;
        QString guid, prog, token;
        const char* expect;
    } refused[] = {
        {"unknown class", "{99999999-2222-3333-4444-555555555555}", kName, kToken, "Clase no registrada"},
        {"wrong name", kGuid, "Otro.Servidor", kToken, "no corresponde a la clase"},
        {"wrong token", kGuid, kName, "fedcba9876543210", "token de clave pública"},
        {"empty token", kGuid, kName, "", "token de clave pública"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        try {
            CreateLocalServer(r.guid, r.prog, r.token);
            ADD_FAILURE() << "created";
        } catch (const EOleException& e) {
            EXPECT_TRUE(e.Message.contains(QString::fromUtf8(r.expect))) << e.Message.toStdString();
        }
    }
    UnregisterLocalServer(kGuid);
    EXPECT_THROW(CreateLocalServer(kGuid, kName, kToken), EOleException);
}

TEST(Registry, MalformedRegistrationsAreRefused) {
    auto f = [] { return std::make_unique<TEchoSession>(); };
    EXPECT_THROW(RegisterLocalServer("11111111-2222-3333-4444-555555555555", kName, kToken, f),
                 EConvertError);
    EXPECT_THROW(RegisterLocalServer(kGuid, kName, "0123", f), EConvertError);
    EXPECT_THROW(RegisterLocalServer(kGuid, kName, "0123456789abcdeg", f), EConvertError);
    EXPECT_THROW(RegisterLocalServer(kGuid, "", kToken, f), EConvertError);
    EXPECT_THROW(RegisterLocalServer(kGuid, kName, kToken, nullptr), EConvertError);
}
