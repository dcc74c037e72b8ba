// The available-parameters data module against the demo database: audit stamps with the server's time, the
// work group's duplicate check, the three existence checks in order, the calculated names, the report
// variables and the printed list.
#include "ModuleTestSupport.h"

#include "DB.h"
#include "DemoDatabase.h"
#include "SysUtils.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"
#include "frxClass.h"
#include "frxPrepared.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The server's clock as the double tells it: far from this computer's, so a stamp shows where it came from.
const TDateTime kHoraServidor(EncodeDate(2031, 7, 4).Val + EncodeTime(9, 30, 15, 250).Val);

class DataModuleTest : public PantallaModuloTest {
protected:
    void SetUp() override {
        PantallaModuloTest::SetUp();
        doble = std::make_unique<TServidorDoble>(Base());
        doble->Responder = [this](const QString& metodo, TVariantArray&, Variant& r) {
            if (metodo != QLatin1String("BuscarFechaServidor")) return false;
            ++horas;
            r = Variant(kHoraServidor);
            return true;
        };
        Cargar(Usuario(), Clave(), doble.get());
    }
    // The database and the user the screen signs on with.
    virtual QString Base() { return DemoDatabasePath(); }
    virtual QString Usuario() const { return QStringLiteral("ADMIN"); }
    virtual QString Clave() const { return QStringLiteral("Admin.2025"); }
    TField* F(const char* nombre) const { return Qry()->FieldByName(QString::fromLatin1(nombre)); }
    std::string Error(const std::function<void()>& f) {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message.toStdString();
        }
        return "(sin error)";
    }
    std::unique_ptr<TServidorDoble> doble;
    int horas = 0;
};

