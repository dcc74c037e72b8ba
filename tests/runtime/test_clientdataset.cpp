// The client dataset against a fake provider: opening, persistent fields, the change log, ApplyUpdates with
// its delta and refused rows, CancelUpdates, and the XML data packet.
#include "DB.h"
#include "DBClient.h"
#include "TestSupport.h"

#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

class FakeServer : public IProviderServer {
public:
    TDataPacket table;
    QString lastProvider, lastCommand;
    TPacketParams lastParams;
    std::vector<TDelta> deltas;
    std::vector<int> refuse; // delta record indexes to refuse
    int opens = 0;
    int maxErrorsSeen = -2;

    FakeServer() {
        table.Fields = {{"COD_EMPR", ftSmallint, 0, true, true, false},
                        {"COD_GRUT", ftSmallint, 0, true, true, false},
                        {"POR_SALA", ftFloat, 0, false, false, false},
                        {"ACT_USUA", ftFixedChar, 8, false, false, false}};
        for (int g = 1; g <= 4; ++g)
            table.Rows.push_back(
                {Variant(short(1)), Variant(short(g)), Variant(g * 1.5), Variant(QStringLiteral("ADMIN"))});
        table.Rows[3][2] = Null();
    }
    TDataPacket ProviderOpen(const QString& provider, const QString& commandText,
                             const TPacketParams& params) override {
        ++opens;
        lastProvider = provider;
        lastCommand = commandText;
        lastParams = params;
        if (provider == QLatin1String("DtsMissing"))
            throw EDatabaseError(QStringLiteral("Provider not found"));
        return table;
    }
    std::vector<TReconcileErrorInfo> ProviderApply(const QString&, const QString&, const TDelta& delta,
                                                   int maxErrors) override {
        deltas.push_back(delta);
        maxErrorsSeen = maxErrors;
        std::vector<TReconcileErrorInfo> out;
        for (int i : refuse)
            if (i < static_cast<int>(delta.Records.size()))
                out.push_back({i, 19, QStringLiteral("violates key %1").arg(i)});
        return out;
    }
    int ProviderExecute(const QString&, const QString& commandText, const TPacketParams&) override {
        lastCommand = commandText;
        return 3;
    }
};

struct Fx {
    FakeServer server;
    TCustomRemoteServer remote;
    TClientDataSet cds;
    Fx() {
        remote.SetServer(&server);
        cds.SetName(QStringLiteral("QryNmTesal"));
        cds.SetRemoteServer(&remote);
        cds.ProviderName = QStringLiteral("DtsPNmTesal");
        cds.SetCommandText(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = :COD_EMPR"));
        cds.ParamByName(QStringLiteral("COD_EMPR")).SetAsSmallInt(1);
    }
};

TEST(ClientDataSet, OpenFetchesFieldsAndRows) {
    Fx fx;
    fx.cds.Open();
    EXPECT_EQ(fx.server.lastProvider, QStringLiteral("DtsPNmTesal"));
    EXPECT_EQ(fx.server.lastCommand, fx.cds.CommandText());
    ASSERT_EQ(fx.server.lastParams.size(), 1u);
    EXPECT_EQ(fx.server.lastParams[0].Value.AsInteger(), 1);
    EXPECT_EQ(fx.cds.FieldCount(), 4);
    EXPECT_EQ(fx.cds.RecordCount(), 4);
    EXPECT_EQ(fx.cds.FieldDefs()->Count(), 4);
    EXPECT_TRUE(fx.cds.FieldByName(QStringLiteral("COD_GRUT"))->ProviderFlags() & pfInKey);
    EXPECT_STREQ(fx.cds.FieldByName(QStringLiteral("COD_GRUT"))->ClassName(), "TSmallintField");
    fx.cds.Last();
    EXPECT_TRUE(fx.cds.FieldByName(QStringLiteral("POR_SALA"))->IsNull());
    fx.cds.Close();
    EXPECT_EQ(fx.cds.FieldCount(), 0); // fields made from the definitions go with the close

    TClientDataSet noServer;
    noServer.ProviderName = QStringLiteral("X");
    try {
        noServer.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Falta el proveedor de datos o el paquete de datos"));
    }
    EXPECT_FALSE(noServer.Active());
}

TEST(ClientDataSet, PersistentFieldsMatchedByName) {
    Fx fx;
    auto* grut = AddField(&fx.cds, ftSmallint, QStringLiteral("COD_GRUT"));
    grut->SetDisplayLabel(QStringLiteral("Grupo de Trabajo"));
    auto* calc = AddField(&fx.cds, ftString, QStringLiteral("DtfNmbGrupoTipo"), 50, fkCalculated);
    fx.cds.OnCalcFields = [&](TDataSet*) { calc->SetAsString(QStringLiteral("G") + grut->AsString()); };
    fx.cds.Open();
    EXPECT_EQ(fx.cds.FieldCount(), 2); // only the declared fields
    EXPECT_EQ(calc->AsString(), QStringLiteral("G1"));
    fx.cds.Close();
    EXPECT_EQ(fx.cds.FieldCount(), 2); // persistent fields stay
    AddField(&fx.cds, ftFloat, QStringLiteral("NOT_THERE"));
    try {
        fx.cds.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("QryNmTesal: No se encontró el campo 'NOT_THERE'"));
    }
    EXPECT_FALSE(fx.cds.Active());
}

