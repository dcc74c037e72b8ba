// The dataset-parameter opener: what it assigns, when it keeps the dataset as it is and when it refuses.
#include "UAbrirParametros.h"

#include "DBClient.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

namespace {

class TServidorContado : public IProviderServer {
public:
    int Aperturas = 0;
    TPacketParams Ultimos;
    int Filas = 1;
    TDataPacket ProviderOpen(const QString&, const QString&, const TPacketParams& params) override {
        ++Aperturas;
        Ultimos = params;
        TDataPacket p;
        p.Fields = {{"COD_GRUT", ftSmallint, 0, false, false, false}};
        for (int i = 0; i < Filas; ++i)
            p.Rows.push_back({Variant(short(i + 1))});
        return p;
    }
    std::vector<TReconcileErrorInfo> ProviderApply(const QString&, const QString&, const TDelta&,
                                                   int) override {
        return {};
    }
    int ProviderExecute(const QString&, const QString&, const TPacketParams&) override { return 0; }
};

class AbrirParametrosTest : public ::testing::Test {
protected:
    void SetUp() override {
        conexion.SetServer(&servidor);
        ds.SetName(QStringLiteral("QryX"));
        ds.ProviderName = QStringLiteral("DtsPX");
        ds.SetRemoteServer(&conexion);
        ds.SetCommandText(QStringLiteral("SELECT * FROM X WHERE A = :A AND B = :B"));
        for (int i = 0; i < 2; ++i) {
            ds.Params()[i].DataType = ftSmallint;
            ds.Params()[i].SetValue(Variant(short(0)));
        }
    }
    TServidorContado servidor;
    TCustomRemoteServer conexion;
    TClientDataSet ds;
};

TEST_F(AbrirParametrosTest, KeepsTheDatasetOpenOnlyForTheSameValues) {
    servidor.Filas = 3;
    AbrirConParametros(&ds, {Variant(1), Variant(5)});
    EXPECT_EQ(servidor.Aperturas, 1);
    EXPECT_EQ(ds.Params()[1].Value().VarType(), varSmallint);
    ds.Last();
    // Same values: no query, only back to the first row.
    AbrirConParametros(&ds, {Variant(1), Variant(5)});
    EXPECT_EQ(servidor.Aperturas, 1);
    EXPECT_EQ(ds.RecNo(), 1);
    // Another code: close, assign, query.
    AbrirConParametros(&ds, {Variant(1), Variant(6)});
    EXPECT_EQ(servidor.Aperturas, 2);
    EXPECT_EQ(ds.Params()[1].AsInteger(), 6);
    // A null value forces the query and leaves its parameter as it was.
    AbrirConParametros(&ds, {Variant(1), Variant::Null()});
    EXPECT_EQ(servidor.Aperturas, 3);
    EXPECT_EQ(ds.Params()[1].AsInteger(), 6);
    AbrirConParametros(&ds, {Variant(1), Variant()});
    EXPECT_EQ(servidor.Aperturas, 4);
    // Sixteen bits: 70000 arrives cut, as the parameter holds it.
    AbrirConParametros(&ds, {Variant(1), Variant(70000)});
    EXPECT_EQ(ds.Params()[1].AsInteger(), short(70000));
    // No values at all never keeps it.
    AbrirConParametros(&ds, TVariantArray{});
    EXPECT_EQ(servidor.Aperturas, 6);
}

TEST_F(AbrirParametrosTest, AssignsByDeclaredTypeOrByTheValuesType) {
    ds.Params()[0].DataType = ftString;
    ds.Params()[1].DataType = ftUnknown;
    AbrirConParametros(&ds, {Variant(12), Variant(2.5)});
    EXPECT_EQ(ds.Params()[0].Value().VarType(), varString);
    EXPECT_EQ(ds.Params()[0].AsString(), QStringLiteral("12"));
    EXPECT_EQ(ds.Params()[1].DataType, ftFloat);
    // The typed assignment gave the parameter its type: text that is no number no longer fits it.
    ds.Close();
    EXPECT_THROW(AbrirConParametros(&ds, {Variant(12), Variant(QStringLiteral("abc"))}), Exception);
    EXPECT_FALSE(ds.Active());
    ds.Params()[1].DataType = ftUnknown;
    AbrirConParametros(&ds, {Variant(QStringLiteral("7")), Variant(QStringLiteral("abc"))});
    EXPECT_EQ(ds.Params()[1].DataType, ftString);
}

TEST_F(AbrirParametrosTest, RefusesAnUnassignedInputParameterAndStaysClosed) {
    ds.Params()[1].ParamType = ptInput;
    ds.Params()[1].Clear();
    try {
        AbrirConParametros(&ds, {Variant(1), Variant::Null()});
        ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("No se ha asignado el parámetro 2 de la consulta QryX"));
    }
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(servidor.Aperturas, 0);
    // Of kind unknown, as the lookups declare them, a null parameter is never reported.
    ds.Params()[1].ParamType = ptUnknown;
    AbrirConParametros(&ds, {Variant(1)});
    EXPECT_TRUE(ds.Active());
}

TEST_F(AbrirParametrosTest, AnEmptyResultStaysOpenAndEmpty) {
    servidor.Filas = 0;
    AbrirConParametros(&ds, {Variant(1), Variant(5)});
    EXPECT_TRUE(ds.Active());
    EXPECT_TRUE(ds.IsEmpty());
    AbrirConParametros(&ds, {Variant(1), Variant(5)});
    EXPECT_EQ(servidor.Aperturas, 1);
}

} // namespace