TEST_F(DataModuleTest, NewRowGetsTheCompanyAndStampsFromTheServerClock) {
    Consultar();
    ASSERT_EQ(Qry()->RecordCount(), 11);
    Qry()->Append();
    EXPECT_EQ(F("COD_EMPR")->AsInteger(), 1);
    EXPECT_EQ(F("ACT_ESTA")->AsString(), QStringLiteral("A"));
    EXPECT_EQ(F("ACT_USUA")->AsString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(F("ACT_HORA")->AsDateTime().Val, kHoraServidor.Val);
    EXPECT_EQ(horas, 1) << "one server call per stamp";
    Qry()->Cancel();

    // An edit is stamped as it starts, before anything changes; cancelling drops the stamp with the rest.
    Qry()->First();
    const TDateTime antes = F("ACT_HORA")->AsDateTime();
    Qry()->Edit();
    EXPECT_EQ(F("ACT_ESTA")->AsString(), QStringLiteral("M"));
    EXPECT_EQ(F("ACT_HORA")->AsDateTime().Val, kHoraServidor.Val);
    EXPECT_EQ(horas, 2);
    Qry()->Cancel();
    EXPECT_EQ(F("ACT_HORA")->AsDateTime().Val, antes.Val);
}

// A user other than the one the demo rows carry, on a copy of the demo database of its own, so the rows it
// stores show whose stamp they have and leave the shared demo alone.
class AuditStampTest : public DataModuleTest {
protected:
    QString Base() override {
        copia = CopyOfSharedDemo(carpeta.path());
        EXPECT_FALSE(copia.isEmpty());
        return copia;
    }
    QString Usuario() const override { return QStringLiteral("DIGITA"); }
    QString Clave() const override { return QStringLiteral("Digita.2025"); }
    // The stored stamp of one work group of company 1, read again from the server.
    std::tuple<QString, double, QString> Sello(int grupo) {
        XClientDataSet* q =
            Leer(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = %1").arg(grupo));
        EXPECT_EQ(q->RecordCount(), 1) << "work group " << grupo;
        return {q->FieldByName(QStringLiteral("ACT_USUA"))->AsString().trimmed(),
                q->FieldByName(QStringLiteral("ACT_HORA"))->AsDateTime().Val,
                q->FieldByName(QStringLiteral("ACT_ESTA"))->AsString()};
    }
    TestTempDir carpeta;
    QString copia;
};

TEST_F(AuditStampTest, StoredNewAndChangedRowsCarryTheUserAndTheServerClock) {
    // Work group 1 last written by ADMIN at a time of its own, and no work group 12, whatever the shared demo
    // held when it was copied: written by a reader with none of the data module's hooks.
    XClientDataSet* previo =
        Leer(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = 1"));
    ASSERT_EQ(previo->RecordCount(), 1);
    previo->Edit();
    previo->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(QStringLiteral("ADMIN"));
    previo->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(TDateTime(EncodeDate(2020, 1, 2).Val));
    previo->Post();
    XClientDataSet* sobrante =
        Leer(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = 12"));
    if (!sobrante->IsEmpty()) sobrante->Delete();
    Consultar();
    const auto [usuarioAntes, horaAntes, estadoAntes] = Sello(1);
    ASSERT_EQ(usuarioAntes, QStringLiteral("ADMIN"));
    ASSERT_NE(horaAntes, kHoraServidor.Val);

    ASSERT_TRUE(Qry()->Locate(QStringLiteral("COD_GRUT"), Variant(1), {}));
    Qry()->Edit();
    F("NUM_HOME")->SetAsFloat(200);
    EXPECT_EQ(Error([&] { Qry()->Post(); }), "(sin error)") << Textos();
    EXPECT_EQ(Sello(1), std::make_tuple(QStringLiteral("DIGITA"), kHoraServidor.Val, QStringLiteral("M")));

    Qry()->Append();
    F("COD_GRUT")->SetAsInteger(12);
    F("PRO_SALA")->SetAsInteger(10);
    F("PRO_NSAL")->SetAsInteger(20);
    F("POR_SALA")->SetAsFloat(70);
    F("POR_NSAL")->SetAsFloat(30);
    EXPECT_EQ(Error([&] { Qry()->Post(); }), "(sin error)") << Textos();
    EXPECT_EQ(Sello(12), std::make_tuple(QStringLiteral("DIGITA"), kHoraServidor.Val, QStringLiteral("A")));
    EXPECT_EQ(horas, 2) << "one server call per stamp";
}

TEST_F(DataModuleTest, WorkGroupInUseIsRefusedAndTheFieldKeepsItsValue) {
    Consultar();
    Qry()->Append();
    EXPECT_EQ(Error([&] { F("COD_GRUT")->SetAsInteger(3); }), "El Grupo de Trabajo Ya Existe  !!!");
    EXPECT_TRUE(F("COD_GRUT")->IsNull());
    F("COD_GRUT")->SetAsInteger(12);
    EXPECT_EQ(F("COD_GRUT")->AsInteger(), 12);
    Qry()->Cancel();
    // A stored row given the work group it already has counts itself.
    Qry()->First();
    Qry()->Edit();
    EXPECT_EQ(Error([&] { F("COD_GRUT")->SetAsInteger(1); }), "El Grupo de Trabajo Ya Existe  !!!");
    Qry()->Cancel();
}

TEST_F(DataModuleTest, PostChecksGroupThenBothPrototypesAndStoresAValidRowWithItsStamps) {
    Consultar();
    Qry()->Append();
    // Work group 13 is used by no row and does not exist: it gets past the duplicate check, not the post.
    F("COD_GRUT")->SetAsInteger(13);
    F("PRO_SALA")->SetAsInteger(99);
    F("PRO_NSAL")->SetAsInteger(99);
    EXPECT_EQ(Error([&] { Qry()->Post(); }), "El Grupo de Trabajo NO Existe  !!!");
    EXPECT_EQ(Qry()->State(), dsInsert);
    Qry()->Cancel();
    Qry()->Append();
    F("COD_GRUT")->SetAsInteger(12);
    F("PRO_SALA")->SetAsInteger(99);
    F("PRO_NSAL")->SetAsInteger(99);
    EXPECT_EQ(Error([&] { Qry()->Post(); }), "El Prototipo Base Salarial NO Existe !!!");
    F("PRO_SALA")->SetAsInteger(10);
    EXPECT_EQ(Error([&] { Qry()->Post(); }), "El Prototipo NO Salarial NO Existe !!!");
    EXPECT_EQ(Qry()->State(), dsInsert);
    F("PRO_NSAL")->SetAsInteger(20);
    F("POR_SALA")->SetAsFloat(70);
    F("POR_NSAL")->SetAsFloat(30);
    EXPECT_EQ(Error([&] { Qry()->Post(); }), "(sin error)") << Textos();
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(Qry()->ChangeCount(), 0) << "applied at once";

    XClientDataSet* guardado =
        Leer(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = 12"));
    ASSERT_EQ(guardado->RecordCount(), 1);
    EXPECT_EQ(guardado->FieldByName(QStringLiteral("ACT_USUA"))->AsString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(guardado->FieldByName(QStringLiteral("ACT_ESTA"))->AsString(), QStringLiteral("A"));
    EXPECT_EQ(guardado->FieldByName(QStringLiteral("ACT_HORA"))->AsDateTime().Val, kHoraServidor.Val);
    EXPECT_EQ(guardado->FieldByName(QStringLiteral("POR_SALA"))->AsFloat(), 70.0);
    // The demo database is shared by the whole test program: the row goes again.
    dialogos.AnswerButton(mrOk);
    Qry()->Delete();
    guardado->Close();
    guardado->Open();
    EXPECT_EQ(guardado->RecordCount(), 0);
}

TEST_F(DataModuleTest, RefusedPostStaysForTheUserToCorrectOrCancel) {
    Consultar();
    Qry()->First();
    // Another user changes the row after it was read: the server refuses our change to it.
    XClientDataSet* otro = Leer(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = 1"));
    otro->Edit();
    otro->FieldByName(QStringLiteral("POR_NSAL"))->SetAsFloat(44);
    otro->Post();
    Qry()->Edit();
    F("POR_SALA")->SetAsFloat(61);
    EXPECT_ANY_THROW(Qry()->Post());
    EXPECT_NE(Textos().find("modificado o borrado por otro usuario"), std::string::npos) << Textos();
    // Still being edited, with what the user typed, and nothing pending.
    EXPECT_EQ(Qry()->State(), dsEdit);
    EXPECT_EQ(F("POR_SALA")->AsFloat(), 61.0);
    EXPECT_EQ(Qry()->ChangeCount(), 0);
    Qry()->Cancel();
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_NE(F("POR_SALA")->AsFloat(), 61.0);
    EXPECT_NO_THROW(Qry()->Refresh());
    EXPECT_EQ(F("POR_NSAL")->AsFloat(), 44.0) << "the other user's change is read";
    // Refreshed, the same change now goes through.
    Qry()->Locate(QStringLiteral("COD_GRUT"), Variant(1));
    Qry()->Edit();
    F("POR_SALA")->SetAsFloat(61);
    EXPECT_NO_THROW(Qry()->Post());
    dialogos.ClearDialogs();

    // A refused new row comes back in insert state with its values.
    const int horasAntes = horas;
    Qry()->Append();
    F("COD_GRUT")->SetAsInteger(12);
    F("PRO_SALA")->SetAsInteger(10);
    F("PRO_NSAL")->SetAsInteger(20);
    // The server fails while applying.
    doble->Responder = [](const QString& metodo, TVariantArray&, Variant&) {
        if (metodo == QLatin1String("AS_ApplyUpdates")) throw EDatabaseError(QStringLiteral("sin servidor"));
        return false;
    };
    EXPECT_ANY_THROW(Qry()->Post());
    EXPECT_EQ(Qry()->State(), dsInsert);
    EXPECT_EQ(F("COD_GRUT")->AsInteger(), 12);
    EXPECT_EQ(F("ACT_ESTA")->AsString(), QStringLiteral("A"));
    EXPECT_EQ(horas, horasAntes + 1) << "no new stamp when the row comes back";
    EXPECT_EQ(Qry()->ChangeCount(), 0);
    Qry()->Cancel();
    EXPECT_EQ(Qry()->RecordCount(), 11);
}

TEST_F(DataModuleTest, CalculatedNamesComeFromTheLookupsAndSkipRepeatedQueries) {
    Consultar();
    Qry()->First();
    // Work group 1: prototypes 11 and 21.
    EXPECT_EQ(F("DtfNmbEmpresa")->AsString(), QStringLiteral("Industrias Mirelo S.A."));
    EXPECT_EQ(F("DtfNmbGrupoTipo")->AsString(), QStringLiteral("Administración"));
    EXPECT_EQ(F("DtfNmbProSalarial")->AsString(), QStringLiteral("Salario integral"));
    EXPECT_EQ(F("DtfProNoSalarial")->AsString(), QStringLiteral("Bonificación no salarial"));

    auto lecturas = [&](const char* proveedor) {
        int n = 0;
        for (const auto& [metodo, args] : doble->Registro)
            if (metodo == QLatin1String("AS_GetRecords") && !args.empty() &&
                args[0].AsString() == QLatin1String(proveedor))
                ++n;
        return n;
    };
    const int grupos = lecturas("DtsPNmGrutr");
    // The same row read again asks the server nothing for its work group.
    (void)F("DtfNmbGrupoTipo")->AsString();
    (void)F("DtfNmbGrupoTipo")->AsString();
    EXPECT_EQ(lecturas("DtsPNmGrutr"), grupos);

    // A null code shows no name.
    Qry()->Edit();
    F("PRO_NSAL")->Clear();
    EXPECT_EQ(F("DtfProNoSalarial")->AsString(), QString());
    Qry()->Cancel();
}

TEST_F(DataModuleTest, ReportVariablesAndThePrintedList) {
    TDtmNmTesal* d = DtmNmTesal;
    struct TCaso {
        const char* Nombre;
        Variant Esperado;
    };
    FormatSettings().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    const TCaso casos[] = {{"gStDateFormat", Variant(QStringLiteral("dd/MM/yyyy"))},
                           {"gSmCodEmpr", Variant(1)},
                           {"gStCodUsua", Variant(QStringLiteral("ADMIN"))},
                           {"gStNomProg", Variant(QStringLiteral("MNmTesal"))},
                           {"gstnomprog", Variant(QStringLiteral("sin tocar"))}};
    for (const TCaso& c : casos) {
        Variant v(QStringLiteral("sin tocar"));
        d->frxRNmTesal->OnGetValue(QString::fromLatin1(c.Nombre), v);
        EXPECT_TRUE(v == c.Esperado) << c.Nombre << ": " << v.AsString().toStdString();
    }

    Consultar();
    ASSERT_TRUE(d->frxRNmTesal->PrepareReport(true))
        << d->frxRNmTesal->Errors.join(QLatin1Char('\n')).toStdString();
    const TfrxPreparedPage& pagina = d->frxRNmTesal->PreparedPages()->Page(0);
    EXPECT_NEAR(pagina.PaperWidth, 215.9, 0.01);
    EXPECT_NEAR(pagina.PaperHeight, 279.4, 0.01);

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) SKIP_WITHOUT_TOOL("pdftotext (Debian package poppler-utils) is not installed");
    const QString pdf = entorno.suiteFile(QStringLiteral("lista.pdf"));
    d->frxRNmTesal->PreparedPages()->SaveToPdf(pdf);
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString texto = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    for (const char* esperado : {"Industrias Mirelo S.A.",
                                 "NIT: 890900123",
                                 "Nómina - Maestro parámetros disponibles",
                                 "Reporte Maestro parámetros disponibles",
                                 "Página: 1",
                                 "Código",
                                 "Nombre Grupo de Trabajo",
                                 "Salarial",
                                 "Porc. No",
                                 "V/r ServiC.",
                                 "Prom.Dotación",
                                 "Mensual",
                                 "Porcent.",
                                 "Incapac.",
                                 "Nro Hras",
                                 "Administración",
                                 "Seguridad" /* absent: group 12 has no row */,
                                 "Prototipo Base Salarial: 11 Salario integral",
                                 "Prototipo NO Salarial: 21 Bonificación no salarial",
                                 "Número de Registros de Detalle: 11",
                                 "Mirelo: MNmTesal",
                                 "Usuario: ADMIN",
                                 "Brenholt"}) {
        const bool debe = QString::fromUtf8(esperado) != QLatin1String("Seguridad");
        EXPECT_EQ(texto.contains(QString::fromUtf8(esperado)), debe) << esperado << "\n"
                                                                     << texto.toStdString();
    }
}

} // namespace