TEST(ClientDataSet, ApplyUpdatesSendsDeltaAndMerges) {
    Fx fx;
    fx.cds.Open();
    TField* por = fx.cds.FieldByName(QStringLiteral("POR_SALA"));
    TField* grut = fx.cds.FieldByName(QStringLiteral("COD_GRUT"));
    fx.cds.First();
    fx.cds.Edit();
    por->SetAsFloat(7.0);
    fx.cds.Post();
    EXPECT_EQ(fx.cds.UpdateStatus(), usModified);
    fx.cds.Edit(); // a second edit of the same row stays one change with the first original values
    por->SetAsFloat(8.0);
    fx.cds.Post();
    EXPECT_EQ(por->OldValue().AsDouble(), 1.5);
    fx.cds.Append();
    fx.cds.FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(1);
    grut->SetAsInteger(9);
    fx.cds.Post();
    EXPECT_EQ(fx.cds.UpdateStatus(), usInserted);
    fx.cds.Locate(QStringLiteral("COD_GRUT"), Variant(3));
    fx.cds.Delete();
    EXPECT_EQ(fx.cds.ChangeCount(), 3);

    EXPECT_EQ(fx.cds.ApplyUpdates(-1), 0);
    ASSERT_EQ(fx.server.deltas.size(), 1u);
    const TDelta& d = fx.server.deltas[0];
    EXPECT_EQ(fx.server.maxErrorsSeen, -1);
    ASSERT_EQ(d.Records.size(), 3u);
    EXPECT_EQ(d.Fields.size(), 4u);
    EXPECT_TRUE(d.Fields[1].InKey);
    EXPECT_EQ(d.Records[0].Kind, ukModify);
    EXPECT_DOUBLE_EQ(d.Records[0].OldValues[2].AsDouble(), 1.5);
    EXPECT_DOUBLE_EQ(d.Records[0].NewValues[2].AsDouble(), 8.0);
    EXPECT_TRUE(d.Records[0].NewValues[1].IsEmpty()); // unchanged column: Unassigned
    EXPECT_EQ(d.Records[0].OldValues[1].AsInteger(), 1);
    EXPECT_EQ(d.Records[1].Kind, ukInsert);
    EXPECT_EQ(d.Records[1].NewValues[1].AsInteger(), 9);
    EXPECT_TRUE(d.Records[1].OldValues.empty());
    EXPECT_EQ(d.Records[2].Kind, ukDelete);
    EXPECT_EQ(d.Records[2].OldValues[1].AsInteger(), 3);
    EXPECT_EQ(fx.cds.ChangeCount(), 0);
    EXPECT_EQ(fx.cds.RecordCount(), 4);
    fx.cds.First();
    EXPECT_EQ(fx.cds.UpdateStatus(), usUnmodified);
    EXPECT_DOUBLE_EQ(por->OldValue().AsDouble(), 8.0); // merged
}

TEST(ClientDataSet, RefusedRowsStayInTheLog) {
    Fx fx;
    fx.cds.Open();
    TField* por = fx.cds.FieldByName(QStringLiteral("POR_SALA"));
    for (int i = 0; i < 3; ++i) {
        fx.cds.Edit();
        por->SetAsFloat(10 + i);
        fx.cds.Post();
        fx.cds.Next();
    }
    fx.server.refuse = {1};
    QStringList seen;
    fx.cds.OnReconcileError = [&](TClientDataSet* ds, EReconcileError& e, TUpdateKind kind,
                                  TReconcileAction& action) {
        seen << e.Message;
        EXPECT_EQ(kind, ukModify);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("COD_GRUT"))->AsInteger(),
                  2); // positioned on the refused row
        EXPECT_EQ(action, raSkip);
    };
    EXPECT_EQ(fx.cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(seen, QStringList{"violates key 1"});
    EXPECT_EQ(fx.cds.ChangeCount(), 1);
    EXPECT_EQ(fx.cds.UpdateStatus(), usModified);
    // Applied again: only the refused row is sent.
    fx.server.refuse.clear();
    EXPECT_EQ(fx.cds.ApplyUpdates(0), 0);
    ASSERT_EQ(fx.server.deltas.back().Records.size(), 1u);
    EXPECT_EQ(fx.server.deltas.back().Records[0].OldValues[1].AsInteger(), 2);
    EXPECT_EQ(fx.cds.ChangeCount(), 0);
}

TEST(ClientDataSet, TooManyErrorsAppliesNothingAndCancelActionUndoes) {
    Fx fx;
    fx.cds.Open();
    TField* por = fx.cds.FieldByName(QStringLiteral("POR_SALA"));
    fx.cds.Edit();
    por->SetAsFloat(50);
    fx.cds.Post();
    fx.cds.Next();
    fx.cds.Edit();
    por->SetAsFloat(60);
    fx.cds.Post();
    fx.server.refuse = {0};
    EXPECT_EQ(fx.cds.ApplyUpdates(0), 1);
    EXPECT_EQ(fx.cds.ChangeCount(), 2); // over the limit: nothing was applied
    fx.cds.OnReconcileError = [](TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        a = raCancel;
    };
    EXPECT_EQ(fx.cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(fx.cds.ChangeCount(), 0);
    fx.cds.First();
    EXPECT_DOUBLE_EQ(por->AsFloat(), 1.5); // the refused change was undone
    fx.cds.Next();
    EXPECT_DOUBLE_EQ(por->AsFloat(), 60.0); // the applied one stands
}

TEST(ClientDataSet, CancelUpdatesRestoresTheFetchedRows) {
    Fx fx;
    fx.cds.Open();
    TField* grut = fx.cds.FieldByName(QStringLiteral("COD_GRUT"));
    TField* usua = fx.cds.FieldByName(QStringLiteral("ACT_USUA"));
    fx.cds.RecNo();
    fx.cds.SetRecNo(2);
    fx.cds.Edit();
    usua->SetAsString(QStringLiteral("PEDRO"));
    fx.cds.Post();
    fx.cds.SetRecNo(3);
    fx.cds.Delete();
    fx.cds.First();
    fx.cds.Delete();
    fx.cds.Insert();
    fx.cds.FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(1);
    grut->SetAsInteger(77);
    fx.cds.Post();
    fx.cds.Last();
    fx.cds.Edit(); // a modified row that is then deleted
    usua->SetAsString(QStringLiteral("X"));
    fx.cds.Post();
    fx.cds.Delete();
    EXPECT_EQ(fx.cds.ChangeCount(), 5);
    EXPECT_EQ(fx.cds.RecordCount(), 2);
    fx.cds.CancelUpdates();
    EXPECT_EQ(fx.cds.ChangeCount(), 0);
    ASSERT_EQ(fx.cds.RecordCount(), 4);
    QStringList rows;
    for (fx.cds.First(); !fx.cds.Eof(); fx.cds.Next())
        rows << grut->AsString() + ":" + usua->AsString();
    EXPECT_EQ(rows, (QStringList{"1:ADMIN", "2:ADMIN", "3:ADMIN", "4:ADMIN"}));
}

TEST(ClientDataSet, LocalDataSetAndXmlPacket) {
    TestTempDir tmp;
    TClientDataSet cds;
    cds.FieldDefs()->Add(QStringLiteral("LOG_TIPO"), ftFixedChar, 1);
    cds.FieldDefs()->Add(QStringLiteral("LOG_FECH"), ftDateTime);
    cds.FieldDefs()->Add(QStringLiteral("LOG_REGI"), ftMemo);
    cds.FieldDefs()->Add(QStringLiteral("NUM"), ftInteger);
    cds.CreateDataSet();
    EXPECT_TRUE(cds.Active());
    EXPECT_TRUE(cds.IsEmpty());
    cds.AppendRecord({Variant(QStringLiteral("D")), Variant(EncodeDate(2024, 3, 1)),
                      Variant(QStringLiteral("DELETE <x> & \"y\"")), Variant(5)});
    cds.AppendRecord({Variant(QStringLiteral("E")), Null(), Null(), Variant(-1)});
    EXPECT_EQ(cds.RecordCount(), 2);
    const QString path = tmp.file(QStringLiteral("out.xml"));
    cds.SaveToFile(path, dfXML);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&f);
    int rowsSeen = 0, fieldsSeen = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("ROW")) ++rowsSeen;
        if (r.isStartElement() && r.name() == QLatin1String("FIELD")) ++fieldsSeen;
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(rowsSeen, 2);
    EXPECT_EQ(fieldsSeen, 4);
    TClientDataSet back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.RecordCount(), 2);
    EXPECT_EQ(back.FieldByName(QStringLiteral("LOG_REGI"))->AsString(), QStringLiteral("DELETE <x> & \"y\""));
    EXPECT_DOUBLE_EQ(back.FieldByName(QStringLiteral("LOG_FECH"))->AsDateTime().Val,
                     EncodeDate(2024, 3, 1).Val);
    back.Next();
    EXPECT_TRUE(back.FieldByName(QStringLiteral("LOG_FECH"))->IsNull());
    EXPECT_EQ(back.FieldByName(QStringLiteral("NUM"))->AsInteger(), -1);
    cds.EmptyDataSet();
    EXPECT_TRUE(cds.IsEmpty());
}

TEST(ClientDataSet, ExecuteAndRefresh) {
    Fx fx;
    EXPECT_EQ(fx.cds.Execute(), 3);
    fx.cds.Open();
    fx.cds.SetRecNo(3);
    fx.server.table.Rows[2][2] = Variant(99.0);
    fx.cds.Refresh();
    EXPECT_EQ(fx.server.opens, 2);
    EXPECT_EQ(fx.cds.RecNo(), 3);
    EXPECT_DOUBLE_EQ(fx.cds.FieldByName(QStringLiteral("POR_SALA"))->AsFloat(), 99.0);
    fx.cds.Edit();
    fx.cds.FieldByName(QStringLiteral("POR_SALA"))->SetAsFloat(1);
    fx.cds.Post();
    EXPECT_THROW(fx.cds.Refresh(), EDatabaseError);                                  // changes pending
    EXPECT_THROW(fx.cds.SetCommandText(QStringLiteral("SELECT 1")), EDatabaseError); // open
}

} // namespace

namespace {

// Every row's COD_GRUT is its place in the order: a field read after any change of cursor, order, state or
// rows must answer for the row the dataset says is current, never for the row read before.
TEST(ClientDataSet, FieldReadsFollowTheCurrentRowThroughEveryChange) {
    Fx fx;
    fx.cds.Open();
    TField* grupo = fx.cds.FieldByName(QStringLiteral("COD_GRUT"));
    auto coincide = [&](const char* paso) {
        EXPECT_EQ(grupo->AsInteger(), fx.cds.RecNo()) << paso;
        EXPECT_EQ(grupo->Value().AsInteger(), fx.cds.RecNo()) << paso;
    };
    coincide("open");
    fx.cds.Next();
    coincide("next");
    fx.cds.Delete();
    EXPECT_EQ(grupo->AsInteger(), 3) << "the next row after a delete";
    fx.cds.CancelUpdates();
    coincide("cancel updates puts the row back into the order");
    fx.cds.Last();
    coincide("last");
    fx.cds.Edit();
    grupo->SetAsInteger(9);
    EXPECT_EQ(grupo->AsInteger(), 9) << "the edit buffer";
    fx.cds.Cancel();
    coincide("cancel of the edit");
    fx.cds.Close();
    fx.cds.Open();
    grupo = fx.cds.FieldByName(QStringLiteral("COD_GRUT")); // the fields are made again at each opening
    coincide("reopened");
}

} // namespace
